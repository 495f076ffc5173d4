"""A caller over a loopback socket in each of the three terminal types: what the caller's
terminal shows (rendered by pyte) and the bytes on the wire."""
import re
import sys
import tempfile
import threading

import os

from zarnwire import FAST, SANITIZER, Caller, parse_log, render, scratch_dir

LANGUAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "echo_replies.lng")

HIGHLIGHT = "Welcome to the Quiet Harbour"
JAM = "Hello there, what is on your mind?"
LONG = ("I feel tired of my long and boring job at the office because every single day looks "
        "exactly like the one before it and nobody there listens to me")
USER = b"Dana Lee"
faults = []


def fault(case, text):
    faults.append("%s: %s" % (case, text))


def converse(folder, mode, graphics):
    args = ["/g%d" % graphics, "/cs12", "/cu10", "/cm13", "/h", HIGHLIGHT, "/j", JAM, "/nuDana_Lee", "/f", LANGUAGE] + FAST
    c = Caller(folder, args, mode=mode)
    if not c.wait(lambda c: b"Zarn: " in c.log(), 15):
        fault(folder, "the first sentence was never said")
    c.send(LONG.encode() + b"\r\r")
    if not c.wait(lambda c: c.log().count(b"Zarn: ") >= 2, 20):
        fault(folder, "no reply to the long line")
    c.send(b"bye\r\n\r\n")
    rc = c.finish(20)
    if rc != 0:
        fault(folder, "exit code %r" % rc)
    if SANITIZER.search(c.stderr_text()):
        fault(folder, "sanitizer report: %r" % c.stderr_text()[:300])
    entries, rest = parse_log(c.log(), USER)
    said = [e[1].decode("latin-1") for e in entries if e[0] == "Zarn"]
    if rest or len(said) < 3:
        fault(folder, "log: %r" % c.log()[-300:])
        said += ["", "", ""]
    return c, said


def region(lines, first, stop_at_blank=True):
    """The rows from the one that starts with first up to the next empty row."""
    for y, line in enumerate(lines):
        if line.startswith(first):
            rows = []
            for line2 in lines[y:]:
                if not line2:
                    break
                rows.append(line2)
            return y, rows
    return None, []


def check_wrapped(case, rows, what):
    for i, row in enumerate(rows):
        if len(row) > 79:
            fault(case, "%s: a row of %d characters: %r" % (what, len(row), row))
        if i + 1 < len(rows):
            word = rows[i + 1].split(" ")[0]
            if len(row) + 1 + len(word) < 79 and len(word) < 39:
                fault(case, "%s: %r would have fitted behind %r" % (what, word, row))


def loose_equal(shown, meant):
    """The sysop's typing may leave a wrong letter in or the shift key wrong: the meant text must
    be a subsequence of what is shown, case aside, with few extra letters."""
    shown, meant = shown.lower(), meant.lower()
    i = 0
    for ch in shown:
        if i < len(meant) and ch == meant[i]:
            i += 1
    return i == len(meant) and len(shown) - len(meant) <= max(3, len(meant) // 10)


def colours(screen, y0, rows):
    found = set()
    for y in range(y0, y0 + len(rows)):
        for x in range(80):
            cell = screen.buffer[y][x]
            if cell.data != " ":
                found.add((cell.fg, cell.bold))
    return found


def check_screen(case, text, said, expect_colours):
    screen = render(text)
    lines = [l.rstrip() for l in screen.display]
    y_h, rows_h = region(lines, HIGHLIGHT)
    rows_h = rows_h[:1]
    y_e, rows_e = region(lines, LONG[:20])
    if y_h is None or y_e is None:
        fault(case, "highlight text or echo not on the screen: %r" % lines[:20])
        return
    # The first sentence stands between the highlight text and the echo.
    rows_j = [l for l in lines[y_h + 1:y_e] if l]
    y_j = next((y for y in range(y_h + 1, y_e) if lines[y]), None)
    y_r = next((y for y in range(y_e + len(rows_e), len(lines)) if lines[y]), None)
    y_r, rows_r = region(lines, lines[y_r]) if y_r is not None else (None, [])
    if " ".join(rows_e) != LONG:
        fault(case, "echo shown as %r" % rows_e)
    check_wrapped(case, rows_e, "echo")
    if not loose_equal(" ".join(rows_j), said[0]):
        fault(case, "first sentence shown as %r, meant %r" % (rows_j, said[0]))
    if not loose_equal(" ".join(rows_r), said[1]):
        fault(case, "reply shown as %r, meant %r" % (rows_r, said[1]))
    if len(said[1]) <= 79:
        fault(case, "the reply %r is too short to show the wrap" % said[1])
    check_wrapped(case, rows_r, "reply")
    if len(sys.argv) > 2:
        print(case, rows_e, rows_r, sep="\n")
    for name, y, rows in (("highlight", y_h, rows_h), ("first sentence", y_j, rows_j),
                          ("echo", y_e, rows_e), ("reply", y_r, rows_r)):
        got = colours(screen, y, rows)
        if got != {expect_colours[name]}:
            fault(case, "%s in colours %r, not %r" % (name, got, expect_colours[name]))


def ansi(base):
    c, said = converse(scratch_dir(base, "ansi"), "tcp", 1)
    text = c.text()
    if not c.received().startswith(b"\xff\xfb\x01"):
        fault("ansi", "no telnet negotiation before the text: %r" % c.received()[:20])
    check_screen("ansi", text, said, {"highlight": ("magenta", True), "first sentence": ("red", True),
                                      "echo": ("green", True), "reply": ("red", True)})
    codes = set(re.findall(rb"\x1b\[[0-9;]*m", text))
    if codes != {b"\x1b[0;35;1m", b"\x1b[0;31;1m", b"\x1b[0;32;1m"}:
        fault("ansi", "colour codes sent: %r" % codes)
    # A code is sent only when the colour changes.
    seq = re.findall(rb"\x1b\[[0-9;]*m", text)
    if any(a == b for a, b in zip(seq, seq[1:])):
        fault("ansi", "the same colour code sent twice in a row: %r" % seq)


def tty(base):
    c, said = converse(scratch_dir(base, "tty"), "fd", 0)
    text = c.text()
    if b"\x1b" in text or b"\x16" in text:
        fault("tty", "a code reached a plain terminal: %r" % text[text.find(b"\x1b") - 10:][:40])
    plain = ("default", False)
    check_screen("tty", text, said, {"highlight": plain, "first sentence": plain, "echo": plain, "reply": plain})


def avatar(base):
    c, said = converse(scratch_dir(base, "avatar"), "fd", 2)
    text = c.text()
    if b"\x1b" in text:
        fault("avatar", "an ANSI escape on an AVATAR line")
    codes = re.findall(rb"\x16(.)(.)", text, re.S)
    if {(a, b) for a, b in codes} != {(b"\x01", b"\x0d"), (b"\x01", b"\x0c"), (b"\x01", b"\x0a")}:
        fault("avatar", "AVATAR codes sent: %r" % codes)
    # Each part of the conversation comes after its own code.
    order = [m.start() for m in (re.search(p, text) for p in
             (rb"\x16\x01\x0d" + HIGHLIGHT.encode(), rb"\x16\x01\x0c", rb"\x16\x01\x0a" + LONG[:10].encode()))]
    if None in order or order != sorted(order):
        fault("avatar", "codes not in front of their texts: %r" % text[:200])
    # Without its codes the line reads like a plain one.
    plain = re.sub(rb"\x16\x01.", b"", text, flags=re.S)
    check_screen("avatar", plain, said, {"highlight": ("default", False), "first sentence": ("default", False),
                                         "echo": ("default", False), "reply": ("default", False)})


def main():
    base = sys.argv[1] if len(sys.argv) > 1 else tempfile.mkdtemp(prefix="zarn-screen-")
    threads = [threading.Thread(target=f, args=(base,)) for f in (ansi, tty, avatar)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for f in faults:
        print("FAIL", f)
    if faults:
        sys.exit(1)
    print("remote screens: ok")


main()
