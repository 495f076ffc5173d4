"""The console served wherever the program waits. Usage: console_serving.py SCRATCH"""
import os
import socket
import subprocess
import sys
import time

from zarnwire import FAST, SANITIZER, ZARN, Caller, free_port, scratch_dir

base = sys.argv[1]
faults = []


class Watcher:
    """A watcher on the console's socket, speaking its messages."""

    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        self.sock.connect(path)
        self.screen = b""

    def next(self, timeout):
        """The next message, or None when none comes in time."""
        self.sock.settimeout(timeout)
        try:
            message = self.sock.recv(8192)
        except (socket.timeout, OSError):
            return None
        if message[:1] == b"S":
            self.screen = message[3::2]  # the characters of video memory, without their colours
        return message

    def wait_screen(self, text, timeout):
        deadline = time.monotonic() + timeout
        while text not in self.screen and time.monotonic() < deadline:
            if self.next(max(0.01, deadline - time.monotonic())) is None and text not in self.screen:
                break
        return text in self.screen

    def keys(self, codes):
        self.sock.send(b"K" + bytes(codes))


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def wait_for(predicate, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.02)
    return predicate()


def watcher_while_tcp_waits():
    """The port waits for its caller: a watcher is greeted and shown the screen, the node idles,
    and the watcher's Esc ends the wait as the sysop's does."""
    folder = scratch_dir(base, "tcp-wait")
    console = os.path.join(folder, "node.sock")
    env = dict(os.environ, ZARN_COM1="tcp:127.0.0.1:%d" % free_port(), ZARN_CONSOLE=console)
    with open(os.path.join(folder, "err.txt"), "wb") as err:
        door = subprocess.Popen([ZARN, "/p1", "/l-"] + FAST, cwd=folder, env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=err)
    try:
        if not wait_for(lambda: os.path.exists(console), 15):
            faults.append("tcp wait: no console socket")
            return
        w = Watcher(console)
        hello = w.next(3)
        if not hello or hello[:1] != b"H":
            faults.append("tcp wait: no greeting, got %r" % hello)
            return
        if not w.wait_screen(b"*** Waiting for a caller on 127.0.0.1:", 3):
            faults.append("tcp wait: the watcher is not shown the screen: %r" % w.screen[:400])
        before = cpu_seconds(door.pid)
        time.sleep(1.0)
        used = cpu_seconds(door.pid) - before
        if used > 0.25:
            faults.append("tcp wait: the waiting node took %.2f s of processor in one second" % used)
        w.keys([27])
        try:
            rc = door.wait(timeout=10)
        except subprocess.TimeoutExpired:
            faults.append("tcp wait: the watcher's Esc did not end the wait")
            return
        if rc != 0:
            faults.append("tcp wait: exit code %r after the watcher's Esc" % rc)
    finally:
        if door.poll() is None:
            door.kill()
            door.wait()
    if SANITIZER.search(open(os.path.join(folder, "err.txt"), "rb").read()):
        faults.append("tcp wait: sanitizer report")


def watcher_leaves_real_chat():
    """No keyboard at the board: a watcher opens real chat and goes. Nobody could press Esc, so
    the chat ends as Esc ends it, and the call goes on."""
    folder = scratch_dir(base, "leaves")
    console = os.path.join(folder, "node.sock")
    c = Caller(folder, ["/nuDana_Lee", "/j", "Hello."] + FAST, env={"ZARN_CONSOLE": console})
    if not c.wait(lambda c: b"Zarn: " in c.log(), 15):
        faults.append("leaving real chat: no first sentence")
    w = Watcher(console)
    w.next(3)
    w.keys([0, 46])
    if not c.wait(lambda c: b"*** REAL SysOp chat entered" in c.log(), 5):
        faults.append("leaving real chat: Alt-C from the watcher did not start real chat")
    w.sock.close()
    if not c.wait(lambda c: b"*** REAL SysOp chat exited" in c.log(), 5):
        faults.append("leaving real chat: the chat holds the node with nobody left to press Esc")
    c.send(b"I feel lost\r\r")
    if not c.wait(lambda c: c.log().count(b"Zarn: ") >= 2, 20):
        faults.append("leaving real chat: the call does not go on: %r" % c.log()[-300:])
    c.send(b"bye\r\r")
    rc = c.finish(20)
    if rc != 0:
        faults.append("leaving real chat: exit code %r" % rc)
    if SANITIZER.search(c.stderr_text()):
        faults.append("leaving real chat: sanitizer report")


watcher_while_tcp_waits()
watcher_leaves_real_chat()
for f in faults:
    print("FAIL", f)
sys.exit(1 if faults else 0)
