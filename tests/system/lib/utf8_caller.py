"""A caller on a UTF-8 terminal over telnet (ZARN_CHARSET=utf-8), seen through a terminal emulator:
accented letters typed by the caller come back whole in the echo and in the reply, the sysop's box
and block characters arrive as their UTF-8 forms, a broken sequence is one '?' and never holds the
line up. The log and the sysop's screen stay in the code page."""
import os
import re
import sys

import pyte

from zarnwire import FAST, SANITIZER, Caller, parse_log, scratch_dir

LANGUAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "echo_replies.lng")
BOXES = b"\xC9\xCD\xCD\xBB Welcome \xB0\xB1\xB2\xDB"  # in the code page, as the sysop typed it
faults = []


def screen_of(text):
    screen = pyte.Screen(80, 60)
    pyte.Stream(screen).feed(text)
    return [line.rstrip() for line in screen.display]


folder = scratch_dir(sys.argv[1], "utf8")
c = Caller(folder, [b"/h", BOXES, "/nuDana_Lee", "/f", LANGUAGE, "/j", "Hello."] + FAST, mode="tcp",
           env={"ZARN_CHARSET": "utf-8"})
if not c.wait(lambda c: b"Zarn: " in c.log(), 15):
    faults.append("the first sentence was never said")
c.send("I feel caf\u00e9 at night\r\r".encode())
if not c.wait(lambda c: c.log().count(b"Zarn: ") >= 2, 20):
    faults.append("no reply")
# Half a character, and nothing after it: the caller's terminal must still see it answered.
before = len(c.text())
c.send(b"so na\xC3ve \xE2\x95")
if not c.wait(lambda c: b"?" in c.text()[before:], 5):
    faults.append("an unfinished character held the line up: %r" % c.text()[before:])
c.send(b"\r\r")
if not c.wait(lambda c: c.log().count(b"Zarn: ") >= 3, 20):
    faults.append("no reply to the broken line")
c.send(b"bye\r\r")
rc = c.finish(20)
if rc != 0:
    faults.append("exit code %r" % rc)

wire = c.text()
try:
    shown = wire.decode("utf-8")
except UnicodeDecodeError as e:
    faults.append("the caller was sent bytes that are not UTF-8: %s" % e)
    shown = wire.decode("utf-8", "replace")
lines = screen_of(shown)
if "\u2554\u2550\u2550\u2557 Welcome \u2591\u2592\u2593\u2588" not in lines:
    faults.append("the box and block characters: %r" % lines[:4])
if "I feel caf\u00e9 at night" not in lines:
    faults.append("the echo of the accented letters: %r" % lines[:8])
# The reply gives the caller's words back (upper-cased letters of the code page stay so), with
# whatever typing slips it was left with.
if not any(re.search("[\u00e9\u00c9].*[?]$", l) for l in lines if l != "I feel caf\u00e9 at night"):
    faults.append("the reply with the caller's words: %r" % lines[:10])
if "so na?ve ?" not in lines:
    faults.append("a broken or unfinished character is not one '?' each: %r" % lines)

entries, rest = parse_log(c.log(), b"Dana Lee")
if ("user", b"I feel caf\x82 at night") not in entries or ("user", b"so na?ve ?") not in entries or rest:
    faults.append("the log is not in the code page: %r" % c.log()[-400:])
screen_out = open(os.path.join(folder, "screen.out"), "rb").read()
if "I feel caf\u00e9 at night".encode() not in screen_out:
    faults.append("the sysop's screen: %r" % screen_out[-400:])
if SANITIZER.search(c.stderr_text()):
    faults.append("sanitizer: %r" % c.stderr_text()[:300])

if faults:
    print("FAIL " + "\nFAIL ".join(faults))
    sys.exit(1)
print("UTF-8 caller: ok")
