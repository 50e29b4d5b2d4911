#!/usr/bin/env python3
"""The steps a packet user takes with Debian's axcall against station-host
served by ax25d: login, every directive, transfers both ways with and
without checksums, empty files, cancels from either side, F and B.

  directives.py --programs DIR --socket SOCK --axports FILE --caller-dir DIR
                [--area DIR --log FILE --config FILE] [--only TEXT]
                [--typed FILE [--axcall ARGS]]

--programs is what fetch-programs made; --axports names the caller's port
(ax0 with the caller's callsign); --caller-dir is where axcall runs (its
downloads land there).  --area is the host folder behind the user's C: with
the lane's fixture files, --log the station's log and --config its
station.ini, whose line "yapp_checksums = on" the plain-YAPP round turns
off.  --typed runs a session of typed lines on any station instead (see
Steps.typed), with axcall started with the arguments --axcall."""

import argparse
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from axsession import FILE_PROMPT, WAIT, Caller, Lane, StepFailed, shim_env  # noqa: E402

STATION = "N0BBS-10"
CALLER = "G4ABC-7"
BBS_PROMPT = re.compile(rb"\n[^\n]*BBS>\n")
DOWNLOADED = re.compile(rb"\[Finished YAPP Download, (\d+) bytes received\]")
# A key pressed during a transfer makes axcall cancel it, and goes out as
# the start of the next line: Enter sends an empty line, which the station
# answers with its prompt.
CANCEL_KEY = "\n"
UPLOADED = re.compile(rb"\[Finished YAPP Upload, (\d+) bytes Transmitted\]")

# The forms of DIR a user types, what each must list and what it must not.
ALL_TOP = ["README.TXT", "RULES.TXT", "NEWS.TXT", "DOCS"]
DIR_CASES = [
    ("DIR", ALL_TOP, []),
    ("DIR *.*", ALL_TOP, []),
    ("DIR R*.TXT", ["README.TXT", "RULES.TXT"], ["NEWS.TXT", "DOCS", "EMPTY.TXT"]),
    ("DIR \\", ALL_TOP, []),
    ("DIR README.TXT", ["README.TXT"], ["RULES.TXT", "NEWS.TXT", "DOCS"]),
]


def check(condition, reason):
    if not condition:
        raise StepFailed(reason)


def reply(c, line, prompt=FILE_PROMPT, timeout=WAIT):
    """Types a command line and gives what came before the next prompt."""
    c.type(line)
    c.expect(prompt, timeout, why=f"after {line!r}, expected the prompt")
    return c.before


def listed(text, name):
    return re.search(rb"(^|\n)" + re.escape(name.encode()) + rb" ", text) is not None


def host_file(folder, dos_name):
    """The host file behind a DOS name in `folder` (names match in any case)."""
    for entry in os.listdir(folder):
        if entry.upper() == dos_name.upper():
            return os.path.join(folder, entry)
    return None


def read(path):
    with open(path, "rb") as f:
        return f.read()


class Steps:
    def __init__(self, args):
        self.a = args
        self.trace = None      # set for the rounds that check YAPP-C or plain YAPP
        self.checksums = None

    def check_mode(self, c, since, what):
        """The transfer took the round's kind of YAPP: axcall answered a
        header (download), or was answered (upload), with RT or RF."""
        if not self.trace:
            return
        want = b"\x06\x06" if self.checksums else b"\x06\x02"
        deadline = time.monotonic() + WAIT
        while (seen := c.yapp_answers(since)) != {want}:
            if seen - {want} or time.monotonic() > deadline:
                names = {b"\x06\x06": "RT (YAPP-C)", b"\x06\x02": "RF (plain YAPP)"}
                raise StepFailed(f"{what}: the header was answered with {', '.join(sorted(names[x] for x in seen)) or 'neither RT nor RF'}, "
                                 f"not {names[want]}")
            time.sleep(0.05)

    # --- sessions ------------------------------------------------------------
    def start(self):
        env = shim_env(self.a.programs, self.a.socket, self.a.axports)
        axcall = os.path.join(self.a.programs, "root/usr/bin/axcall")
        return Caller([axcall] + self.a.axcall.split(), env, self.a.caller_dir, trace=self.trace)

    def login(self, c):
        c.expect(f"*** Connected to {STATION}".encode(), why="expected")
        c.expect(FILE_PROMPT, why="after connecting, expected the file area prompt")

    # A user starts his client's transfer once the station has taken the
    # command: axcall sends what is typed before as one text.
    def start_download(self, c, name):
        c.type(f"YGET {name}")
        c.expect(b"\x05\x01", why=f"YGET {name}: expected the offer (SI)")
        c.key(f"~yd {name}\n")

    def start_upload(self, c, name):
        command = f"YPUT {name}"
        log_start = os.path.getsize(self.a.log) if self.a.log else 0
        c.type(command)
        # Nothing comes back before the client's SI: the station's log tells
        # when the line has arrived.
        if self.a.log:
            taken = f"{CALLER}: {command}\n".encode()
            deadline = time.monotonic() + WAIT
            while taken not in read(self.a.log)[log_start:]:
                check(time.monotonic() < deadline, f"the station did not log the line {command!r}")
                c.drain(0.05)
        else:
            c.drain(1.0)
        c.key(f"~yu {name}\n")

    # --- the steps -------------------------------------------------------------
    def login_names_caller(self, c):
        # The node hands over the caller with his SSID; the log shows it.
        log = read(self.a.log)
        check(re.search(rb"connect " + CALLER.encode() + rb"\b", log),
              f"the station log has no connect line for {CALLER}: the node entry did not pass the SSID")

    def dir_form(self, command, present, absent):
        def run(c):
            text = reply(c, command)
            check(b" Directory of " in text, f"{command!r} gave no listing")
            for name in present:
                check(listed(text, name), f"{command!r} does not list {name}")
            for name in absent:
                check(not listed(text, name), f"{command!r} lists {name}")
        return run

    def type_text(self, c):
        content = read(host_file(self.a.area, "README.TXT"))
        text = reply(c, "TYPE README.TXT")
        lines = b"\n".join(line for line in content.split(b"\r\n") if line)
        check(b"\n" + lines + b"\n" in text, "TYPE README.TXT did not show the file's lines")

    def download(self, name):
        def run(c):
            target = os.path.join(self.a.caller_dir, name)
            if os.path.exists(target):
                os.unlink(target)  # axcall would resume a file it has
            want = read(host_file(self.a.area, name))
            since = c.trace_size()
            self.start_download(c, name)
            got = int(c.expect(DOWNLOADED, why=f"YGET {name}: expected").group(1))
            check(b"ABORT" not in c.before, f"YGET {name}: axcall aborted")
            c.expect(FILE_PROMPT, why=f"after YGET {name}, expected the prompt")
            check(got == len(want), f"YGET {name}: axcall received {got} bytes of {len(want)}")
            check(os.path.exists(target) and read(target) == want,
                  f"YGET {name}: the received file differs from the station's")
            self.check_mode(c, since, f"YGET {name}")
        return run

    def upload(self, name, data):
        def run(c):
            with open(os.path.join(self.a.caller_dir, name), "wb") as f:
                f.write(data)
            since = c.trace_size()
            self.start_upload(c, name)
            sent = int(c.expect(UPLOADED, why=f"YPUT {name}: expected").group(1))
            # A whole upload is followed by the question for its label:
            # Enter gives none.
            c.expect(f"Description of {name} (Enter for none):".encode(),
                     why=f"after YPUT {name}, expected the question for its description")
            c.type("")
            c.expect(FILE_PROMPT, why=f"after YPUT {name}, expected the prompt")
            check(sent == len(data), f"YPUT {name}: axcall sent {sent} bytes of {len(data)}")
            self.check_mode(c, since, f"YPUT {name}")
            stored = host_file(self.a.area, name)
            check(stored is not None, f"YPUT {name}: the station stored no file of that name")
            got = read(stored)
            os.unlink(stored)  # the next round uploads the same name
            check(got == data, f"YPUT {name}: the station stored {len(got)} bytes that differ from the {len(data)} sent")
        return run

    @staticmethod
    def after_cancel_key(c):
        c.expect(FILE_PROMPT, why="the key that cancelled goes out as an empty line: expected its prompt")

    def caller_cancels_download(self, c):
        name = "BIG.BIN"
        size = os.path.getsize(host_file(self.a.area, name))
        target = os.path.join(self.a.caller_dir, name)
        if os.path.exists(target):
            os.unlink(target)
        self.start_download(c, name)
        c.expect(b"RcvData", why=f"YGET {name}: expected the data to start")
        c.key(CANCEL_KEY)
        at = len(c.shown)
        c.expect(FILE_PROMPT, why="after the cancel, expected the prompt")
        self.after_cancel_key(c)
        # Whatever the station sent after the cancel axcall shows as text:
        # a sender that reads the CN only at the end sends the whole file.
        after = len(c.shown) - at
        check(after < size // 4, f"after the cancel the station went on: axcall showed {after} more bytes "
              f"of a {size}-byte file before the prompt")

    def caller_cancels_upload(self, c):
        name = "BIGUP.BIN"
        with open(os.path.join(self.a.caller_dir, name), "wb") as f:
            f.write(os.urandom(4 << 20))
        self.start_upload(c, name)
        c.expect(b"SendData", why=f"YPUT {name}: expected the data to start")
        c.key(CANCEL_KEY)
        # At once: the lane's station would give up on a silent sender after
        # 3 s (yapp_timeout), an installed one after 300.
        c.expect(FILE_PROMPT, timeout=2, why="after the cancel, expected the prompt at once")
        self.after_cancel_key(c)
        check(host_file(self.a.area, name) is None, f"a cancelled YPUT {name} left the file in the area")

    def station_cancels_upload(self, c):
        # axcall stops in the middle of an upload; the station gives up after
        # its yapp_timeout and cancels; what axcall still sends once it goes
        # on is no command line, and the session goes on as before.
        name = "STALL.BIN"
        with open(os.path.join(self.a.caller_dir, name), "wb") as f:
            f.write(os.urandom(2 << 20))
        log_start = os.path.getsize(self.a.log)
        self.start_upload(c, name)
        c.expect(b"SendData", why=f"YPUT {name}: expected the data to start")
        c.pause()
        try:
            ended = re.compile(rb"upload [^\n]*failed")
            deadline = time.monotonic() + 4 * WAIT
            while not ended.search(read(self.a.log)[log_start:]):
                check(time.monotonic() < deadline, f"the station logged no end of the stalled upload of {name}")
                time.sleep(0.1)
        finally:
            c.resume()
        c.expect(FILE_PROMPT, why="after the station's cancel, expected the prompt")
        check(host_file(self.a.area, name) is None, f"the cancelled YPUT {name} left the file in the area")
        text = reply(c, "DIR README.TXT")
        check(listed(text, "README.TXT"), "after the station's cancel, DIR README.TXT did not list the file")

    def typed_during_offer(self, c):
        # A user who types instead of starting his client's download gets his
        # prompt back at once, not after the offer's retries run out.
        c.type("YGET README.TXT")
        c.expect(b"\x05\x01", why="YGET README.TXT: expected the offer (SI)")
        c.type("LIST")
        c.expect(FILE_PROMPT, timeout=2, why="a line typed during the offer: expected the prompt at once")

    def back_to_bbs(self, c):
        reply(c, "F", prompt=BBS_PROMPT)
        reply(c, "F")

    def bye(self, c):
        c.type("B")
        c.expect(b"*** Cleared", why="after B, expected the link to be cleared")
        try:
            c.proc.wait(timeout=WAIT)
        except Exception:
            raise StepFailed("axcall did not end after the link was cleared")
        c.ended = True

    # --- a session as a text tells it ----------------------------------------
    def typed(self, lines):
        """Steps for lines typed in turn: a line that ~yd follows starts a
        download, ~yd NAME must receive the file whole (the size a listing
        showed, when one did), B must clear the link, any other line must
        bring the prompt back (DIR with a listing)."""
        steps = []
        sizes = {}

        def command(line):
            def run(c):
                text = reply(c, line)
                if line.split()[0].upper() == "DIR":
                    check(b" Directory of " in text, f"{line!r} gave no listing")
                for m in re.finditer(rb"(?:^|\n)(\S+) +(\d+) ", text):
                    sizes[m.group(1).decode(errors="replace")] = int(m.group(2))
            return run

        def download(line):
            name = line[len("~yd "):].strip()

            def run(c):
                target = os.path.join(self.a.caller_dir, name)
                c.expect(b"\x05\x01", why=f"before {line!r}, expected the offer (SI)")
                c.key(line + "\n")
                got = int(c.expect(DOWNLOADED, why=f"{line!r}: expected").group(1))
                c.expect(FILE_PROMPT, why=f"after {line!r}, expected the prompt")
                check(os.path.exists(target) and os.path.getsize(target) == got,
                      f"{line!r}: axcall reported {got} bytes, but the file has not that size")
                want = sizes.get(name.upper())
                check(want is None or want == got, f"{line!r}: {got} bytes received, the listing showed {want}")
            return run

        for i, line in enumerate(lines):
            following = lines[i + 1] if i + 1 < len(lines) else ""
            if following.startswith("~yd "):
                steps.append((line, lambda c, line=line: c.type(line)))
            elif line.startswith("~yd "):
                steps.append((line, download(line)))
            elif line == "B":
                steps.append((line, self.bye))
            else:
                steps.append((line, command(line)))
        return steps

    def set_checksums(self, on):
        text = read(self.a.config).decode()
        old, new = ("off", "on") if on else ("on", "off")
        check(f"yapp_checksums = {old}\n" in text or f"yapp_checksums = {new}\n" in text,
              f"{self.a.config} has no line 'yapp_checksums = on|off'")
        with open(self.a.config, "w") as f:
            f.write(text.replace(f"yapp_checksums = {old}\n", f"yapp_checksums = {new}\n"))


def main():
    p = argparse.ArgumentParser()
    for opt in ("--programs", "--socket", "--axports", "--caller-dir"):
        p.add_argument(opt, required=True)
    p.add_argument("--area")
    p.add_argument("--log")
    p.add_argument("--config")
    p.add_argument("--typed", help="a file of lines to type, one step each, instead of the lane's steps")
    p.add_argument("--axcall", default=f"-r ax0 {STATION}", help="axcall's arguments")
    p.add_argument("--trace", help="a file for strace's record of axcall, to check which YAPP each transfer took")
    p.add_argument("--only", help="run only the steps whose name holds this text (and B)")
    a = p.parse_args()
    s = Steps(a)

    if a.typed:
        with open(a.typed) as f:
            lines = [line.rstrip("\n") for line in f if line.strip()]
        lane = Lane("session", s.start, s.login)
        for name, fn in [("login", lambda c: None)] + s.typed(lines):
            lane.step(name, fn)
            if lane.failed:
                break  # each line goes on from where the one before left
        return 0 if lane.finish() else 1

    ok = True
    for mode, checksums in (("YAPP-C", True), ("plain YAPP", False)):
        s.set_checksums(checksums)
        s.checksums = checksums
        s.trace = a.trace
        lane = Lane(f"axcall, {mode}", s.start, s.login)
        steps = []
        if checksums:
            steps += [("login", s.login_names_caller)]
            steps += [(command, s.dir_form(command, present, absent)) for command, present, absent in DIR_CASES]
            steps += [("TYPE README.TXT", s.type_text)]
        steps += [
            ("YGET README.TXT", s.download("README.TXT")),
            ("YGET EMPTY.TXT (empty file)", s.download("EMPTY.TXT")),
            ("YPUT NOTE.TXT", s.upload("NOTE.TXT", b"Notes from the caller\r\n" * 40)),
            ("YPUT EMPTY.UP (empty file)", s.upload("EMPTY.UP", b"")),
        ]
        if checksums:
            steps += [
                ("cancel by the caller during YGET", s.caller_cancels_download),
                ("cancel by the caller during YPUT", s.caller_cancels_upload),
                ("cancel by the station during YPUT (caller silent)", s.station_cancels_upload),
                ("a line typed during a YGET offer", s.typed_during_offer),
                ("F to the BBS and back", s.back_to_bbs),
            ]
        steps += [("B", s.bye)]
        for name, fn in steps:
            if not a.only or a.only in name or name == "B":
                lane.step(name, fn)
        ok = lane.finish() and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
