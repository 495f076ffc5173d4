"""Every command of doc/door-guide.md, taken from the guide itself and run as written, with the
board's variables set and a board around it: the caller's socket as descriptor 3 (or the
caller's pty), the drop files on disk, a caller who talks and says goodbye, a sysop who lists the
consoles and attaches to one from a terminal, the log read, rotated while it is held and after.
"""
import os
import pty
import re
import select
import socket
import struct
import subprocess
import sys
import termios
import threading
import time

import fcntl
import pyte

from telnet_view import strip_telnet
from zarnwire import SANITIZER, SOURCE, ZARN

base = sys.argv[1]
LAB = os.path.join(os.environ["ZARN_BINARY_DIR"], "zarn-lab")
faults = []
lock = threading.Lock()


def fault(text):
    with lock:
        faults.append(text)


# The guide's commands, in order, each known by what it holds: a command added to the guide must be
# added here too, with the board that runs it.
guide = open(os.path.join(SOURCE, "doc", "door-guide.md")).read()
blocks = re.findall(r"```sh\n(.*?)```", guide, re.S)
KINDS = ["door32.sys", "DOOR.SYS", "DORINFO", "/p1 /nu", "ZARN_COM1=stdio", "ZARN_CONSOLE", "attach --dir",
         'attach "$RUNDIR/node3.sock"', "iconv", "flock", "case $?"]
if len(blocks) != len(KINDS) or any(k not in b for k, b in zip(KINDS, blocks)):
    print("FAIL the guide's commands are not the ones this test runs: %r" % blocks)
    sys.exit(1)
DOOR32, DOOR_SYS, DORINFO, SOCKET, STDIO, CONSOLE, LIST, ATTACH, ICONV, ROTATE, CASE = blocks

# The board's folders and variables, and the programs on the PATH as the package puts them.
work = os.path.join(base, "work")
bin_dir = os.path.join(base, "bin")
log_dir = os.path.join(base, "log")
run_dir = os.path.join(base, "run")
for d in (work, bin_dir, log_dir):
    os.makedirs(d)
os.symlink(ZARN, os.path.join(bin_dir, "zarn"))
os.symlink(LAB, os.path.join(bin_dir, "zarn-lab"))
with open(os.path.join(SOURCE, "Zarn.Lng"), "rb") as src, open(os.path.join(work, "Zarn.Lng"), "wb") as dst:
    dst.write(src.read())
environment = {k: v for k, v in os.environ.items() if not k.startswith("ZARN_")}
environment.update(PATH=bin_dir + ":" + os.environ["PATH"], LOGDIR=log_dir, RUNDIR=run_dir, TERM="xterm",
                   CALLER="Dana Lee Reed")


def node_dir(node):
    path = os.path.join(base, "node%d" % node)
    os.makedirs(path, exist_ok=True)
    return path


def variables(node):
    return dict(environment, NODE=str(node), NODEDIR=node_dir(node))


def write_drop(node, name, lines):
    with open(os.path.join(node_dir(node), name), "wb") as f:
        f.write(b"".join(l.encode("utf-8") + b"\r\n" for l in lines))


def door32(node, emulation="1"):
    return ["2", "3", "0", "Some BBS 1.0", "1", "Ren\u00e9 Dub\u00e9", "rene", "100", "45", emulation, str(node)]


def door_sys(node):
    lines = ["0"] * 52
    lines[0], lines[1], lines[3], lines[9] = "COM1:", "38400", str(node), "REN\u00c9 DUB\u00c9"
    lines[17], lines[18], lines[19], lines[34] = "2700", "45", "GR", "Kim Lark"
    return lines


def dorinfo():
    return ["Harbour Lights", "Kim", "Lark", "COM1", "38400 BAUD,N,8,1", "0", "Ren\u00e9", "Dub\u00e9", "Middletown",
            "1", "10", "60", "-1"]


def log_of(node):
    path = os.path.join(log_dir, "node%d.log" % node)
    return open(path, "rb").read() if os.path.exists(path) else b""


def wait_until(predicate, timeout):
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


class Call:
    """The board runs a guide command with the caller's socket as descriptor 3, after negotiating
    with the caller's client as the guide says; the test is the caller."""

    def __init__(self, name, command, node, stdout=None):
        self.name, self.node = name, node
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        self.caller = socket.create_connection(listener.getsockname())
        board_side, _ = listener.accept()
        listener.close()
        board_side.sendall(bytes([255, 251, 1, 255, 251, 3, 255, 253, 3, 255, 251, 0, 255, 253, 0]))
        fd = board_side.fileno()
        self.out = stdout or open(os.path.join(base, name + ".out"), "wb")
        # The board's part: the socket becomes descriptor 3, and the guide's command runs as written.
        setup = "" if fd == 3 else "exec 3<&%d %d<&-; " % (fd, fd)
        self.proc = subprocess.Popen(["bash", "-c", setup + command], cwd=work, env=variables(node),
                                     stdin=subprocess.DEVNULL, stdout=self.out, stderr=subprocess.STDOUT, pass_fds=[fd])
        board_side.close()
        self.wire = bytearray()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        while True:
            try:
                data = self.caller.recv(4096)
            except OSError:
                return
            if not data:
                return
            self.wire += data

    def talk(self, user):
        """A line and its answer, then goodbye; the exit code."""
        if not wait_until(lambda: b"*** Log opened" in log_of(self.node), 15):
            fault("%s: the door did not open its log: %r" % (self.name, open(self.out.name, "rb").read()[-300:]))
        self.caller.sendall(b"I feel lonely tonight\r\r")
        if not wait_until(lambda: log_of(self.node).count(b"Zarn: ") >= 1, 30):
            fault("%s: no answer: %r" % (self.name, log_of(self.node)[-300:]))
        self.caller.sendall(b"bye\r\r")
        return self.finish(user)

    def finish(self, user=None, timeout=40):
        try:
            rc = self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            rc = None
        self.caller.close()
        self.out.close()
        output = open(self.out.name, "rb").read()
        if SANITIZER.search(output):
            fault("%s: sanitizer: %r" % (self.name, output[:300]))
        if user is not None and user + b": I feel lonely tonight\r\n" not in log_of(self.node):
            fault("%s: the caller's line is not logged under %r: %r" % (self.name, user, log_of(self.node)[-300:]))
        return rc


def door_call(name, command, node, user, wanted_rc=0):
    rc = Call(name, command, node).talk(user)
    if rc != wanted_rc:
        fault("%s: exit code %r" % (name, rc))


def stdio_call(node):
    """The caller on the pty that the board's server holds: the door's standard input and output."""
    master, slave = pty.openpty()
    proc = subprocess.Popen(["bash", "-c", STDIO], cwd=work, env=variables(node), stdin=slave, stdout=slave,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    os.close(slave)
    seen = bytearray()

    def read_for(predicate, timeout):
        deadline = time.monotonic() + timeout
        while not predicate() and time.monotonic() < deadline:
            if select.select([master], [], [], 0.05)[0]:
                try:
                    seen.extend(os.read(master, 4096))
                except OSError:
                    break
        return predicate()

    read_for(lambda: b"*** Log opened" in log_of(node), 15)
    os.write(master, b"I feel lonely tonight\r\r")
    if not read_for(lambda: log_of(node).count(b"Zarn: ") >= 1, 30):
        fault("stdio: no answer: %r" % bytes(seen[-300:]))
    os.write(master, b"bye\r\r")
    read_for(lambda: proc.poll() is not None, 40)
    rc = proc.wait(timeout=5) if proc.poll() is None else proc.returncode
    os.close(master)
    if rc != 0:
        fault("stdio: exit code %r" % rc)
    if b"Dana Lee Reed: I feel lonely tonight\r\n" not in log_of(node):
        fault("stdio: the log: %r" % log_of(node)[-300:])
    screen = open(os.path.join(log_dir, "node%d.screen" % node), "rb").read()
    if b"Zarn - BBS Sysop Emulation" not in screen or b"Zarn - BBS" in seen:
        fault("stdio: the banner went to the caller, or not to the screen file: %r" % screen[:200])


def run(command, node, timeout=20):
    done = subprocess.run(["bash", "-c", command], cwd=work, env=variables(node), capture_output=True,
                          timeout=timeout)
    return done.returncode, done.stdout + done.stderr


def attach_from_a_terminal(node, user_shown):
    """The sysop attaches from an 80 x 25 terminal, sees the node's status line, detaches."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    proc = subprocess.Popen(["bash", "-c", ATTACH], cwd=work, env=variables(node), stdin=slave, stdout=slave,
                            stderr=slave, start_new_session=True)
    os.close(slave)
    screen = pyte.Screen(80, 25)
    stream = pyte.ByteStream(screen)

    def shows_status():
        return user_shown in screen.display[24]

    deadline = time.monotonic() + 15
    while not shows_status() and time.monotonic() < deadline and proc.poll() is None:
        if select.select([master], [], [], 0.05)[0]:
            try:
                stream.feed(os.read(master, 65536))
            except OSError:
                break
    if not shows_status():
        fault("attach: no status line with the caller: %r" % screen.display)
    os.write(master, b"\x1d")  # Ctrl-]
    deadline = time.monotonic() + 10
    while proc.poll() is None and time.monotonic() < deadline:
        if select.select([master], [], [], 0.05)[0]:
            try:
                os.read(master, 65536)
            except OSError:
                break
    rc = proc.wait(timeout=5) if proc.poll() is None else proc.returncode
    os.close(master)
    if rc != 0:
        fault("attach: exit code %r after Ctrl-]" % rc)


def console_node():
    """The console's door line on node 3, listed, attached to from a terminal, its log read and
    rotated only once the call has let it go."""
    node = 3
    write_drop(node, "DOOR.SYS", door_sys(node))
    screen_file = open(os.path.join(log_dir, "node3.screen"), "ab")
    call = Call("console", CONSOLE, node, stdout=screen_file)
    sock = os.path.join(run_dir, "node3.sock")
    if not wait_until(lambda: os.path.exists(sock) and b"*** Log opened" in log_of(node), 15):
        fault("console: no socket at %s" % sock)
    rc, listed = run(LIST, node)
    if rc != 0 or "node3.sock  node 3, caller REN\u00c9 DUB\u00c9, keys free".encode() not in listed:
        fault("attach --dir: exit %r: %r" % (rc, listed))
    attach_from_a_terminal(node, "REN\u00c9 DUB\u00c9")
    call.caller.sendall(b"I feel lonely tonight\r\r")
    wait_until(lambda: log_of(node).count(b"Zarn: ") >= 1, 30)
    rc, shown = run(ICONV, node)
    if rc != 0 or "REN\u00c9 DUB\u00c9: I feel lonely tonight".encode() not in shown:
        fault("iconv: exit %r: %r" % (rc, shown))
    rc, _ = run(ROTATE, node)
    if rc != 1 or not log_of(node) or os.path.exists(os.path.join(log_dir, "node3.log.1")):
        fault("flock: the log was moved while the call held it (exit %r)" % rc)
    call.caller.sendall(b"bye\r\r")
    rc = call.finish(b"REN\x90 DUB\x90")
    if rc != 0:
        fault("console: exit code %r" % rc)
    rc, _ = run(ROTATE, node)
    if rc != 0 or log_of(node) or not os.path.exists(os.path.join(log_dir, "node3.log.1")):
        fault("flock: the log was not moved once the call was over (exit %r)" % rc)
    if b"Zarn - BBS Sysop Emulation" not in open(os.path.join(log_dir, "node3.screen"), "rb").read():
        fault("console: the screen file holds no screen")


def exit_codes():
    """The guide's case on the exit code: a call that ends with bye, a drop file that is wrong."""
    write_drop(5, "door32.sys", door32(5))
    call = Call("case", CASE, 5)
    call.talk(b"Ren\x82 Dub\x82")
    if b"back to the menu" not in open(call.out.name, "rb").read():
        fault("case: no way back to the menu: %r" % open(call.out.name, "rb").read()[-200:])
    write_drop(6, "door32.sys", door32(6, emulation="ANSI"))
    rc, said = run(CASE, 6)
    if b"the door is not set up right" not in said or b'line 10: "ANSI" is not an emulation' not in said:
        fault("case with a faulty drop file: %r" % said[-300:])


write_drop(1, "door32.sys", door32(1))
write_drop(2, "DOOR.SYS", door_sys(2))
write_drop(4, "DORINFO4.DEF", dorinfo())
jobs = [
    lambda: door_call("door32", DOOR32, 1, b"Ren\x82 Dub\x82"),
    lambda: door_call("door.sys", DOOR_SYS, 2, b"REN\x90 DUB\x90"),
    lambda: door_call("dorinfo", DORINFO, 4, b"Ren\x82 Dub\x82"),
    lambda: door_call("socket", SOCKET, 7, b"Dana Lee Reed"),
    lambda: stdio_call(8),
    console_node,
    exit_codes,
]


def guarded(job):
    try:
        job()
    except Exception as e:  # a step's fault is reported with the others
        fault("%s: %r" % (getattr(job, "__name__", "a call"), e))


threads = [threading.Thread(target=guarded, args=(job,)) for job in jobs]
for t in threads:
    t.start()
for t in threads:
    t.join(120)

if faults:
    print("FAIL " + "\nFAIL ".join(faults))
    sys.exit(1)
print("door guide: every command ran as the guide says")
