"""A board that writes its texts in UTF-8: the caller's name in DOOR32.SYS, the sysop's and the
board's names, the highlighted text and the first sentence on the command line. Each reaches the
log and the status line in the code page, and the caller as the caller's terminal wants it: in
UTF-8 with ZARN_CHARSET=utf-8, as code-page bytes without. A board that writes the code page
keeps its bytes."""
import os
import select
import socket
import subprocess
import sys
import time

import pyte

from telnet_view import strip_telnet
from zarnwire import FAST, SANITIZER, ZARN, parse_log, scratch_dir

base = sys.argv[1]
faults = []
SCREEN_BYTES = 4000


def door32(name):
    return ["2", "%d", "0", "Some BBS 1.0", "1", name, "rene", "100", "45", "1", "3"]


def loose_in(meant, lines):
    """A line typed by the program may keep a slip or two (a wrong letter, the Shift key): meant
    must be a subsequence of one shown line, case aside, with few letters besides."""
    meant = meant.lower()
    for line in (l.lower() for l in lines):
        i = 0
        for ch in line:
            if i < len(meant) and ch == meant[i]:
                i += 1
        if i == len(meant) and len(line) - len(meant) <= 4:
            return True
    return False


class Door:
    """The door with the caller's socket handed over as a descriptor and its console on a Unix
    socket."""

    def __init__(self, folder, drop_lines, args, env):
        self.folder = folder
        self.console = os.path.join(folder, "console.sock")
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        self.caller = socket.create_connection(listener.getsockname())
        board_side, _ = listener.accept()
        listener.close()
        board_side.sendall(bytes([255, 251, 1, 255, 251, 3]))  # IAC WILL ECHO, IAC WILL SGA
        self.caller.recv(6)
        fd = board_side.fileno()
        argv = [ZARN] + args
        if drop_lines:
            drop_lines = [l.replace("%d", str(fd)) for l in drop_lines]
            with open(os.path.join(folder, "door32.sys"), "wb") as f:
                f.write(b"".join(l.encode("utf-8") + b"\r\n" for l in drop_lines))
            argv.insert(1, "/xdoor32.sys")
        environment = {k: v for k, v in os.environ.items() if not k.startswith("ZARN_")}
        environment.update(env, ZARN_CONSOLE=self.console, ZARN_COM1="fd:%d" % fd)
        self.out = open(os.path.join(folder, "screen.out"), "wb")
        self.err = open(os.path.join(folder, "stderr.out"), "wb")
        self.proc = subprocess.Popen(argv, cwd=folder, env=environment, pass_fds=[fd], stdin=subprocess.DEVNULL,
                                     stdout=self.out, stderr=self.err)
        board_side.close()
        self.wire = bytearray()

    def read_until(self, predicate, timeout):
        deadline = time.monotonic() + timeout
        while not predicate() and time.monotonic() < deadline:
            ready, _, _ = select.select([self.caller], [], [], 0.05)
            if ready:
                data = self.caller.recv(4096)
                if not data:
                    break
                self.wire.extend(data)
        return predicate()

    def log(self):
        path = os.path.join(self.folder, "Zarn.Log")
        return open(path, "rb").read() if os.path.exists(path) else b""

    def status_line(self, timeout=10):
        """The status line of the screen that a watcher of the console is sent, in code-page bytes."""
        deadline = time.monotonic() + timeout
        while not os.path.exists(self.console) and time.monotonic() < deadline:
            time.sleep(0.02)
        watcher = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        try:
            watcher.connect(self.console)
            watcher.settimeout(max(deadline - time.monotonic(), 0.1))
            while True:
                message = watcher.recv(8192)
                if message[:1] == b"S" and len(message) == 3 + SCREEN_BYTES:
                    return message[3 + 24 * 160:3 + 25 * 160:2]
        except OSError as e:
            faults.append("%s: no screen from the console: %s" % (self.folder, e))
            return b""
        finally:
            watcher.close()

    def finish(self, timeout):
        try:
            rc = self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            rc = None
        self.read_until(lambda: False, 0.3)
        self.caller.close()
        self.out.close()
        self.err.close()
        return rc

    def stderr(self):
        return open(os.path.join(self.folder, "stderr.out"), "rb").read()


def call(name, drop_lines, args, env, user):
    """A whole call: the first sentence, a line of the caller's, bye. Returns the door and the
    status line read once the first sentence was said."""
    door = Door(scratch_dir(base, name), drop_lines, args + FAST, env)
    if not door.read_until(lambda: door.log().count(b"Zarn: ") >= 1, 15):
        faults.append("%s: the first sentence was never said: %r" % (name, door.stderr()[-300:]))
    status = door.status_line()
    door.caller.sendall(b"I feel lonely tonight\r\r")
    if not door.read_until(lambda: door.log().count(b"Zarn: ") >= 2, 20):
        faults.append("%s: no reply" % name)
    door.caller.sendall(b"bye\r\r")
    rc = door.finish(20)
    if rc != 0:
        faults.append("%s: exit code %r: %r" % (name, rc, door.stderr()[-300:]))
    if SANITIZER.search(door.stderr()):
        faults.append("%s: sanitizer: %r" % (name, door.stderr()[:300]))
    entries, rest = parse_log(door.log(), user)
    if rest or ("user", b"I feel lonely tonight") not in entries:
        faults.append("%s: the caller's line is not logged under %r: %r" % (name, user, door.log()[-300:]))
    return door, entries, status


ARGS = ["/ns", "Zo\u00eb Lark", "/nbCaf\u00e9_\u00c9toile", "/j", "Bonjour @F, ici @M de @B.",
        "/h\u2554\u2550 Caf\u00e9 \u00c9toile \u2550\u2557"]
GREETING_CP437 = b"Bonjour Ren\x82 Dub\x82, ici Zo\x89 Lark de Caf\x82 \x90toile."
BANNER_CP437 = b"\xC9\xCD Caf\x82 \x90toile \xCD\xBB"
USER_CP437 = b"Ren\x82 Dub\x82"

# A caller on a UTF-8 terminal; the caller's name from DOOR32.SYS, the rest from the command line.
door, entries, status = call("utf8-caller", door32("Ren\u00e9 Dub\u00e9"), ARGS, {"ZARN_CHARSET": "utf-8"},
                             USER_CP437)
if ("Zarn", GREETING_CP437) not in entries:
    faults.append("utf8-caller: the first sentence is not logged in the code page: %r" % entries[:3])
if not status.startswith(b" " + USER_CP437 + b" \xFE NOCHAT"):
    faults.append("utf8-caller: the status line reads %r" % status)
try:
    shown = strip_telnet(bytes(door.wire)).decode("utf-8")
except UnicodeDecodeError as e:
    faults.append("utf8-caller: the caller was sent bytes that are not UTF-8: %s" % e)
    shown = strip_telnet(bytes(door.wire)).decode("utf-8", "replace")
screen = pyte.Screen(80, 60)
pyte.Stream(screen).feed(shown)
lines = [l.rstrip() for l in screen.display]
if "\u2554\u2550 Caf\u00e9 \u00c9toile \u2550\u2557" not in lines:
    faults.append("utf8-caller: the highlighted text reads %r" % lines[:3])
if not loose_in("Bonjour Ren\u00e9 Dub\u00e9, ici Zo\u00eb Lark de Caf\u00e9 \u00c9toile.", lines):
    faults.append("utf8-caller: the first sentence reads %r" % lines[:6])

# A caller on a code-page terminal; a name on the command line in UTF-8 and one in the code page.
door, entries, status = call("cp437-caller", None, ["/p1", "/nuRen\u00e9_Dub\u00e9", b"/nsZo\x89_Lark"] + ARGS[2:], {},
                             USER_CP437)
if ("Zarn", GREETING_CP437) not in entries:
    faults.append("cp437-caller: the first sentence is not logged in the code page: %r" % entries[:3])
if not status.startswith(b" " + USER_CP437 + b" \xFE NOCHAT"):
    faults.append("cp437-caller: the status line reads %r" % status)
wire = strip_telnet(bytes(door.wire))
if BANNER_CP437 + b"\r\n" not in wire:
    faults.append("cp437-caller: the highlighted text reads %r" % wire[:80])
screen = pyte.Screen(80, 60)
pyte.Stream(screen).feed(wire.decode("cp437"))
if not loose_in(GREETING_CP437.decode("cp437"), [l.rstrip() for l in screen.display]):
    faults.append("cp437-caller: the first sentence reads %r" % wire[:200])

if faults:
    print("FAIL " + "\nFAIL ".join(faults))
    sys.exit(1)
print("board texts: ok")
