"""A node without a terminal whose caller is silent has nothing to show and sleeps: it does not
wake while nobody watches. A watcher who attaches to its console is sent the screen with the time
of the moment, sees the status line's clock go on second by second, and when it leaves the node
sleeps again. The call itself goes on as ever."""
import os
import re
import socket
import subprocess
import sys
import time

from zarnwire import FAST, SANITIZER, ZARN, scratch_dir

folder = scratch_dir(sys.argv[1], "idle")
console = os.path.join(folder, "console.sock")
faults = []
STAMP = re.compile(rb"[A-Z][a-z]{2}, [A-Z][a-z]{2} [0-9]{1,2}, [0-9]{4} [0-9]{1,2}:[0-9]{2}:[0-9]{2} [ap]m")


def wake_ups(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("voluntary_ctxt_switches:"):
                return int(line.split()[1])
    return -1


def log():
    path = os.path.join(folder, "Zarn.Log")
    return open(path, "rb").read() if os.path.exists(path) else b""


def wait_until(predicate, timeout):
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.02)
    return True


def asleep_for(pid, seconds):
    """The node's wake-ups while the wall clock turns over `seconds` whole seconds; each turn would
    have woken a node that keeps its clock for nobody."""
    before = wake_ups(pid)
    start = int(time.time())
    wait_until(lambda: int(time.time()) >= start + seconds + 1, seconds + 3)
    return wake_ups(pid) - before


def status_time(frame):
    """The time on the status line of a screen frame, as seconds since the epoch."""
    row = frame[3 + 24 * 160:3 + 25 * 160:2]
    m = STAMP.search(row)
    return time.mktime(time.strptime(m.group(0).decode(), "%a, %b %d, %Y %I:%M:%S %p")) if m else None


listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(1)
caller = socket.create_connection(listener.getsockname())
board_side, _ = listener.accept()
listener.close()
environment = dict(os.environ, ZARN_COM1="fd:%d" % board_side.fileno(), ZARN_CONSOLE=console)
out = open(os.path.join(folder, "screen.out"), "wb")
err = open(os.path.join(folder, "stderr.out"), "wb")
proc = subprocess.Popen([ZARN, "/p1", "/nuDana_Lee", "/j", "Hello."] + FAST, cwd=folder, env=environment,
                        pass_fds=[board_side.fileno()], stdin=subprocess.DEVNULL, stdout=out, stderr=err)
board_side.close()
try:
    if not wait_until(lambda: b"Zarn: Hello." in log() and os.path.exists(console), 15):
        faults.append("the first sentence was never said: %r" % log())
    time.sleep(0.3)  # the last of the typing's output goes out
    woke = asleep_for(proc.pid, 2)
    if woke > 1:
        faults.append("with nobody watching the node woke %d times in two seconds" % woke)

    watcher = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
    watcher.connect(console)
    watcher.settimeout(5)
    frames = []
    deadline = time.monotonic() + 4
    while time.monotonic() < deadline and len({status_time(f) for f in frames}) < 3:
        message = watcher.recv(8192)
        if message[:1] == b"S":
            frames.append(message)
            if len(frames) == 1:
                first_seen = time.time()
    if not frames:
        faults.append("the watcher was sent no screen")
    else:
        shown = status_time(frames[0])
        if shown is None or abs(shown - int(first_seen)) > 1:
            faults.append("the watcher who attached was shown the time %r at %r" % (shown, first_seen))
        times = sorted({status_time(f) for f in frames})
        if len(times) < 3 or times[-1] - times[0] != len(times) - 1:
            faults.append("the watcher's clock does not go on second by second: %r" % times)
    watcher.close()
    time.sleep(0.3)  # the node takes the watcher's leaving
    woke = asleep_for(proc.pid, 2)
    if woke > 1:
        faults.append("after the watcher left the node woke %d times in two seconds" % woke)

    caller.sendall(b"bye\r\r")
    rc = proc.wait(timeout=20)
    if rc != 0:
        faults.append("exit code %r" % rc)
finally:
    if proc.poll() is None:
        proc.kill()
    caller.close()
    out.close()
    err.close()
if SANITIZER.search(open(os.path.join(folder, "stderr.out"), "rb").read()):
    faults.append("sanitizer report")

if faults:
    print("FAIL " + "\nFAIL ".join(faults))
    sys.exit(1)
print("idle node: ok")
