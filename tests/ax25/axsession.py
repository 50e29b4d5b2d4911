"""Debian's real packet programs as a station's users meet them: ax25d as the
node, axcall on a pseudo-terminal as the caller, both over the fake AX.25
layer (ax25sim), so that no kernel AX.25 and no radio is needed.

A lane is a list of named steps, each run against a logged-in session; a
step that fails is reported with its name, the reason and what axcall showed
during it, and the next step gets a fresh session, so that one run names
every failing step."""

import os
import pty
import re
import select
import signal
import subprocess
import sys
import termios
import time
import traceback

# A generous bound on any one wait: the programs answer within milliseconds
# on one machine; a wait this long means the answer is not coming.
WAIT = 15.0

# How long a failed step goes on showing what axcall shows.
AFTERWARDS = 3

FILE_PROMPT = re.compile(rb"\n\[Brimlo\] [A-Z]:\\[^\n]*>\n")


class StepFailed(Exception):
    pass


def shim_env(programs, socket, axports, **extra):
    """The environment that puts ax25sim under a program of `programs`
    (the folder with root/ and sim/ that fetch-programs made)."""
    sim = os.path.join(programs, "sim")
    env = dict(os.environ)
    env.update(LD_LIBRARY_PATH=sim, LD_PRELOAD=os.path.join(sim, "ax25shim.so"),
               AX25SHIM_SOCKET=socket, AX25SHIM_AXPORTS=axports, TERM="dumb")
    env.update(extra)
    return env


class Caller:
    """axcall -r on a pseudo-terminal; `shown` is everything it displayed.
    With `trace`, strace records there the bytes axcall reads and writes,
    shortened to their first few (see yapp_answers)."""

    def __init__(self, command, env, cwd, trace=None):
        self.trace = trace
        if trace:
            command = ["strace", "-f", "-qq", "-xx", "-s", "4", "-e", "trace=read,write", "-o", trace] + command
        master, slave = pty.openpty()
        attrs = termios.tcgetattr(slave)
        attrs[1] &= ~termios.OPOST
        attrs[3] &= ~(termios.ECHO | termios.ICANON)
        termios.tcsetattr(slave, termios.TCSANOW, attrs)
        self.proc = subprocess.Popen(command, stdin=slave, stdout=slave, stderr=slave, env=env, cwd=cwd,
                                     close_fds=True, start_new_session=True)
        os.close(slave)
        self.master = master
        self.shown = b""
        self.pos = 0       # where the next expect starts looking
        self.mark = 0      # where the current step began
        self.ended = False

    def _read(self, timeout):
        if self.ended:
            return False
        ready, _, _ = select.select([self.master], [], [], max(0.0, timeout))
        if not ready:
            return False
        try:
            data = os.read(self.master, 65536)
        except OSError:
            data = b""
        if not data:
            self.ended = True
            return False
        self.shown += data
        return True

    def expect(self, what, timeout=WAIT, why=None):
        """Waits until axcall shows `what` (bytes or a compiled pattern) and
        returns the match; the text before it stays readable as `before`."""
        pattern = what if isinstance(what, re.Pattern) else re.compile(re.escape(what))
        deadline = time.monotonic() + timeout
        while True:
            m = pattern.search(self.shown, self.pos)
            if m:
                self.before = self.shown[self.pos:m.start()]
                self.pos = m.end()
                return m
            left = deadline - time.monotonic()
            if left <= 0 or (self.ended and not self._read(0)):
                text = what.pattern if isinstance(what, re.Pattern) else what
                state = "axcall ended" if self.ended else f"nothing more within {timeout:.0f} s"
                raise StepFailed(f"{why or 'expected'} {text!r}: {state}")
            self._read(left)

    def drain(self, seconds):
        """Reads whatever comes within `seconds` (for checks that something
        does not come)."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline and not self.ended:
            self._read(deadline - time.monotonic())

    def type(self, line):
        os.write(self.master, line.encode() + b"\n")

    def key(self, text):
        os.write(self.master, text.encode())

    def axcall_pid(self):
        if not self.trace:
            return self.proc.pid
        with open(f"/proc/{self.proc.pid}/task/{self.proc.pid}/children") as f:
            return int(f.read().split()[0])

    def pause(self):
        os.kill(self.axcall_pid(), signal.SIGSTOP)

    def resume(self):
        os.kill(self.axcall_pid(), signal.SIGCONT)

    def trace_size(self):
        return os.path.getsize(self.trace) if self.trace and os.path.exists(self.trace) else 0

    def yapp_answers(self, since):
        """The receiver's answers to a header that went through axcall since
        the trace had `since` bytes: b"\x06\x06" (RT, checksums), b"\x06\x02"
        (RF, plain), as whole reads or writes of two bytes."""
        with open(self.trace, "rb") as f:
            f.seek(since)
            text = f.read()
        return {bytes([6, int(m.group(1))]) for m in re.finditer(rb'"\\x06\\x0([26])"(?!\.\.\.)', text)}

    def close(self):
        # axcall (and strace over it) lead a process group of their own.
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGCONT)
            os.killpg(self.proc.pid, signal.SIGTERM)
            try:
                self.proc.wait(timeout=WAIT)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()
        os.close(self.master)


def printable(data, limit=1500):
    """What axcall showed, as a person would read it, control bytes escaped."""
    if len(data) > limit:
        data = data[:limit // 3] + b"\n[... %d bytes ...]\n" % (len(data) - limit) + data[-(2 * limit) // 3:]
    out = []
    for b in data:
        if b == 10 or 32 <= b < 127:
            out.append(chr(b))
        elif b == 13:
            out.append("\\r")
        else:
            out.append(f"\\x{b:02x}")
    return "".join(out)


class Lane:
    """Runs steps, each `fn(caller)` against a logged-in session: `start`
    gives a new Caller, `login(caller)` waits until it is logged in."""

    def __init__(self, name, start, login):
        self.name = name
        self.start = start
        self.login = login
        self.caller = None
        self.failed = []
        self.passed = 0

    def _report(self, step, reason, shown):
        self.failed.append(step)
        print(f"FAIL {self.name}: {step}: {reason}")
        print("  axcall showed:")
        for line in printable(shown).split("\n"):
            print("  | " + line)
        sys.stdout.flush()

    def step(self, name, fn):
        try:
            if self.caller is None:
                self.caller = self.start()
                self.login(self.caller)
            else:
                self.caller.mark = self.caller.pos
            fn(self.caller)
        except Exception as e:  # any fault of a step is that step's failure
            reason = str(e) if isinstance(e, StepFailed) else traceback.format_exc().rstrip()
            shown = b""
            if self.caller:
                # What comes soon after the failure tells what went wrong.
                failed_at = len(self.caller.shown)
                self.caller.drain(AFTERWARDS)
                shown = self.caller.shown[self.caller.mark:failed_at]
                later = self.caller.shown[failed_at:]
                if later:
                    shown += b"\n[-- the step failed here; within %d s more came: --]\n" % AFTERWARDS + later
            self._report(name, reason, shown)
            if self.caller:
                self.caller.close()
            self.caller = None
            return
        self.passed += 1
        print(f"ok   {self.name}: {name}")
        sys.stdout.flush()
        if self.caller is not None and self.caller.ended:
            self.caller.close()
            self.caller = None

    def finish(self):
        if self.caller:
            self.caller.close()
            self.caller = None
        print(f"{self.name}: {self.passed} steps passed, {len(self.failed)} failed"
              + (": " + "; ".join(self.failed) if self.failed else ""))
        return not self.failed
