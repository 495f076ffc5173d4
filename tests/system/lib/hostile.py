"""Hostile callers: floods and bytes no caller should send. The program must stay within its
limits, answer the next real line and end normally on the closing keyword.
Usage: hostile.py SCRATCH"""
import re
import sys
import threading
import time

from zarnwire import FAST, SANITIZER, Caller, parse_log, scratch_dir

USER = b"Dana Lee"
LINE = b"I feel calm now"
IAC, SB, SE = 255, 250, 240


def telnet_storm():
    out = bytearray()
    for cmd in range(240, 250):  # SE, NOP, DM, BRK, IP, AO, AYT, EC, EL, GA
        out += bytes([IAC, cmd])
    for verb in (251, 252, 253, 254):
        for opt in range(256):
            out += bytes([IAC, verb, opt])
    for opt in range(256):
        out += bytes([IAC, SB, opt]) + bytes(range(256)).replace(b"\xff", b"\xff\xff") + bytes([IAC, SE])
    # A subnegotiation far longer than any buffer, and one cut by a stray SE.
    out += bytes([IAC, SB, 24]) + b"x" * 100000 + bytes([IAC, SE])
    out += bytes([IAC, SE, IAC, SB, 31, 0, 80, 0, 25, IAC, SE])
    return bytes(out)


CASES = {
    # name: (bytes sent before the real line, raw link, longest line the log may hold)
    "megabyte": (b"abcdefghij" * 104858, False),
    "enters": (b"\r" * 20000 + b"\r\n" * 5000 + b"\r\x00" * 5000, False),
    "nul_ff_telnet": ((b"\x00\xff\xff" * 3000) + b"\r\r", False),
    "nul_ff_raw": ((b"\x00\xff" * 3000) + b"\r\r", True),
    "telnet": (telnet_storm(), False),
    "escapes": ((b"\x1b]0;owned\x07\x1b[2J\x1bc\x1b[?1049h\x1b]52;c;b3duZWQ=\x07\x1b[6n\x1bP+q544e\x1b\\"
                 b"\x9b2J\x1b[5m\x1b(0") * 50 + b"\r\r", False),
    "backspaces": (b"\x08" * 5000, False),
}
faults = []


def run(base, name):
    junk, raw = CASES[name]
    folder = scratch_dir(base, name)
    c = Caller(folder, ["/nuDana_Lee", "/j", "Hello."] + FAST, raw=raw)
    try:
        if not c.wait(lambda c: b"Zarn: " in c.log(), 20):
            raise RuntimeError("no first sentence")
        for i in range(0, len(junk), 65536):
            c.send(junk[i:i + 65536])
        # Two Enters end whatever the flood left unfinished; then a real line.
        c.send(b"\r\r" + LINE + b"\r\r")
        # The program may still be working through the flood: wait for the answer to the line.
        if not c.wait(lambda c: (USER + b": " + LINE + b"\r\n\r\nZarn: ") in c.log(), 250):
            raise RuntimeError("no answer to the line after the flood; log tail %r" % c.log()[-200:])
        c.send(b"bye\r\r")
        rc = c.finish(30)
        if rc != 0:
            faults.append("%s: exit code %r" % (name, rc))
    except RuntimeError as e:
        faults.append("%s: %s" % (name, e))
        rc = c.finish(5)
    if SANITIZER.search(c.stderr_text()):
        faults.append("%s: sanitizer report %r" % (name, c.stderr_text()[:500]))
    entries, rest = parse_log(c.log(), USER)
    if rest:
        faults.append("%s: log does not parse at %r" % (name, rest[:80]))
    for kind, *text in entries:
        # A control character is stored as two visible ones ("^[" for ESC); it was one key.
        keys = re.sub(rb"\^[@-_?]", b"k", text[0])
        if kind == "user" and len(keys) > 2046:
            faults.append("%s: a caller's line of %d keys in the log" % (name, len(keys)))
        if re.search(rb"[\x00-\x07\x0b\x0c\x0e-\x1f\x7f]", text[0]):
            faults.append("%s: a raw control character in the log: %r" % (name, text[0][:80]))
    print("%s: %d bytes, done in %.1f s" % (name, len(junk), time.monotonic() - c.started))


def main():
    base = sys.argv[1]
    names = sys.argv[2:] or list(CASES)
    threads = [threading.Thread(target=run, args=(base, n)) for n in names]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for f in faults:
        print("FAIL", f)
    sys.exit(1 if faults else 0)


main()
