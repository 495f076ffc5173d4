"""A caller on a serial line: a pty pair from socat, one end given to the program as its port,
the other driven here. Hanging up the far end is a lost carrier."""
import os
import select
import signal
import subprocess
import sys
import time

from zarnwire import FAST, SANITIZER, ZARN, check_dropped_run, parse_log, render, scratch_dir

folder = scratch_dir(sys.argv[1], "serial")
zarn_end, caller_end = os.path.join(folder, "zarn-end"), os.path.join(folder, "caller-end")
socat = subprocess.Popen(["socat", "pty,raw,echo=0,link=" + zarn_end, "pty,raw,echo=0,link=" + caller_end],
                         stderr=subprocess.DEVNULL)
faults = []
try:
    deadline = time.monotonic() + 10
    while not (os.path.exists(zarn_end) and os.path.exists(caller_end)):
        if time.monotonic() > deadline:
            sys.exit("FAIL socat made no pty pair")
        time.sleep(0.02)
    device = os.path.realpath(zarn_end)
    if not device.startswith("/dev/pts/"):
        sys.exit("FAIL not a pty: " + device)
    line = os.open(caller_end, os.O_RDWR | os.O_NOCTTY)
    env = dict(os.environ, ZARN_COM1=device)
    out, err = open(os.path.join(folder, "screen.out"), "wb"), open(os.path.join(folder, "stderr.out"), "wb")
    zarn = subprocess.Popen([ZARN, "/p1", "/b19200", "/nuDana_Lee", "/j", "Hello, caller."] + FAST,
                            cwd=folder, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=err)
    wire = bytearray()

    def read_until(predicate, timeout):
        deadline = time.monotonic() + timeout
        while not predicate() and time.monotonic() < deadline:
            ready, _, _ = select.select([line], [], [], 0.05)
            if ready:
                try:
                    wire.extend(os.read(line, 4096))
                except OSError:
                    return predicate()
        return predicate()

    def log():
        path = os.path.join(folder, "Zarn.Log")
        return open(path, "rb").read() if os.path.exists(path) else b""

    if not read_until(lambda: wire.count(b"\r\n\r\n") >= 1, 15):
        faults.append("the first sentence did not arrive: %r" % bytes(wire))
    os.write(line, b"I feel sad about my job\r\r")
    if not read_until(lambda: log().count(b"Zarn: ") >= 2, 20):
        faults.append("no reply over the line: %r" % bytes(wire))
    lines = [l.rstrip() for l in render(bytes(wire)).display]
    if "I feel sad about my job" not in lines:
        faults.append("the echo did not come back: %r" % lines[:8])
    # The modem hangs up: the far side of the line goes away.
    hung_up = time.monotonic()
    socat.send_signal(signal.SIGTERM)
    socat.wait(5)
    try:
        rc = zarn.wait(10)
    except subprocess.TimeoutExpired:
        zarn.kill()
        rc = None
    took = time.monotonic() - hung_up
    if took > 2:
        faults.append("%.1f s from the hang-up to the end" % took)
    faults += check_dropped_run(rc, open(os.path.join(folder, "stderr.out"), "rb").read(), log(), b"Dana Lee",
                                [b"I feel sad about my job"])
    if b"*** CARRIER DROPPED" not in open(os.path.join(folder, "screen.out"), "rb").read():
        faults.append("the sysop was not told of the lost carrier")
finally:
    if socat.poll() is None:
        socat.kill()
for f in faults:
    print("FAIL serial:", f)
sys.exit(1 if faults else 0)
