"""A board that writes a drop file and starts the door with nothing but /x and the speeds: DOOR32.SYS
with the caller's socket inherited as descriptor 5, DOOR.SYS and DORINFO1.DEF naming a COM port
that ZARN_COMn maps to that socket. Each drives a whole call. A faulty drop file ends the door
with exit code 10 before a single byte reaches the caller."""
import os
import select
import socket
import subprocess
import sys
import time

from telnet_view import strip_telnet
from zarnwire import FAST, SANITIZER, ZARN, parse_log, scratch_dir

base = sys.argv[1]
faults = []


def hold_descriptor_5():
    """Keeps descriptor 5 taken between the calls, so that no socket of the test lands on it."""
    null = os.open(os.devnull, os.O_RDONLY)
    if null != 5:
        os.dup2(null, 5)
        os.close(null)


hold_descriptor_5()


def door32(descriptor=5, emulation="1"):
    return ["2", str(descriptor), "0", "Some BBS 1.0", "1", "Dana Lee Reed", "dreed", "100", "45", emulation, "3"]


def door_sys(port="COM2:"):
    lines = ["0"] * 52
    lines[0], lines[1], lines[3], lines[9] = port, "2400", "4", "DANA LEE REED"
    lines[17], lines[18], lines[19], lines[34], lines[35] = "2700", "45", "GR", "Kim Lark", "dreed"
    return lines


def dorinfo(port="COM1"):
    return ["Harbour Lights", "Kim", "Lark", port, "2400 BAUD,N,8,1", "0", "Dana", "Reed", "Middletown", "1", "10",
            "60", "-1"]


class Board:
    """Accepts one caller on loopback and runs the door with the socket as descriptor 5."""

    def __init__(self, folder, drop_name, lines, args, env):
        self.folder = folder
        with open(os.path.join(folder, drop_name), "wb") as f:
            f.write(b"".join(l.encode("latin-1") + b"\r\n" for l in lines))
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        self.caller = socket.create_connection(listener.getsockname())
        board_side, _ = listener.accept()
        listener.close()
        # IAC WILL ECHO, IAC WILL SGA: what a board negotiates before it hands the socket over.
        board_side.sendall(bytes([255, 251, 1, 255, 251, 3]))
        self.caller.recv(6)
        fd = board_side.detach()
        os.dup2(fd, 5, inheritable=True)
        os.close(fd)
        environment = {k: v for k, v in os.environ.items() if not k.startswith("ZARN_COM")}
        environment.update(env)
        self.out = open(os.path.join(folder, "screen.out"), "wb")
        self.err = open(os.path.join(folder, "stderr.out"), "wb")
        self.proc = subprocess.Popen([ZARN, "/x" + drop_name] + args, cwd=folder, env=environment, pass_fds=[5],
                                     stdin=subprocess.DEVNULL, stdout=self.out, stderr=self.err)
        hold_descriptor_5()
        self.wire = bytearray()
        self.closed = False

    def read_until(self, predicate, timeout):
        deadline = time.monotonic() + timeout
        while not predicate() and not self.closed and time.monotonic() < deadline:
            ready, _, _ = select.select([self.caller], [], [], 0.05)
            if ready:
                data = self.caller.recv(4096)
                if not data:
                    self.closed = True
                self.wire.extend(data)
        return predicate()

    def log(self):
        path = os.path.join(self.folder, "Zarn.Log")
        return open(path, "rb").read() if os.path.exists(path) else b""

    def finish(self, timeout):
        try:
            rc = self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            rc = None
        self.read_until(lambda: False, 0.5)
        self.caller.close()
        self.out.close()
        self.err.close()
        return rc

    def screen(self):
        return open(os.path.join(self.folder, "screen.out"), "rb").read() + \
            open(os.path.join(self.folder, "stderr.out"), "rb").read()


def call(name, drop_name, lines, env, user, colour, greeting):
    folder = scratch_dir(base, name)
    board = Board(folder, drop_name, lines, ["/j", "Hello @F, this is @M of @B."] + FAST, env)
    if not board.read_until(lambda: b"\r\n\r\n" in strip_telnet(bytes(board.wire)), 15):
        faults.append("%s: the first sentence did not arrive: %r %r" % (name, bytes(board.wire), board.screen()[-300:]))
    board.caller.sendall(b"I feel lonely tonight\r\r")
    if not board.read_until(lambda: board.log().count(b"Zarn: ") >= 2, 20):
        faults.append("%s: no reply" % name)
    board.caller.sendall(b"bye\r\r")
    rc = board.finish(20)
    if rc != 0:
        faults.append("%s: exit code %r; %r" % (name, rc, board.screen()[-300:]))
    entries, rest = parse_log(board.log(), user.encode())
    if ("user", b"I feel lonely tonight") not in entries or rest:
        faults.append("%s: the caller's line is not logged under %r: %r" % (name, user, board.log()[-300:]))
    text = strip_telnet(bytes(board.wire))
    if colour and b"\x1b[0;33;1m" not in text:
        faults.append("%s: no ANSI colour reached the caller" % name)
    if not colour and b"\x1b[" in text:
        faults.append("%s: a colour code reached a TTY caller" % name)
    if not entries or ("Zarn", greeting.encode()) not in entries:
        faults.append("%s: the names are not the drop file's: %r" % (name, entries[:3]))
    if SANITIZER.search(board.screen()):
        faults.append("%s: sanitizer: %r" % (name, board.screen()[:300]))


# DOOR32.SYS names neither sysop nor board: those come from the language file.
LNG_NAMES = "Morgan Tate of The Quiet Harbour"
call("door32", "door32.sys", door32(), {}, "Dana Lee Reed", True, "Hello Dana Lee Reed, this is %s." % LNG_NAMES)
call("door32-tty", "DOOR32.SYS", door32(emulation="0"), {}, "Dana Lee Reed", False,
     "Hello Dana Lee Reed, this is %s." % LNG_NAMES)
call("doorsys", "DOOR.SYS", door_sys("COM2:"), {"ZARN_COM2": "fd:5"}, "DANA LEE REED", True,
     "Hello DANA LEE REED, this is Kim Lark of The Quiet Harbour.")
call("dorinfo", "DORINFO1.DEF", dorinfo("COM1"), {"ZARN_COM1": "fd:5"}, "Dana Reed", True,
     "Hello Dana Reed, this is Kim Lark of Harbour Lights.")

# Faulty files: exit code 10, the file and line named, not one byte to the caller.
broken_door32 = door32()
broken_door32[9] = "ANSI"
short_door_sys = door_sys()[:20]
broken_dorinfo = dorinfo()
broken_dorinfo[3] = "COM9"
for name, drop_name, lines, message in (
        ("faulty-door32", "door32.sys", broken_door32, b'"door32.sys" line 10: "ANSI" is not an emulation'),
        ("faulty-doorsys", "DOOR.SYS", short_door_sys, b'"DOOR.SYS" line 21: missing, the file ends after line 20'),
        ("faulty-dorinfo", "dorinfo1.def", broken_dorinfo, b'"dorinfo1.def" line 4: "COM9" is not a COM port')):
    folder = scratch_dir(base, name)
    board = Board(folder, drop_name, lines, FAST, {"ZARN_COM1": "fd:5", "ZARN_COM2": "fd:5"})
    rc = board.finish(10)
    if rc != 10:
        faults.append("%s: exit code %r" % (name, rc))
    if board.wire:
        faults.append("%s: the caller was sent %r" % (name, bytes(board.wire[:100])))
    if b"ERROR: Drop file " + message not in board.screen():
        faults.append("%s: the message reads %r" % (name, board.screen()[-200:]))
    if os.path.exists(os.path.join(folder, "Zarn.Log")):
        faults.append("%s: a log was opened" % name)

# A descriptor the board did not pass (a socket opened close-on-exec), one that is no socket,
# terminal or pipe, or one of the sysop's own: the port's error and exit code 1 at once, before
# the program opens anything of its own on those numbers; never a call that talks to itself.
def not_passed(name, descriptor, message, extra_fd=None):
    folder = scratch_dir(base, name)
    with open(os.path.join(folder, "DOOR32.SYS"), "wb") as f:
        f.write(b"".join(l.encode() + b"\r\n" for l in door32(descriptor)))
    environment = {k: v for k, v in os.environ.items() if not k.startswith("ZARN_COM")}
    kept = []
    if extra_fd is not None:
        os.dup2(extra_fd, descriptor)
        kept = [descriptor]
    with open(os.path.join(folder, "screen.out"), "wb") as out, open(os.path.join(folder, "stderr.out"), "wb") as err:
        started = time.monotonic()
        proc = subprocess.Popen([ZARN, "/xDOOR32.SYS"] + FAST, cwd=folder, env=environment, pass_fds=kept,
                                stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        try:
            rc = proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            rc = None
        took = time.monotonic() - started
    hold_descriptor_5()
    screen = open(os.path.join(folder, "screen.out"), "rb").read() + open(os.path.join(folder, "stderr.out"), "rb").read()
    if rc != 1 or took > 5:
        faults.append("%s: exit code %r after %.1f s: %r" % (name, rc, took, screen[-300:]))
    if message not in screen or b"Error: No Fossil Installed!" not in screen:
        faults.append("%s: the message reads %r" % (name, screen[-300:]))
    if b"CARRIER DROPPED" in screen or b"Zarn: " in screen or os.path.exists(os.path.join(folder, "Zarn.Log")):
        faults.append("%s: the call ran: %r" % (name, screen[-300:]))


for descriptor in (3, 4, 5, 6):
    not_passed("not-passed-%d" % descriptor, descriptor, b"(ZARN_COM1=fd:%d): descriptor %d is not open" % (descriptor, descriptor))
not_passed("standard-output", 1, b"(ZARN_COM1=fd:1): descriptor 1 is standard output, which stays the sysop's")
plain = os.open(os.path.join(base, "plain.txt"), os.O_RDWR | os.O_CREAT, 0o600)
not_passed("regular-file", 3, b"(ZARN_COM1=fd:3): descriptor 3 is a regular file, not a socket, terminal or pipe",
           extra_fd=plain)
os.close(plain)

if faults:
    print("FAIL " + "\nFAIL ".join(faults))
    sys.exit(1)
print("drop files: ok")
