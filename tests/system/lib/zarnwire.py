"""Helpers for the system tests that play the caller: start the program behind a loopback
socket, collect what reaches the caller, render it on a terminal emulator, read the log."""
import os
import re
import socket
import subprocess
import sys
import threading
import time

import pyte

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools"))
from telnet_view import IAC, SB, SE, strip_telnet  # noqa: E402

ZARN = os.environ.get("ZARN", "")
SOURCE = os.environ.get("ZARN_SOURCE_DIR", "")
FAST = ["/ss0", "/sm0", "/sx0"]
SANITIZER = re.compile(rb"AddressSanitizer|UndefinedBehaviorSanitizer|LeakSanitizer|runtime error:")


def render(text_bytes, columns=80, rows=200):
    """Feeds the caller's bytes to pyte; returns the screen."""
    screen = pyte.Screen(columns, rows)
    stream = pyte.Stream(screen)
    stream.feed(text_bytes.decode("latin-1"))
    return screen


def screen_lines(screen):
    return [line.rstrip() for line in screen.display]


def cells_of(screen, text):
    """The cells under the first place where the screen shows text on one row."""
    for y, line in enumerate(screen.display):
        x = line.find(text)
        if x >= 0:
            return [screen.buffer[y][x + i] for i in range(len(text))]
    return None


def scratch_dir(base, name):
    path = os.path.join(base, name)
    os.makedirs(path, exist_ok=True)
    lng = os.path.join(path, "Zarn.Lng")
    if not os.path.exists(lng):
        with open(os.path.join(SOURCE, "Zarn.Lng"), "rb") as src, open(lng, "wb") as dst:
            dst.write(src.read())
    return path


class Caller:
    """One caller on a loopback TCP connection. mode "fd": the test plays the board and hands the
    accepted socket to the program as a descriptor; mode "tcp": the program listens itself."""

    def __init__(self, folder, args, mode="fd", raw=False, stdin=None, env=None, prefix=None):
        """prefix: a command that runs the program given behind it (a limit, a namespace)."""
        self.folder = folder
        self.wire = bytearray()
        self.lock = threading.Lock()
        self.closed_by_program = False
        self.hung_up = False
        self.exit_time = None
        environment = dict(os.environ)
        environment.update(env or {})
        suffix = ",raw" if raw else ""
        self.stdout = open(os.path.join(folder, "screen.out"), "wb")
        self.stderr = open(os.path.join(folder, "stderr.out"), "wb")
        if mode == "fd":
            listener = socket.socket()
            listener.bind(("127.0.0.1", 0))
            listener.listen(1)
            self.sock = socket.create_connection(listener.getsockname())
            board_side, _ = listener.accept()
            listener.close()
            environment["ZARN_COM1"] = "fd:%d%s" % (board_side.fileno(), suffix)
            self.proc = subprocess.Popen(list(prefix or []) + [ZARN, "/p1"] + list(args), cwd=folder,
                                         env=environment, pass_fds=[board_side.fileno()],
                                         stdin=stdin or subprocess.DEVNULL, stdout=self.stdout,
                                         stderr=self.stderr)
            board_side.close()
        else:
            port = free_port()
            environment["ZARN_COM1"] = "tcp:127.0.0.1:%d%s" % (port, suffix)
            self.proc = subprocess.Popen([ZARN, "/p1"] + list(args), cwd=folder, env=environment,
                                         stdin=stdin or subprocess.DEVNULL, stdout=self.stdout, stderr=self.stderr)
            self.sock = connect_with_retry(port, 10)
        self.started = time.monotonic()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        while True:
            try:
                data = self.sock.recv(65536)
            except OSError:
                return
            if not data:
                self.closed_by_program = True
                return
            with self.lock:
                self.wire += data

    def received(self):
        with self.lock:
            return bytes(self.wire)

    def text(self):
        return strip_telnet(self.received())

    def wait(self, predicate, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if predicate(self):
                return True
            if self.proc.poll() is not None and not self.reader.is_alive():
                return predicate(self)
            time.sleep(0.005)
        return predicate(self)

    def wait_text(self, needle, timeout, start=0):
        return self.wait(lambda c: needle in c.text()[start:], timeout)

    def send(self, data, pace=0.0):
        if pace <= 0:
            self.sock.sendall(data)
            return
        for i in range(len(data)):
            self.sock.sendall(data[i:i + 1])
            time.sleep(pace)

    def hangup(self):
        self.hung_up = True
        self.hangup_time = time.monotonic()
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()

    def finish(self, timeout):
        """Waits for the program to end; returns its exit code, or None after killing a hang."""
        try:
            rc = self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            rc = None
        self.exit_time = time.monotonic()
        if not self.hung_up:
            try:
                self.sock.close()
            except OSError:
                pass
        self.reader.join(2)
        self.stdout.close()
        self.stderr.close()
        return rc

    def stderr_text(self):
        with open(os.path.join(self.folder, "stderr.out"), "rb") as f:
            return f.read()

    def log(self, name="Zarn.Log"):
        path = os.path.join(self.folder, name)
        if not os.path.exists(path):
            return b""
        with open(path, "rb") as f:
            return f.read()


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def connect_with_retry(port, timeout):
    deadline = time.monotonic() + timeout
    while True:
        try:
            return socket.create_connection(("127.0.0.1", port), timeout=2)
        except OSError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.02)


STAMP = rb"(Sun|Mon|Tue|Wed|Thu|Fri|Sat), (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) " \
        rb"[1-9][0-9]?, [0-9]{4} (1[0-2]|[1-9]):[0-5][0-9]:[0-5][0-9] [ap]m"
OPENED = re.compile(rb"\r\n\*\*\* Log opened: " + STAMP + rb"\r\n\r\n")
CLOSED = re.compile(rb"\r\n\*\*\* Log closed: " + STAMP + rb"\r\n\r\n")
SPOKEN = re.compile(rb"([^\r\n]+): ([^\r\n]*)\r\n\r\n")
DROPPED = b"*** CARRIER DROPPED\r\n\r\n"


def log_of(folder):
    """The Zarn.Log in folder as it stands, or nothing when there is none yet."""
    try:
        with open(os.path.join(folder, "Zarn.Log"), "rb") as f:
            return f.read()
    except OSError:
        return b""


def parse_log(log, user):
    """Splits one run's log into its entries; returns (entries, rest) where rest is whatever does
    not parse. Entries: ("opened",), ("closed",), ("dropped",), ("Zarn", line), ("user", line)."""
    entries = []
    i = 0
    while i < len(log):
        for kind, pattern in (("opened", OPENED), ("closed", CLOSED)):
            m = pattern.match(log, i)
            if m:
                entries.append((kind,))
                i = m.end()
                break
        else:
            if log.startswith(DROPPED, i):
                entries.append(("dropped",))
                i += len(DROPPED)
                continue
            m = SPOKEN.match(log, i)
            if not m:
                return entries, log[i:]
            who = m.group(1)
            if who == b"Zarn":
                entries.append(("Zarn", m.group(2)))
            elif who == user:
                entries.append(("user", m.group(2)))
            else:
                return entries, log[i:]
            i = m.end()
    return entries, b""


def check_dropped_run(rc, stderr, log, user, lines_sent):
    """What every run ended by a lost carrier must show. Returns a list of faults."""
    faults = []
    if rc != 1:
        faults.append("exit code %r" % rc)
    if SANITIZER.search(stderr):
        faults.append("sanitizer: " + stderr.decode("latin-1")[:400])
    entries, rest = parse_log(log, user)
    if rest:
        faults.append("unparsed log tail %r" % rest[:120])
    if not entries or entries[0] != ("opened",):
        faults.append("log does not begin with its opening stamp")
    if entries[-2:] != [("dropped",), ("closed",)]:
        faults.append("log does not end with the carrier notice and the closing stamp: %r" % entries[-3:])
    if sum(1 for e in entries if e[0] in ("opened", "closed", "dropped")) != 3:
        faults.append("stamps or notices repeated: %r" % entries)
    said = [e[1] for e in entries if e[0] == "user"]
    if said != [l for l in lines_sent[:len(said)]]:
        faults.append("caller's lines in the log %r are not the lines sent %r" % (said, lines_sent))
    return faults
