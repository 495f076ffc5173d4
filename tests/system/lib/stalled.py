"""A caller who keeps the line but stops reading, and floods it meanwhile: the echo fills the
window and the program's buffer. The sysop's Esc and SIGINT still end the program at once, the
status line's clock goes on, and a minute in which the line took nothing is a lost carrier.
Usage: stalled.py SCRATCH"""
import os
import signal
import socket
import sys
import threading
import time

from sysop_tmux import SysopTerminal, wait_until
from zarnwire import FAST, ZARN, check_dropped_run, free_port, log_of, scratch_dir

USER = b"Dana Lee"
ARGS = ["/nuDana_Lee", "/j", "Hello."] + FAST
faults = []
figures = []


def stall(s, folder):
    """Waits for the first sentence, then floods without reading until the program takes no
    more."""
    if not wait_until(lambda: b"Zarn: " in log_of(folder), 20):
        raise RuntimeError("the first sentence was not said")
    s.setblocking(False)
    flood = b"abcdefghij" * 1000
    stuck_since = None
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        try:
            s.send(flood)
            stuck_since = None
        except BlockingIOError:
            stuck_since = stuck_since or time.monotonic()
            if time.monotonic() - stuck_since > 1.0:
                return s
            time.sleep(0.01)
    raise RuntimeError("the program kept reading a caller who reads nothing")


def stalled_caller(port, folder):
    """A telnet caller with a small window, stalled."""
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    deadline = time.monotonic() + 10
    while True:
        try:
            s.connect(("127.0.0.1", port))
            break
        except OSError:
            if time.monotonic() > deadline:
                raise RuntimeError("no listener")
            time.sleep(0.02)
    return stall(s, folder)


def ends_at_once(name, act, notice):
    folder = scratch_dir(sys.argv[1], name)
    port = free_port()
    term = SysopTerminal("zarn-stall-" + name, folder, [ZARN, "/p1"] + ARGS,
                         env={"ZARN_COM1": "tcp:127.0.0.1:%d" % port})
    try:
        s = stalled_caller(port, folder)
        first = term.status_line()
        if not wait_until(lambda: term.status_line() != first and "Dana Lee" in term.status_line(), 3):
            faults.append("%s: the status line's clock stood still while the line was stalled: %r" % (name, first))
        pid = term.program_pid()
        t0 = time.monotonic()
        act(term, pid)
        # The notice follows the echo on its line, and may be wrapped at the screen's edge.
        if not wait_until(lambda: notice in term.screen().replace("\n", ""), 5, 0.002):
            faults.append("%s: no %r within 5 s; screen %r" % (name, notice, term.screen()))
            return
        took = (time.monotonic() - t0) * 1000
        figures.append("%s under a stalled line: notice after %.0f ms" % (name, took))
        if took > 500:
            faults.append("%s: took %.0f ms" % (name, took))
        if not wait_until(lambda: term.exit_code() is not None, 5) or term.exit_code() != 0:
            faults.append("%s: exit code %r" % (name, term.exit_code()))
        ended = (time.monotonic() - t0) * 1000
        figures.append("%s under a stalled line: program ended after %.0f ms" % (name, ended))
        s.close()
    except RuntimeError as e:
        faults.append("%s: %s" % (name, e))
    finally:
        term.close()


def esc(term, pid):
    term.keys("Escape")


def sigint(term, pid):
    os.kill(pid, signal.SIGINT)


def a_minute_without_progress():
    """A socket pair handed over as the board would: once its buffer is full it takes nothing
    more, where a loopback TCP window may still let a trickle through for a while."""
    import subprocess
    folder = scratch_dir(sys.argv[1], "minute")
    s, board = socket.socketpair()
    env = dict(os.environ, ZARN_COM1="fd:%d" % board.fileno())
    with open(os.path.join(folder, "screen.out"), "wb") as out, open(os.path.join(folder, "stderr.out"), "wb") as err:
        proc = subprocess.Popen([ZARN, "/p1"] + ARGS, cwd=folder, env=env, stdin=subprocess.DEVNULL,
                                stdout=out, stderr=err, pass_fds=[board.fileno()])
        board.close()
        try:
            stall(s, folder)
            t0 = time.monotonic()
            rc = proc.wait(timeout=75)
            took = time.monotonic() - t0
            figures.append("a minute without progress: carrier lost %.1f s after the caller stalled" % took)
            if not 55 <= took <= 65:
                faults.append("minute: the program ended %.1f s after the stall" % took)
            s.close()
        except (RuntimeError, subprocess.TimeoutExpired) as e:
            proc.kill()
            proc.wait()
            faults.append("minute: %s" % (e or "no end within 75 s"))
            return
    with open(os.path.join(folder, "screen.out"), "rb") as f:
        screen = f.read()
    with open(os.path.join(folder, "stderr.out"), "rb") as f:
        stderr = f.read()
    if b"*** CARRIER DROPPED" not in screen:
        faults.append("minute: no notice on the screen")
    faults.extend("minute: " + f for f in check_dropped_run(rc, stderr, log_of(folder), USER, []))


def main():
    runs = [threading.Thread(target=a_minute_without_progress)]
    runs += [threading.Thread(target=ends_at_once, args=(n, a, "*** Exit requested"))
             for n, a in (("esc", esc), ("sigint", sigint))]
    for t in runs:
        t.start()
    for t in runs:
        t.join()
    for f in figures:
        print(f)
    for f in faults:
        print("FAIL", f)
    sys.exit(1 if faults else 0)


main()
