"""Who may serve and watch a console socket, and where. Usage: console_trust.py SCRATCH"""
import contextlib
import os
import pwd
import re
import shutil
import subprocess
import sys

from zarnwire import FAST, SANITIZER, ZARN, scratch_dir

base = sys.argv[1]
LAB = os.path.join(os.environ["ZARN_BINARY_DIR"], "zarn-lab")
faults = []


@contextlib.contextmanager
def another_user():
    """A user made for the test and removed after it; None when the test does not run as root."""
    if os.geteuid() != 0 or shutil.which("useradd") is None or shutil.which("setpriv") is None:
        yield None
        return
    name = "zarnt%d" % os.getpid()
    subprocess.run(["userdel", name], capture_output=True)
    made = subprocess.run(["useradd", "-M", "-N", "-r", "-s", "/usr/sbin/nologin", name], capture_output=True)
    if made.returncode != 0:
        faults.append("useradd: %r" % made.stderr[:200])
        yield None
        return
    try:
        entry = pwd.getpwnam(name)
        yield entry
    finally:
        subprocess.run(["userdel", name], capture_output=True)


def as_user(user, command):
    return ["setpriv", "--reuid=%d" % user.pw_uid, "--regid=%d" % user.pw_gid, "--clear-groups"] + list(command)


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
        if "node.sock" in call and not re.search(r"\b[a-z]+at\([0-9]+, \"node\.sock(\.lock)?\"", call):
            faults.append("strace: the socket named by its path after the bind: %s" % call)
    if not any(re.search(r"\bunlinkat\([0-9]+, \"node\.sock\"", c) for c in calls[bind + 1:]):
        faults.append("strace: the socket file is not removed through its folder")


def unsafe_folders(user):
    """A folder another user owns or may write in is no place for the console: the call goes on
    without one, and the sysop is told why."""
    owned = os.path.join(scratch_dir(base, "owned"), "run")
    os.makedirs(owned)
    os.chown(owned, user.pw_uid, user.pw_gid)
    shared = os.path.join(scratch_dir(base, "shared"), "run")
    os.makedirs(shared)
    os.chmod(shared, 0o777)
    for folder, why in ((owned, "%s belongs to user id %d" % (owned, user.pw_uid)),
                        (shared, "%s may be written by others and has no sticky bit" % shared)):
        console = os.path.join(folder, "node.sock")
        rc, screen = local_call(os.path.dirname(folder), console)
        notice = ('*** Unable to offer console "%s" - %s' % (console, why)).encode()
        if rc != 0 or notice not in screen:
            faults.append("unsafe folder %s: exit code %r, screen %r" % (folder, rc, screen[-400:]))
        if os.path.exists(console):
            faults.append("unsafe folder %s: a socket was made there" % folder)


after_the_bind()
with another_user() as user:
    if user is None:
        print("another user's folders and sockets: skipped, the test does not run as root")
    else:
        unsafe_folders(user)
for f in faults:
    print("FAIL", f)
sys.exit(1 if faults else 0)
