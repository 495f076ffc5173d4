"""Who may serve and watch a console socket, and where. Usage: console_trust.py SCRATCH"""
import contextlib
import os
import pwd
import re
import shutil
import subprocess
import sys
import time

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


def lab(args, keys=b""):
    """zarn-lab with its keys piped in; one that goes on past its time is stopped."""
    try:
        return subprocess.run([LAB] + args, input=keys, capture_output=True, timeout=20)
    except subprocess.TimeoutExpired as e:
        return subprocess.CompletedProcess(e.cmd, None, e.stdout or b"", e.stderr or b"")


def wait_for(predicate, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.02)
    return predicate()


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


IMPOSTOR = r"""
import socket, sys, os
path, record = sys.argv[1], sys.argv[2]
s = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
s.bind(path)
s.listen(5)
open(record + ".ready", "w").close()
while True:
    c, _ = s.accept()
    # The greeting and screen of a console, asking for the password.
    try:
        c.sendall(b"H\x01\x03\x00Dana Lee")
        c.sendall(b"S\x00\x00" + b"p\x07" * 2000)
        while True:
            data = c.recv(8192)
            if not data:
                break
            with open(record, "ab") as f:
                f.write(data)
    except OSError:
        pass
    c.close()
"""


def impostor(user):
    """Another user listens on the console's path in a shared folder (sticky, as /tmp) before the
    door starts: the door does not take it for another copy, and attach neither shows its screen
    nor sends it a key; --dir names it as refused."""
    above = scratch_dir(base, "impostor")
    for reachable in (base, above):
        os.chmod(reachable, 0o755)  # the other user's way to the shared folder
    folder = os.path.join(above, "shared")
    os.makedirs(folder)
    os.chmod(folder, 0o1777)
    console = os.path.join(folder, "node.sock")
    record = os.path.join(folder, "received")
    fake = subprocess.Popen(as_user(user, ["/usr/bin/python3", "-c", IMPOSTOR, console, record]))
    try:
        if not wait_for(lambda: os.path.exists(record + ".ready"), 10):
            faults.append("impostor: the other user's listener did not start")
            return
        rc, screen = local_call(os.path.dirname(folder), console)
        notice = ('*** Unable to offer console "%s" - user id %d listens on it' % (console, user.pw_uid)).encode()
        if rc != 0 or notice not in screen:
            faults.append("impostor: the door says %r (exit code %r)" % (screen[-300:], rc))
        attach = lab(["attach", console], b"my password\r")
        refusal = ("zarn-lab attach: %s: the console is served by user id %d, neither you nor root"
                   % (console, user.pw_uid)).encode()
        if attach.returncode != 1 or refusal not in attach.stderr:
            faults.append("impostor: attach ended with %r: %r %r" % (attach.returncode, attach.stdout[-200:],
                                                                      attach.stderr[-200:]))
        if b"Dana Lee" in attach.stdout or b"Attached" in attach.stdout:
            faults.append("impostor: attach showed the impostor's screen: %r" % attach.stdout[-200:])
        listing = lab(["attach", "--dir", folder])
        line = ("%s  refused: served by user id %d, neither you nor root" % (console, user.pw_uid)).encode()
        if line not in listing.stdout:
            faults.append("impostor: attach --dir lists %r" % listing.stdout)
    finally:
        fake.kill()
        fake.wait()
    if os.path.exists(record) and os.path.getsize(record) > 0:
        faults.append("impostor: the other user was sent %r" % open(record, "rb").read()[:100])


def raw_controls(text):
    """The control characters (C0 but the line end, DEL, C1) in a text meant for a UTF-8 terminal,
    or its first bytes when it is no UTF-8 at all."""
    try:
        decoded = text.decode("utf-8")
    except UnicodeDecodeError:
        return [text[:40]]
    return [c for c in decoded if (ord(c) < 0x20 and c != "\n") or 0x7F <= ord(c) < 0xA0]


FAKE_CONSOLE = r"""
import socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
s.bind(bytes.fromhex(sys.argv[1]))
s.listen(5)
print("ready", flush=True)
while True:
    c, _ = s.accept()
    try:
        c.sendall(b"H\x01\x09\x00\x1b]0;fake\x07\x1b[2JMallory\x9b")
        c.sendall(b"S\x00\x00" + b" \x07" * 2000)
        c.sendall(b"E\x00\x1b[2Jthe call ended\x1b]0;x\x07")
    except OSError:
        pass
    c.close()
"""


def escapes_through_attach():
    """A caller's name with terminal escapes, from the drop file, and a console whose file name
    and words hold some: attach --dir and attach show them in caret form, never raw."""
    folder = scratch_dir(base, "escapes")
    run = os.path.join(folder, "run")
    name = b"\x1b]0;owned\x07\x1b[2JEve"
    with open(os.path.join(folder, "DOOR32.SYS"), "wb") as f:
        f.write(b"\r\n".join([b"0", b"0", b"0", b"Some BBS", b"1", name, b"eve", b"100", b"45", b"1", b"3"]) + b"\r\n")
    keys = os.path.join(folder, "keys")
    os.mkfifo(keys)
    door = subprocess.Popen([ZARN, "/xDOOR32.SYS", "/o" + os.path.join(run, "node%n.sock"), "/l-"] + FAST, cwd=folder,
                            stdin=os.open(keys, os.O_RDONLY | os.O_NONBLOCK), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    held = os.open(keys, os.O_WRONLY)
    fake_path = os.path.join(run.encode(), b"evil\x1b]2;t\x07\xc2\x9b.sock")
    fake = None
    try:
        if not wait_for(lambda: os.path.exists(os.path.join(run, "node3.sock")), 15):
            faults.append("escapes: the door offered no console")
            return
        fake = subprocess.Popen(["/usr/bin/python3", "-c", FAKE_CONSOLE, fake_path.hex()], stdout=subprocess.PIPE)
        fake.stdout.readline()
        listing = lab(["attach", "--dir", run])
        attach = lab(["attach", fake_path])
        for what, out in (("attach --dir", listing.stdout), ("attach", attach.stdout + attach.stderr)):
            if raw_controls(out):
                faults.append("escapes: %s printed control characters: %r" % (what, out[-300:]))
        expected = (run + "/node3.sock  node 3, caller ^[]0;owned^G^[[2JEve, keys free").encode()
        if expected not in listing.stdout:
            faults.append("escapes: attach --dir lists %r" % listing.stdout)
        if (run + "/evil^[]2;t^GM-^[.sock  node 9, caller ^[]0;fake^G^[[2JMallory\u00a2").encode() not in listing.stdout:
            faults.append("escapes: the fake console is listed as %r" % listing.stdout)
        if b"is over: ^[[2Jthe call ended^[]0;x^G (exit code 0)" not in attach.stdout:
            faults.append("escapes: attach ends with %r" % attach.stdout[-200:])
    finally:
        if fake:
            fake.kill()
            fake.wait()
        os.close(held)
        try:
            door.wait(timeout=15)
        except subprocess.TimeoutExpired:
            door.kill()
            faults.append("escapes: the door did not end with its keys")


after_the_bind()
escapes_through_attach()
with another_user() as user:
    if user is None:
        print("another user's folders and sockets: skipped, the test does not run as root")
    else:
        unsafe_folders(user)
        impostor(user)
        print("another user (id %d): its folders and its listener refused" % user.pw_uid)
for f in faults:
    print("FAIL", f)
if not faults:
    print("console trust: ok (calls after the bind, escapes through attach)")
sys.exit(1 if faults else 0)
