"""Every signal that ends or stops the program, sent to it on the sysop's terminal in tmux under
sh, which repairs nothing, with its console offered on a socket. Each group as it must end:
- every signal whose default would end the process (the real-time ones too) is a lost carrier:
  notice, log closed with its stamp, exit code 1;
- the crashes (SIGILL, SIGABRT, SIGBUS, SIGFPE, SIGSEGV) still close the log, and the program
  ends by the same signal, so that the board sees the crash;
- SIGTSTP, SIGTTIN and SIGTTOU stop it with the terminal given back, and SIGCONT brings the
  screen back in its own mode.
Every one leaves the terminal as it was and removes the socket file.
Usage: signals_end.py SCRATCH"""
import os
import signal
import sys
import threading

from sysop_tmux import SysopTerminal, wait_until
from zarnwire import FAST, ZARN, check_dropped_run, log_of, parse_log, scratch_dir

USER = b"Dana Lee"
ARGS = [ZARN, "/p0", "/nuDana_Lee", "/j", "Hello."] + FAST
ENDING = [(n, getattr(signal, n)) for n in ("SIGHUP", "SIGTERM", "SIGQUIT", "SIGUSR1", "SIGUSR2", "SIGALRM",
                                            "SIGVTALRM", "SIGPROF", "SIGTRAP", "SIGSTKFLT", "SIGXCPU", "SIGIO",
                                            "SIGPWR", "SIGSYS")]
ENDING += [("SIGRTMIN", signal.SIGRTMIN), ("SIGRTMIN+7", signal.SIGRTMIN + 7), ("SIGRTMAX", signal.SIGRTMAX)]
CRASHES = [(n, getattr(signal, n)) for n in ("SIGILL", "SIGABRT", "SIGBUS", "SIGFPE", "SIGSEGV")]
STOPS = [(n, getattr(signal, n)) for n in ("SIGTSTP", "SIGTTIN", "SIGTTOU")]
BATCH = 6  # sessions at once: each is a sanitized program in its own terminal
faults = []


class Run:
    """The program in its own terminal and folder, its console's socket there too."""

    def __init__(self, name):
        self.name = name
        self.folder = scratch_dir(sys.argv[1], name.replace("+", "-"))
        self.socket = os.path.join(self.folder, "console.sock")
        self.term = SysopTerminal("zarn-" + name.lower().replace("+", "-"), self.folder, ARGS,
                                  env={"ZARN_CONSOLE": self.socket})

    def fault(self, text):
        faults.append("%s: %s" % (self.name, text))

    def started(self):
        if not wait_until(lambda: "Dana Lee" in self.term.status_line() and b"Zarn: " in log_of(self.folder), 20):
            self.fault("the program did not start: %r" % self.term.screen())
            return None
        if not os.path.exists(self.socket):
            self.fault("no console socket")
        pid = self.term.program_pid()
        if pid is None:
            self.fault("no program under the shell")
        return pid

    def ended(self):
        if not wait_until(lambda: self.term.exit_code() is not None, 10):
            self.fault("the program goes on")
            return False
        if not cooked(self.term.modes()):
            self.fault("the terminal is left raw: %s" % shown(self.term.modes()))
        if os.path.exists(self.socket):
            self.fault("the socket file is left")
        return True


def program_rows(term):
    rows = term.rows()[:24]
    first = next((i for i, row in enumerate(rows) if row.startswith("*** Parsing language file")), len(rows))
    return rows[first:]


def cooked(modes):
    return "icanon" in modes and "echo" in modes and "-icanon" not in modes


def shown(modes):
    return " ".join(m for m in modes if m.lstrip("-") in ("icanon", "echo", "icrnl", "ixon"))


def ends_as_lost_carrier(name, number):
    run = Run(name)
    try:
        pid = run.started()
        if pid is None:
            return
        os.kill(pid, number)
        if not run.ended():
            return
        screen = run.term.screen()
        faults.extend("%s: %s" % (name, f)
                      for f in check_dropped_run(run.term.exit_code(), b"", log_of(run.folder), USER, []))
        if "*** CARRIER DROPPED" not in screen or "*** ZARN: Done." not in screen:
            run.fault("the screen does not end as a lost carrier: %r" % screen)
        if "NOCHAT" in run.term.status_line():
            run.fault("the status line is left on the screen")
    finally:
        run.term.close()


def ends_as_a_crash(name, number):
    run = Run(name)
    try:
        pid = run.started()
        if pid is None:
            return
        os.kill(pid, number)
        if not run.ended():
            return
        if run.term.exit_code() != 128 + number:
            run.fault("ended with %r, not by the signal (%d)" % (run.term.exit_code(), 128 + number))
        entries, rest = parse_log(log_of(run.folder), USER)
        if rest or not entries or entries[0] != ("opened",) or entries[-1] != ("closed",):
            run.fault("the log does not end with its closing stamp: %r %r" % (entries[-3:], rest[:80]))
    finally:
        run.term.close()


def stops_and_goes_on(name, number):
    run = Run(name)
    term = run.term
    try:
        pid = run.started()
        if pid is None:
            return
        # The conversation as it stands, typing slips and all: the same rows must come back, from
        # the first of the screen's own (the banner stood there before the screen was made).
        conversation = program_rows(term)
        os.kill(pid, number)
        if not wait_until(lambda: term.state(pid) == "T", 5):
            run.fault("did not stop the program (state %r)" % term.state(pid))
            return
        if not cooked(term.modes()):
            run.fault("stopped, the terminal is left raw: %s" % shown(term.modes()))
        os.kill(pid, signal.SIGCONT)
        if not wait_until(lambda: term.state(pid) not in (None, "T"), 5):
            run.fault("SIGCONT did not continue the program")
        if not wait_until(lambda: "-icanon" in term.modes(), 5):
            run.fault("continued, the terminal is not back in the screen's mode: %s" % shown(term.modes()))
        if not wait_until(lambda: "Dana Lee" in term.status_line() and "NOCHAT" in term.status_line(), 3):
            run.fault("continued, the screen is not drawn anew: %r" % term.screen())
        if not wait_until(lambda: program_rows(term) == conversation, 1):
            run.fault("continued, the conversation is not on the screen: %r, before %r" % (term.screen(), conversation))
        term.keys("Escape")
        if not run.ended() or term.exit_code() != 0:
            run.fault("Esc after SIGCONT: exit code %r" % term.exit_code())
        if not log_of(run.folder).rstrip().split(b"\n")[-1].startswith(b"*** Log closed: "):
            run.fault("after SIGCONT and Esc, the log has no closing stamp")
    finally:
        term.close()


def main():
    runs = [(ends_as_lost_carrier, s) for s in ENDING] + [(ends_as_a_crash, s) for s in CRASHES] + \
        [(stops_and_goes_on, s) for s in STOPS]
    for first in range(0, len(runs), BATCH):
        threads = [threading.Thread(target=f, args=s) for f, s in runs[first:first + BATCH]]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
    for f in faults:
        print("FAIL", f)
    print("%d signals, %d faults" % (len(runs), len(faults)))
    sys.exit(1 if faults else 0)


main()
