"""How late the sysop's screen is, in tmux: each key of the caller on the sysop's screen against
the moment its echo reached the caller, the sysop's own keys in real chat against the moment
the caller got them, and the status line's clock against the turn of the real second.
Usage: screen_timing.py SCRATCH"""
import socket
import statistics
import sys
import threading
import time

from sysop_tmux import SysopTerminal, wait_until
from zarnwire import FAST, ZARN, free_port, scratch_dir
sys.path.insert(0, __import__("os").path.join(__import__("os").path.dirname(__file__), "..", "..", "..", "tools"))
from telnet_view import strip_telnet  # noqa: E402

faults = []


class Caller:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.wire = b""
        self.lock = threading.Lock()
        self.arrivals = []  # (time, total bytes so far)
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        while True:
            try:
                data = self.sock.recv(65536)
            except OSError:
                return
            if not data:
                return
            with self.lock:
                self.wire += data
                self.arrivals.append((time.monotonic(), strip_telnet(self.wire)))

    def first_time_with(self, predicate):
        with self.lock:
            for t, text in self.arrivals:
                if predicate(text):
                    return t
        return None


def lags(term, caller, letter, count, press):
    """Presses count keys that show as letter; each one's lag in ms, screen after caller."""
    out = []
    for i in range(1, count + 1):
        before_screen = term.screen().count(letter)
        press()
        shown = wait_until(lambda: term.screen().count(letter) > before_screen and time.monotonic(), 2, 0)
        reached = wait_until(lambda: caller.first_time_with(lambda text: text.count(letter.encode()) >= i), 2)
        if not shown or not reached:
            faults.append("key %d of %r: caller %r, screen %r" % (i, letter, reached, shown))
            return out
        out.append((shown - reached) * 1000)
        time.sleep(0.06)
    return out


def clock_offsets(term, changes):
    """When the status line's clock changed, in ms after the real second turned."""
    offsets = []
    last = term.status_line()
    deadline = time.monotonic() + changes + 3
    while len(offsets) < changes and time.monotonic() < deadline:
        line = term.status_line()
        if line != last:
            offsets.append((time.time() % 1.0) * 1000)
            last = line
    return offsets


def main():
    folder = scratch_dir(sys.argv[1], "timing")
    port = free_port()
    term = SysopTerminal("zarn-timing", folder, [ZARN, "/p1", "/nuDana_Lee", "/j", "Hello."] + FAST,
                         env={"ZARN_COM1": "tcp:127.0.0.1:%d" % port})
    try:
        wait_until(lambda: True, 0)
        deadline = time.monotonic() + 10
        caller = None
        while caller is None:
            try:
                caller = Caller(port)
            except OSError:
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.02)
        if not wait_until(lambda: "Dana Lee" in term.status_line(), 10):
            faults.append("no status line: %r" % term.screen())
            return
        time.sleep(1.0)
        typed = lags(term, caller, "q", 20, lambda: caller.sock.sendall(b"q"))
        offsets = clock_offsets(term, 4)
        term.keys("M-c")
        if not wait_until(lambda: "*** REAL SysOp chat entered" in term.screen(), 5):
            faults.append("no real chat")
            return
        chat = lags(term, caller, "w", 10, lambda: term.keys("w"))
        term.keys("Escape")
        wait_until(lambda: "*** REAL SysOp chat exited" in term.screen(), 5)
        caller.sock.sendall(b"\r\rbye\r\r")
        if not wait_until(lambda: term.exit_code() is not None, 30):
            faults.append("the program did not end")
    finally:
        term.close()
    for name, values, limit in (("the caller's keys", typed, 50), ("the sysop's keys in real chat", chat, 50)):
        if values:
            print("%s on the sysop's screen after the caller: median %.1f ms, max %.1f ms (%d keys)"
                  % (name, statistics.median(values), max(values), len(values)))
            if statistics.median(values) > limit:
                faults.append("%s: median lag %.1f ms" % (name, statistics.median(values)))
    if offsets:
        print("status line's clock after the real second: %s ms" % ", ".join("%.0f" % o for o in offsets))
        if len(offsets) < 3 or statistics.median(offsets) > 50 or max(offsets) > 150:
            faults.append("the clock changed late: %r" % offsets)
    else:
        faults.append("the status line's clock did not change")


main()
for f in faults:
    print("FAIL", f)
sys.exit(1 if faults else 0)
