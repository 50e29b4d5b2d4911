#!/usr/bin/env python3
"""The steps of the README's section "On the air", so that the lane runs
what the README says and nothing else.

  readme_steps.py README.md KIND

prints the lines of every code block of the section tagged
<!-- on-the-air: KIND --> (station: commands run as root on the station;
caller: the caller's axcall command; typed: what he types), one a line.  A
code block without a tag, an unknown tag, or a tag without its block fails,
so that no step is left out unseen."""

import re
import sys

KINDS = ("station", "caller", "typed")
TAG = re.compile(r"^<!-- on-the-air: (\S+) -->$")


def section(text, title="## On the air"):
    lines = text.split("\n")
    if title not in lines:
        raise SystemExit(f"readme_steps: the README has no section {title!r}")
    start = lines.index(title) + 1
    end = next((i for i in range(start, len(lines)) if lines[i].startswith("## ")), len(lines))
    return lines[start:end]


def steps(lines):
    """[(kind, [line, ...]), ...] in the README's order."""
    out = []
    i = 0
    while i < len(lines):
        line = lines[i]
        tag = TAG.match(line)
        if tag:
            kind = tag.group(1)
            if kind not in KINDS:
                raise SystemExit(f"readme_steps: unknown step kind {kind!r} (known: {', '.join(KINDS)})")
            i += 1
            block = []
            while i < len(lines) and lines[i].startswith("    "):
                block.append(lines[i][4:])
                i += 1
            if not block:
                raise SystemExit(f"readme_steps: the tag {line!r} has no indented code block under it")
            out.append((kind, block))
            continue
        if line.startswith("    ") and line.strip() and (i == 0 or not lines[i - 1].strip()):
            raise SystemExit(f"readme_steps: a code block without an on-the-air tag: {line.strip()!r}")
        i += 1
    return out


def main():
    readme, kind = sys.argv[1], sys.argv[2]
    with open(readme, encoding="utf-8") as f:
        found = steps(section(f.read()))
    if not any(k == kind for k, _ in found):
        raise SystemExit(f"readme_steps: the section has no {kind!r} step")
    for k, block in found:
        if k == kind:
            print("\n".join(block))


if __name__ == "__main__":
    main()
