"""Every signal whose default would end the program silently, sent to the program on the sysop's
terminal in tmux under sh, which repairs nothing: each ends as a lost carrier (notice, log
closed, exit code 1) and leaves the terminal as it was. SIGTSTP stops it with the terminal given
back, SIGCONT brings the screen back in its own mode.
Usage: signals_end.py SCRATCH"""
import os
import signal
import sys
import threading

from sysop_tmux import SysopTerminal, wait_until
from zarnwire import FAST, ZARN, check_dropped_run, log_of, scratch_dir

USER = b"Dana Lee"
ARGS = [ZARN, "/p0", "/nuDana_Lee", "/j", "Hello."] + FAST
ENDING = ["SIGHUP", "SIGTERM", "SIGQUIT", "SIGUSR1", "SIGUSR2", "SIGALRM", "SIGVTALRM", "SIGPROF"]
faults = []


def started(term, folder, name):
    if not wait_until(lambda: "Dana Lee" in term.status_line() and b"Zarn: " in log_of(folder), 15):
        faults.append("%s: the program did not start: %r" % (name, term.screen()))
        return None
    pid = term.program_pid()
    if pid is None:
        faults.append("%s: no program under the shell" % name)
    return pid


def program_rows(term):
    rows = term.rows()[:24]
    first = next((i for i, row in enumerate(rows) if row.startswith("*** Parsing language file")), len(rows))
    return rows[first:]


def cooked(modes):
    return "icanon" in modes and "echo" in modes and "-icanon" not in modes


def shown(modes):
    return " ".join(m for m in modes if m.lstrip("-") in ("icanon", "echo", "icrnl", "ixon"))


def ends_as_lost_carrier(name):
    folder = scratch_dir(sys.argv[1], name)
    term = SysopTerminal("zarn-" + name.lower(), folder, ARGS)
    try:
        pid = started(term, folder, name)
        if pid is None:
            return
        os.kill(pid, getattr(signal, name))
        if not wait_until(lambda: term.exit_code() is not None, 5):
            faults.append("%s: the program goes on" % name)
            return
        screen = term.screen()
        faults.extend("%s: %s" % (name, f) for f in check_dropped_run(term.exit_code(), b"", log_of(folder), USER, []))
        if "*** CARRIER DROPPED" not in screen or "*** ZARN: Done." not in screen:
            faults.append("%s: the screen does not end as a lost carrier: %r" % (name, screen))
        if "NOCHAT" in term.status_line():
            faults.append("%s: the status line is left on the screen" % name)
        if not cooked(term.modes()):
            faults.append("%s: the terminal is left raw: %s" % (name, shown(term.modes())))
    finally:
        term.close()


def stops_and_goes_on():
    name = "SIGTSTP"
    folder = scratch_dir(sys.argv[1], name)
    term = SysopTerminal("zarn-tstp", folder, ARGS)
    try:
        pid = started(term, folder, name)
        if pid is None:
            return
        # The conversation as it stands, typing slips and all: the same rows must come back, from
        # the first of the screen's own (the banner stood there before the screen was made).
        conversation = program_rows(term)
        os.kill(pid, signal.SIGTSTP)
        if not wait_until(lambda: term.state(pid) == "T", 5):
            faults.append("SIGTSTP did not stop the program (state %r)" % term.state(pid))
            return
        if not cooked(term.modes()):
            faults.append("stopped, the terminal is left raw: %s" % shown(term.modes()))
        os.kill(pid, signal.SIGCONT)
        if not wait_until(lambda: term.state(pid) not in (None, "T"), 5):
            faults.append("SIGCONT did not continue the program")
        if not wait_until(lambda: "-icanon" in term.modes(), 5):
            faults.append("continued, the terminal is not back in the screen's mode: %s" % shown(term.modes()))
        if not wait_until(lambda: "Dana Lee" in term.status_line() and "NOCHAT" in term.status_line(), 3):
            faults.append("continued, the screen is not drawn anew: %r" % term.screen())
        if not wait_until(lambda: program_rows(term) == conversation, 1):
            faults.append("continued, the conversation is not on the screen: %r, before %r" % (term.screen(), conversation))
        term.keys("Escape")
        if not wait_until(lambda: term.exit_code() is not None, 5) or term.exit_code() != 0:
            faults.append("Esc after SIGCONT: exit code %r" % term.exit_code())
        if not cooked(term.modes()):
            faults.append("after the end, the terminal is left raw")
        if not log_of(folder).rstrip().split(b"\n")[-1].startswith(b"*** Log closed: "):
            faults.append("after SIGCONT and Esc, the log has no closing stamp")
    finally:
        term.close()


def main():
    runs = [threading.Thread(target=ends_as_lost_carrier, args=(n,)) for n in ENDING]
    runs.append(threading.Thread(target=stops_and_goes_on))
    for t in runs:
        t.start()
    for t in runs:
        t.join()
    for f in faults:
        print("FAIL", f)
    print("%d signals, %d faults" % (len(runs), len(faults)))
    sys.exit(1 if faults else 0)


main()
