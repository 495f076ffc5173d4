"""Runs a program as the foreground job of its terminal, the way a job-control shell does, and
writes its exit code to a file when it ends; touches nothing of the terminal's modes, before or
after. Usage: no_repair.py RC_FILE PROGRAM [ARGS...]"""
import os
import signal
import sys

rc_file, argv = sys.argv[1], sys.argv[2:]
child = os.fork()
if child == 0:
    os.setpgid(0, 0)
    signal.signal(signal.SIGTTOU, signal.SIG_IGN)
    os.tcsetpgrp(0, os.getpgrp())
    # A job-control shell gives its jobs the stop signals at their defaults, whatever it inherited.
    for stop in (signal.SIGTSTP, signal.SIGTTIN, signal.SIGTTOU):
        signal.signal(stop, signal.SIG_DFL)
    os.execv(argv[0], argv)
# A stop of the job is no end: only its exit is waited for.
_, status = os.waitpid(child, 0)
with open(rc_file, "w") as f:
    f.write("%d\n" % (os.waitstatus_to_exitcode(status) & 0xFF if os.WIFEXITED(status) else 128 + os.WTERMSIG(status)))
signal.pause()
