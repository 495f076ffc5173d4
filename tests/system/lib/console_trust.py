"""Who may serve and watch a console socket, and where. Usage: console_trust.py SCRATCH"""
import os
import re
import shutil
import subprocess
import sys

from zarnwire import FAST, SANITIZER, ZARN, scratch_dir

base = sys.argv[1]
LAB = os.path.join(os.environ["ZARN_BINARY_DIR"], "zarn-lab")
faults = []


def local_call(folder, console, extra=(), prefix=(), keys=b"bye\n"):
    """A local-mode call with its console at console, the sysop's keys piped in; returns the
    exit code and the screen's transcript."""
    run = subprocess.run(list(prefix) + [ZARN, "/p0", "/o" + console, "/l-"] + list(extra) + FAST, cwd=folder,
                         input=keys, capture_output=True, timeout=60)
    if SANITIZER.search(run.stderr):
        faults.append("sanitizer: %r" % run.stderr[:300])
    return run.returncode, run.stdout.replace(b"\n", b"")


def after_the_bind():
    """Nothing after the bind acts on the socket's path by name: no change of mode or owner at
    all, and every call that names the socket file goes through the folder's descriptor."""
    if shutil.which("strace") is None:
        print("after the bind: skipped, strace is missing")
        return
    folder = scratch_dir(base, "strace")
    console = os.path.join(folder, "run", "node.sock")
    trace = os.path.join(folder, "trace.txt")
    rc, screen = local_call(folder, console, prefix=["strace", "-f", "-qq", "-o", trace, "-e",
                                                      "trace=%file,%desc,bind,listen"])
    if rc != 0:
        faults.append("strace: exit code %r: %r" % (rc, screen[-300:]))
    calls = open(trace, errors="replace").read().splitlines()
    bind = next((i for i, c in enumerate(calls) if re.search(r"\bbind\(.*node\.sock", c)), None)
    if bind is None:
        faults.append("strace: no bind of the socket in %d calls" % len(calls))
        return
    for call in calls:
        if re.search(r"\b(chmod|fchmod|fchmodat|chown|fchown|lchown|fchownat)\(", call):
            faults.append("strace: a change of mode or owner: %s" % call)
    for call in calls[bind + 1:]:
        if "node.sock" in call and not re.search(r"\b[a-z]+at\([0-9]+, \"node\.sock\"", call):
            faults.append("strace: the socket named by its path after the bind: %s" % call)
    if not any(re.search(r"\bunlinkat\([0-9]+, \"node\.sock\"", c) for c in calls[bind + 1:]):
        faults.append("strace: the socket file is not removed through its folder")


after_the_bind()
for f in faults:
    print("FAIL", f)
sys.exit(1 if faults else 0)
