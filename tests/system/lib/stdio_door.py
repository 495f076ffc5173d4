"""A board that runs the door on the caller's own terminal: a pty whose far side plays the caller,
with ZARN_COM1=stdio. The caller's side must see the conversation and nothing else: no banner, no
notice for the sysop, not even on the ways out with exit code 10."""
import os
import pty
import select
import subprocess
import sys
import time

from zarnwire import FAST, SANITIZER, ZARN, parse_log, render, scratch_dir

folder = scratch_dir(sys.argv[1], "stdio")
faults = []


class Door:
    """The door on a pty: stdin and stdout the pty's far side, stderr a file or the pty too."""

    def __init__(self, args, stderr_on_pty=False, env=None):
        self.master, slave = pty.openpty()
        self.stderr_path = os.path.join(folder, "stderr.out")
        self.err = open(self.stderr_path, "wb")
        environment = dict(os.environ, ZARN_COM1="stdio", TERM="xterm")
        environment.update(env or {})
        self.proc = subprocess.Popen([ZARN] + args, cwd=folder, env=environment, stdin=slave, stdout=slave,
                                     stderr=slave if stderr_on_pty else self.err, start_new_session=True)
        os.close(slave)
        self.wire = bytearray()

    def read_until(self, predicate, timeout):
        deadline = time.monotonic() + timeout
        while not predicate() and time.monotonic() < deadline:
            ready, _, _ = select.select([self.master], [], [], 0.05)
            if ready:
                try:
                    data = os.read(self.master, 4096)
                except OSError:
                    break
                if not data:
                    break
                self.wire.extend(data)
        return predicate()

    def finish(self, timeout):
        try:
            rc = self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            rc = None
        self.read_until(lambda: False, 0.3)  # whatever is still on its way
        os.close(self.master)
        self.err.close()
        return rc

    def stderr(self):
        return open(self.stderr_path, "rb").read()


def log():
    path = os.path.join(folder, "Zarn.Log")
    return open(path, "rb").read() if os.path.exists(path) else b""


def sysop_text_in(wire):
    """Any of what is meant for the sysop alone that reached the caller."""
    for needle in (b"Zarn - BBS", b"***", b"Usage:", b"ERROR", b"Type ZARN", b"NOCHAT", b"Local Mode", b"Done."):
        if needle in wire:
            return needle
    return None


# A whole call.
if os.path.exists(os.path.join(folder, "Zarn.Log")):
    os.remove(os.path.join(folder, "Zarn.Log"))
door = Door(["/p1", "/nuDana_Lee", "/j", "Hello, caller."] + FAST)
if not door.read_until(lambda: b"\r\n\r\n" in door.wire, 15):
    faults.append("the first sentence did not arrive: %r" % bytes(door.wire))
os.write(door.master, b"I feel sad about my job\r\r")
if not door.read_until(lambda: log().count(b"Zarn: ") >= 2 and door.wire.count(b"\r\n\r\n") >= 3, 20):
    faults.append("no reply: %r" % bytes(door.wire))
os.write(door.master, b"bye\r\r")
rc = door.finish(20)
wire = bytes(door.wire)
if rc != 0:
    faults.append("exit code %r" % rc)
found = sysop_text_in(wire)
if found:
    faults.append("the caller was sent %r: %r" % (found, wire[:200]))
if not wire.startswith(b"\x1b["):
    faults.append("the caller's line does not begin with the conversation: %r" % wire[:80])
lines = [l.rstrip() for l in render(wire).display if l.strip()]
entries, rest = parse_log(log(), b"Dana Lee")
said = [e[1].decode("latin-1") for e in entries if e[0] == "Zarn"]
if len(said) != 3 or rest:
    faults.append("log: %r" % log()[-300:])
elif "I feel sad about my job" not in lines or "bye" not in lines or lines.index("bye") < 2:
    faults.append("the caller saw %r" % lines)
err = door.stderr()
if not err.startswith(b"Zarn - BBS Sysop Emulation"):
    faults.append("the banner is not on standard error: %r" % err[:100])
for needle in (b"*** Parsing language file... Done!", b"*** ZARN: Done."):
    if needle not in err:
        faults.append("%r is not on standard error" % needle)
if SANITIZER.search(err):
    faults.append("sanitizer: %r" % err[:300])

# The ways out with exit code 10 send nothing to the caller.
for args, message in ((["/p1", "/g9"], b"ERROR: Invalid graphics mode"),
                      # A fault in front of the port: the line is the caller's all the same.
                      (["/g9", "/p1"], b"ERROR: Invalid graphics mode"),
                      (["/p1", "/fNoSuch.Lng"], b"ERROR: Language file \"NoSuch.Lng\" not found"),
                      (["/x", "NoSuch.SYS"], b"ERROR: Drop file \"NoSuch.SYS\" cannot be read")):
    door = Door(args)
    rc = door.finish(10)
    if rc != 10:
        faults.append("%r: exit code %r" % (args, rc))
    if door.wire:
        faults.append("%r: the caller was sent %r" % (args, bytes(door.wire[:120])))
    err = door.stderr()
    if not err.startswith(b"Zarn - BBS") or message not in err:
        faults.append("%r: standard error holds %r" % (args, err[:200]))

# Standard error on the caller's terminal too: the sysop's texts then go nowhere.
door = Door(["/p1", "/g9"], stderr_on_pty=True)
rc = door.finish(10)
if rc != 10 or door.wire:
    faults.append("stderr on the pty: exit %r, the caller was sent %r" % (rc, bytes(door.wire[:120])))
door = Door(["/p1", "/j", "Hello, caller."] + FAST, stderr_on_pty=True)
door.read_until(lambda: b"\r\n\r\n" in door.wire, 15)
os.write(door.master, b"bye\r\r")
rc = door.finish(20)
found = sysop_text_in(bytes(door.wire))
if rc != 0 or found:
    faults.append("stderr on the pty, a call: exit %r, the caller was sent %r" % (rc, found))

if faults:
    print("FAIL " + "\nFAIL ".join(faults))
    sys.exit(1)
print("stdio door under a pty: ok")
