#!/usr/bin/env bash
# A caller reaches the door over a loopback telnet connection and holds a short conversation with
# the shipped language file at the fastest typing speeds.
. "$(dirname "$0")/lib/common.sh"
: "${ZARN:?}" "${ZARN_SOURCE_DIR:?}"
command -v python3 >/dev/null || fail "python3 is missing"

cp "$ZARN_SOURCE_DIR/Zarn.Lng" "$scratch/"
cd "$scratch" || fail "no scratch folder"

ZARN="$ZARN" timeout 60 python3 - <<'PY' || fail "conversation over telnet"
import os, re, socket, subprocess, sys, time

def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]

def fail(why, wire=b""):
    print("FAIL:", why, file=sys.stderr)
    if wire: print(repr(wire), file=sys.stderr)
    sys.exit(1)

port = free_port()
env = dict(os.environ, ZARN_COM1=f"tcp:127.0.0.1:{port}")
door = subprocess.Popen([os.environ["ZARN"], "/p1", "/ss0", "/sm0", "/sx0", "/nuDana_Reed"], env=env,
                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)

deadline = time.time() + 10
while True:
    try:
        link = socket.create_connection(("127.0.0.1", port), timeout=1)
        break
    except OSError:
        if time.time() > deadline or door.poll() is not None: fail("the door never answered")
        time.sleep(0.05)

wire = b""
def read_until(pattern, seconds):
    """Reads the caller's side (telnet commands removed) until pattern matches after the start."""
    global wire
    end = time.time() + seconds
    link.settimeout(0.1)
    while time.time() < end:
        m = re.search(pattern, strip(wire), re.S)
        if m: return m
        try:
            data = link.recv(4096)
            if not data: break
            wire += data
        except socket.timeout:
            pass
    return re.search(pattern, strip(wire), re.S)

def strip(data):
    # IAC WILL/WONT/DO/DONT option, and IAC IAC for a data byte 255.
    return re.sub(rb"\xff[\xfb-\xfe].", b"", data, flags=re.S).replace(b"\xff\xff", b"\xff")

SYSOP = b"\x1b[0;33;1m"   # yellow, bright: the sysop colour 14 on an ANSI terminal
USER = b"\x1b[0;36m"      # cyan: the user colour 3

link.sendall(b"I feel sad about my job\r\r")
m = read_until(re.escape(USER + b"I feel sad about my job\r\n\r\n" + SYSOP) + rb"(.+?)\r\n\r\n", 10)
if not m: fail("no echo in the user colour and reply in the sysop colour", wire)
reply = m.group(1)
if len(reply) < 5: fail("reply too short", wire)

link.sendall(b"Ok, bye.\r\r")
if not read_until(re.escape(USER + b"Ok, bye.\r\n\r\n" + SYSOP) + rb".+\r\n\r\n$", 10):
    fail("no farewell", wire)
raw = wire
if not raw.startswith(b"\xff"): fail("the door did not negotiate telnet options first", raw)

try:
    code = door.wait(10)
except subprocess.TimeoutExpired:
    door.kill(); fail("the door did not end after the farewell")
out = door.stdout.read().decode("latin-1")
if code != 0: fail(f"exit code {code}: {out}")
if "*** ZARN: Done." not in out: fail("no closing notice: " + out)
# After the end the caller gets nothing more.
link.settimeout(1)
try:
    rest = link.recv(100)
except socket.timeout:
    rest = b"timeout"
if rest: fail("bytes after the farewell, or the line left open", rest)

log = open("Zarn.Log", "rb").read().decode("latin-1")
want = ["Dana Reed: I feel sad about my job\r\n\r\n", "Zarn: ",
        "Dana Reed: Ok, bye.\r\n\r\n",
        "Zarn: It was good talking with you, Dana. Take care of yourself, and call again soon.\r\n\r\n",
        "*** Log closed: "]
at = 0
for piece in want:
    i = log.find(piece, at)
    if i < 0: fail(f"log lacks {piece!r} after position {at}:\n{log}")
    at = i + len(piece)
print("telnet conversation: ok")
PY
