"""The caller hangs up, or the program is signalled, at random moments of a conversation. Every
run must end as a lost carrier (exit code 1, the notice and the closing stamp at the end of an
otherwise intact log) within a bound; after SIGKILL the log keeps every entry written so far.
Usage: faults.py SCRATCH HANGUPS SIGNALS_EACH SEED"""
import os
import random
import signal
import sys
import time
from concurrent.futures import ThreadPoolExecutor

from zarnwire import SANITIZER, Caller, check_dropped_run, parse_log, scratch_dir

USER = b"Dana Lee"
SPEED = ["/ss6", "/sm8", "/sx4"]
HIGHLIGHT = "Welcome to the Quiet Harbour, where the sysop is always in and always glad to chat."[:80]
LINE = b"I feel sad about my job and my long days"
SYSOP_CODE = b"\x1b[0;33;1m"
MOMENTS = ["highlight", "listening", "after_enter", "typing"]
BOUND = 3.0  # seconds from the event to the end of the program


def prepare(c, moment, ending, rng):
    """Brings the conversation to the moment; returns the caller's lines sent with a full end."""
    if moment == "highlight":
        # A signal is aimed after the handlers exist: once the first bytes reach the caller.
        if ending != "hangup" and not c.wait(lambda c: len(c.text()) > 0, 15):
            raise RuntimeError("nothing reached the caller")
        time.sleep(rng.uniform(0, 0.08 if ending == "hangup" else 0.01))
        return []
    if not c.wait(lambda c: b"Zarn: " in c.log(), 15):
        raise RuntimeError("the first sentence was not said")
    if moment == "listening":
        n = rng.randrange(0, 20)
        c.send(LINE[:n], pace=0.01)
        time.sleep(rng.uniform(0, 0.2))
        return []
    if moment == "after_enter":
        c.send(LINE + b"\r")
        time.sleep(rng.uniform(0, 2.9))
        return [LINE]
    start = len(c.text())
    c.send(LINE + b"\r\r")
    if not c.wait(lambda c: SYSOP_CODE in c.text()[start:], 15):
        raise RuntimeError("the reply did not begin")
    time.sleep(rng.uniform(0, 0.5))
    return [LINE]


def one_run(job):
    base, index, moment, ending, seed = job
    rng = random.Random(seed)
    folder = scratch_dir(base, "run%03d" % index)
    args = ["/nuDana_Lee", "/j", "Hi, how are you?"] + SPEED
    if moment == "highlight":
        args += ["/h", HIGHLIGHT]
    c = Caller(folder, args)
    faults = []
    try:
        sent = prepare(c, moment, ending, rng)
    except RuntimeError as e:
        faults.append(str(e))
        sent = []
    log_before = c.log()
    event = time.monotonic()
    if ending == "hangup":
        c.hangup()
    else:
        c.proc.send_signal({"sighup": signal.SIGHUP, "sigterm": signal.SIGTERM, "sigkill": signal.SIGKILL}[ending])
    rc = c.finish(BOUND + 7)
    took = time.monotonic() - event
    if rc is None or took > BOUND:
        faults.append("no end within %.0f s (%.1f s)" % (BOUND, took))
    log = c.log()
    if ending == "sigkill":
        if rc != -signal.SIGKILL:
            faults.append("exit status %r" % rc)
        if not log.startswith(log_before):
            faults.append("the log lost what it held before the kill")
        entries, rest = parse_log(log, USER)
        if rest:
            faults.append("a torn entry: %r" % rest[:100])
        if moment == "typing" and ("user", LINE) not in entries:
            faults.append("the caller's line answered before the kill is not in the log")
        if SANITIZER.search(c.stderr_text()):
            faults.append("sanitizer report")
    else:
        # A line ended by a single Enter counts only once the three seconds are over.
        lines = sent if moment != "after_enter" else [l for l in sent if ("user", l) in parse_log(log, USER)[0]]
        faults += check_dropped_run(rc, c.stderr_text(), log, USER, lines)
    return index, moment, ending, faults, took


def main():
    base, hangups, signals_each, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    rng = random.Random(seed)
    jobs = []
    for i in range(hangups):
        jobs.append((MOMENTS[i % len(MOMENTS)], "hangup"))
    for ending in ("sighup", "sigterm", "sigkill"):
        for i in range(signals_each):
            jobs.append((MOMENTS[i % len(MOMENTS)], ending))
    jobs = [(base, i, m, e, rng.randrange(1 << 30)) for i, (m, e) in enumerate(jobs)]
    started = time.monotonic()
    bad = 0
    slowest = 0.0
    with ThreadPoolExecutor(max_workers=12) as pool:
        for index, moment, ending, faults, took in pool.map(one_run, jobs):
            slowest = max(slowest, took)
            if faults:
                bad += 1
                print("FAIL run %d (%s at %s): %s" % (index, ending, moment, "; ".join(faults)))
    print("%d runs in %.0f s, slowest end %.2f s after the event, %d failed"
          % (len(jobs), time.monotonic() - started, slowest, bad))
    sys.exit(1 if bad else 0)


main()
