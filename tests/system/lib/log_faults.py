"""A log that stops taking writes during a call: a file-size limit (ulimit -f) and a full tmpfs.
The program is not killed (SIGXFSZ), the sysop is told once in the style of the log's notices,
the call goes on to its normal end, and what the log holds ends with a whole entry. A log that is
no regular file (/dev/full, a pipe whose reader stopped) is not opened: the call goes on without
it and a signal still ends it.
Usage: log_faults.py SCRATCH"""
import os
import signal
import subprocess
import sys
import threading

from zarnwire import FAST, SANITIZER, Caller, parse_log, scratch_dir

USER = b"Dana Lee"
faults = []
NOTICE = b'*** Unable to write log file - disk full?"'
NOT_OPENED = b'*** Unable to open log file - open on other node?"'


def talk(name, log_name, prefix=None, notice=NOTICE):
    folder = scratch_dir(sys.argv[1], name)
    c = Caller(folder, ["/nuDana_Lee", "/j", "Hello.", "/l" + log_name] + FAST, prefix=prefix)
    try:
        # The first sentence ends with its two line ends, whatever slips its typing had.
        if not c.wait(lambda c: b"\r\n\r\n" in c.text(), 20):
            raise RuntimeError("no first sentence")
        # Enough lines to fill a page of log whatever the replies are.
        for i in range(50):
            start = len(c.text())
            line = b"I feel line %02d of the call, which is long enough to fill a small log" % i
            c.send(line + b"\r\r")
            if not c.wait(lambda c: c.text().count(b"\r\n\r\n", start) >= 2, 20):
                raise RuntimeError("line %d got no answer" % i)
        c.send(b"bye\r\r")
        rc = c.finish(30)
    except RuntimeError as e:
        faults.append("%s: %s" % (name, e))
        rc = c.finish(5)
    with open(os.path.join(folder, "screen.out"), "rb") as f:
        screen = f.read().replace(b"\n", b"")
    if rc != 0:
        faults.append("%s: exit code %r" % (name, rc))
    if screen.count(notice) != 1:
        faults.append("%s: the notice is shown %d times: %r" % (name, screen.count(notice), screen[-300:]))
    if SANITIZER.search(c.stderr_text()):
        faults.append("%s: sanitizer report" % name)
    return folder, screen


def checked_log(name, path, most):
    with open(path, "rb") as f:
        log = f.read()
    entries, rest = parse_log(log, USER)
    if rest:
        faults.append("%s: the log ends with a torn entry %r" % (name, rest[:80]))
    if len(log) > most or not entries or entries[0] != ("opened",):
        faults.append("%s: %d bytes in the log, %r" % (name, len(log), entries[:2]))
    print("%s: the log holds %d bytes, %d entries, the call went on" % (name, len(log), len(entries)))


def file_size_limit():
    # The limit is the program's alone: its screen goes through a pipe to a file that may grow.
    limited = ["bash", "-c", 'set -o pipefail; (ulimit -f 1 && exec "$@") | cat', "bash"]
    folder, _ = talk("ulimit", "Zarn.Log", prefix=limited)
    checked_log("ulimit -f", os.path.join(folder, "Zarn.Log"), 1024)


def full_tmpfs():
    folder = scratch_dir(sys.argv[1], "tmpfs")
    disk = os.path.join(folder, "disk")
    os.makedirs(disk, exist_ok=True)
    # A disk of four pages, three of them taken: the log has one page, 4096 bytes.
    script = ('mount -t tmpfs -o size=16k tmpfs "$0" || exit 97; head -c 12288 /dev/zero > "$0/taken"; '
              'exec "$@"')
    probe = subprocess.run(["unshare", "-m", "sh", "-c", script, disk, "true"], capture_output=True)
    if probe.returncode != 0:
        print("full tmpfs: skipped, no tmpfs can be mounted here (%r)" % probe.stderr[:80])
        return
    copy = os.path.join(folder, "log.copy")
    # The log is read before the mount goes away with the program's namespace.
    wrapped = script.replace('exec "$@"', '"$@"; rc=$?; cp "$0/Zarn.Log" "%s"; exit $rc' % copy)
    talk("tmpfs", os.path.join(disk, "Zarn.Log"), prefix=["unshare", "-m", "sh", "-c", wrapped, disk])
    checked_log("full tmpfs", copy, 4096)


def dev_full():
    talk("devfull", "/dev/full", notice=NOT_OPENED + b'/dev/full".')
    print("/dev/full: not opened, the sysop told once, the call went on")


def stopped_reader():
    """A FIFO whose reader has stopped, full: a write to it would never end, whatever signal came."""
    folder = scratch_dir(sys.argv[1], "fifo")
    fifo = os.path.join(folder, "Zarn.Log")
    os.mkfifo(fifo)
    held = os.open(fifo, os.O_RDWR | os.O_NONBLOCK)
    try:
        while True:
            os.write(held, b"x" * 4096)
    except BlockingIOError:
        pass
    c = Caller(folder, ["/nuDana_Lee", "/j", "Hello."] + FAST)
    if not c.wait(lambda c: b"\r\n\r\n" in c.text(), 20):
        faults.append("fifo: the door froze before its first sentence")
    c.proc.send_signal(signal.SIGTERM)
    rc = c.finish(10)
    os.close(held)
    with open(os.path.join(folder, "screen.out"), "rb") as f:
        screen = f.read().replace(b"\n", b"")
    if rc != 1:
        faults.append("fifo: SIGTERM ended it with %r, not 1" % rc)
    if screen.count(NOT_OPENED + b'Zarn.Log".') != 1:
        faults.append("fifo: no notice that the log was not opened: %r" % screen[-300:])
    print("a FIFO whose reader stopped: not opened, the call went on, SIGTERM ended it")


def main():
    runs = [threading.Thread(target=f) for f in (file_size_limit, full_tmpfs, dev_full, stopped_reader)]
    for t in runs:
        t.start()
    for t in runs:
        t.join()
    for f in faults:
        print("FAIL", f)
    sys.exit(1 if faults else 0)


main()
