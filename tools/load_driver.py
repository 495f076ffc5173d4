#!/usr/bin/env python3
"""Many nodes at once: starts copies of the program, each waiting on its own loopback port for one
caller, holds a short conversation with each, measures the processor time the copies take while
every caller is silent, and checks the logs. Loopback only; every wait has a deadline.

load_driver.py ZARN LANGUAGE_FILE WORK_DIR [--nodes 100] [--sharing 10] [--silence 10]
Exit status 0 when every check holds; the figures are printed either way. A silent node has
nothing to show and sleeps: all the idle copies together must stay under 0.2 % of one core per
thousand of them.
"""
import argparse
import asyncio
import os
import re
import resource
import socket
import sys
import time

from telnet_view import IAC, strip_telnet

TICKS = os.sysconf("SC_CLK_TCK")
UNABLE = '*** Unable to open log file - open on other node?"'


def free_ports(count):
    """Ports below the range the kernel hands out to the callers' own sockets, free right now."""
    low = int(open("/proc/sys/net/ipv4/ip_local_port_range").read().split()[0])
    start = 20000 if low > 25000 else 10000
    ports = []
    p = start + (os.getpid() * 37) % 2000
    while len(ports) < count and p < low:
        with socket.socket() as s:
            try:
                s.bind(("127.0.0.1", p))
                ports.append(p)
            except OSError:
                pass
        p += 1
    if len(ports) < count:
        raise SystemExit("not enough free loopback ports")
    return ports


def cpu_seconds(pid):
    """(utime + stime from /proc/PID/stat, the scheduler's own run time from schedstat), in s.
    The first is sampled at the timer tick, so many short wake-ups can be charged too much or
    too little; the second is counted to the nanosecond."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        ticks = (int(fields[11]) + int(fields[12])) / TICKS
        with open(f"/proc/{pid}/schedstat") as f:
            run_ns = int(f.read().split()[0])
        return ticks, run_ns / 1e9
    except (OSError, IndexError, ValueError):
        return None


class Node:
    def __init__(self, index, name, log_path, work, port):
        self.index = index
        self.name = name  # the caller's name, as the log shows it
        self.log_path = log_path
        self.screen_path = os.path.join(work, f"screen{index}.txt")
        self.port = port
        self.proc = None
        self.reader = None
        self.writer = None
        self.seen = b""
        self.failure = None
        self.exit_code = None


async def start(node, zarn, language):
    env = dict(os.environ, ZARN_COM1=f"tcp:127.0.0.1:{node.port}")
    arg_name = "/nu" + node.name.replace(" ", "_")
    screen = open(node.screen_path, "wb")
    node.proc = await asyncio.create_subprocess_exec(
        zarn, "/p1", "/ss0", "/sm0", "/sx0", arg_name, "/f" + language, "/l" + node.log_path,
        stdin=asyncio.subprocess.DEVNULL, stdout=screen, stderr=asyncio.subprocess.STDOUT, env=env)
    screen.close()


async def connect(node, deadline):
    while time.monotonic() < deadline:
        if node.proc.returncode is not None:
            raise ConnectionError(f"node {node.index}: ended with {node.proc.returncode} before a caller came")
        try:
            node.reader, node.writer = await asyncio.open_connection("127.0.0.1", node.port)
            return
        except OSError:
            await asyncio.sleep(0.05)
    raise TimeoutError(f"node {node.index}: no listener on port {node.port}")


async def read_until(node, pattern, deadline):
    """Reads until the caller's view since the last mark matches pattern."""
    while True:
        view = strip_telnet(node.seen)
        m = re.search(pattern, view, re.S)
        if m:
            return m
        left = deadline - time.monotonic()
        if left <= 0:
            raise TimeoutError(f"node {node.index}: waiting for {pattern!r}, saw {view[-200:]!r}")
        chunk = await asyncio.wait_for(node.reader.read(4096), left)
        if not chunk:
            raise ConnectionError(f"node {node.index}: closed while waiting for {pattern!r}")
        node.seen += chunk


async def first_line(node, deadline):
    node.writer.write(b"I feel lost\r\n\r\n")
    await node.writer.drain()
    # The echo, then the reply, which ends in two line ends of its own.
    await read_until(node, rb"I feel lost\r\n\r\n.+?\S.*?\r\n\r\n", deadline)


async def farewell(node, deadline):
    node.seen = b""
    node.writer.write(b"bye\r\n\r\n")
    await node.writer.drain()
    await read_until(node, rb"bye\r\n\r\n", deadline)
    # The farewell (typed with its slips, so it is read from the log), then the program ends
    # and closes the socket.
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            raise TimeoutError(f"node {node.index}: the socket stays open after the farewell")
        if not await asyncio.wait_for(node.reader.read(4096), left):
            break
    node.writer.close()
    node.exit_code = await asyncio.wait_for(node.proc.wait(), max(deadline - time.monotonic(), 0.1))


async def guarded(node, step, *args):
    if node.failure:
        return
    try:
        await step(node, *args)
    except Exception as e:  # a node's fault is reported with the others, not thrown
        node.failure = f"{type(e).__name__}: {e}"


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode("latin-1")
    except OSError:
        return ""


def conversation_in(log, name):
    """The problems of one caller's conversation in a log text; an empty list when it is whole."""
    wanted = [
        "\r\n*** Log opened: ",
        f"{name}: I feel lost\r\n\r\n",
        "Zarn: ",
        f"{name}: bye\r\n\r\n",
        "Zarn: It was good talking with you",
        "\r\n*** Log closed: ",
    ]
    problems = []
    at = 0
    for w in wanted:
        found = log.find(w, at)
        if found < 0:
            problems.append(f"missing {w.strip()!r}")
        else:
            at = found + len(w)
    if not problems and not log.endswith("\r\n\r\n"):
        problems.append("the closing stamp is not the end")
    return problems


async def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("zarn")
    ap.add_argument("language")
    ap.add_argument("work")
    ap.add_argument("--nodes", type=int, default=100)
    ap.add_argument("--sharing", type=int, default=10)
    ap.add_argument("--silence", type=float, default=10.0)
    ap.add_argument("--timeout", type=float, default=120.0)
    ap.add_argument("--idle-goal", type=float, default=0.2,
                    help="percent of one core that a thousand idle copies may take")
    a = ap.parse_args()
    # A socket for each copy, and the copies' own: more than the usual soft limit of descriptors.
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))

    shared_log = os.path.join(a.work, "shared.log")
    ports = free_ports(a.nodes + a.sharing)
    own = [Node(i, f"Caller {i}", os.path.join(a.work, f"node{i}.log"), a.work, ports[i])
           for i in range(a.nodes)]
    sharing = [Node(a.nodes + k, f"Sharer {k}", shared_log, a.work, ports[a.nodes + k])
               for k in range(a.sharing)]
    nodes = own + sharing
    began = time.monotonic()
    deadline = began + a.timeout

    for n in nodes:
        await start(n, a.zarn, a.language)
    try:
        await asyncio.gather(*(guarded(n, connect, deadline) for n in nodes))
        await asyncio.gather(*(guarded(n, first_line, deadline) for n in nodes))
        talked = time.monotonic() - began

        # Every caller is silent now; every copy waits for its next line.
        pids = [n.proc.pid for n in nodes if not n.failure]
        own_pids = [n.proc.pid for n in own if not n.failure]
        await asyncio.sleep(0.5)
        before = {p: cpu_seconds(p) for p in pids}
        t0 = time.monotonic()
        await asyncio.sleep(a.silence)
        after = {p: cpu_seconds(p) for p in pids}
        elapsed = time.monotonic() - t0
        gone = [p for p in pids if before[p] is None or after[p] is None]

        def share(ps, which):
            spent = sum(after[p][which] - before[p][which] for p in ps if p not in gone)
            return spent, 100.0 * spent / elapsed

        await asyncio.gather(*(guarded(n, farewell, deadline) for n in nodes))
    finally:
        for n in nodes:
            if n.proc and n.proc.returncode is None:
                n.proc.kill()
                await n.proc.wait()
    total = time.monotonic() - began

    faults = []
    for n in nodes:
        if n.failure:
            faults.append(n.failure)
        elif n.exit_code != 0:
            faults.append(f"node {n.index}: exit code {n.exit_code}")
    if gone:
        faults.append(f"{len(gone)} processes ended during the silence")

    incomplete = 0
    for n in own:
        problems = conversation_in(read(n.log_path), n.name)
        if problems:
            incomplete += 1
            faults.append(f"node {n.index} log: {', '.join(problems)}")

    shared = read(shared_log)
    logging = [n for n in sharing if n.name + ": " in shared]
    # The notice may be wrapped on the local screen, which is 80 columns wide.
    refused = [n for n in sharing if UNABLE + shared_log + '".' in read(n.screen_path).replace("\n", "")]
    if len(logging) != 1:
        faults.append(f"{len(logging)} of the sharing copies wrote to the shared log, not 1")
    else:
        problems = conversation_in(shared, logging[0].name)
        if problems:
            faults.append(f"shared log: {', '.join(problems)}")
        if shared.count("*** Log opened: ") != 1:
            faults.append("the shared log was opened more than once")
    if len(refused) != len(sharing) - 1 or any(n in refused for n in logging):
        faults.append(f"{len(refused)} sharing copies say the log is open on another node, "
                      f"not {len(sharing) - 1}")

    all_s, all_pct = share(pids, 0)
    own_s, own_pct = share(own_pids, 0)
    run_s, run_pct = share(pids, 1)
    print(f"nodes: {len(own)} with their own log, {len(sharing)} sharing one")
    print(f"conversations completed: {sum(1 for n in nodes if not n.failure and n.exit_code == 0)}"
          f" of {len(nodes)}; own logs complete: {len(own) - incomplete} of {len(own)}")
    print(f"shared log: {len(logging)} copy logging, {len(refused)} refused with the notice")
    print(f"first lines answered after {talked:.1f} s; whole run {total:.1f} s")
    print(f"processor time over {elapsed:.1f} s of silence, utime+stime: {own_s:.2f} s for the "
          f"{len(own_pids)} own-log copies ({own_pct:.2f} % of one core), {all_s:.2f} s for all "
          f"{len(pids)} ({all_pct:.2f} %)")
    print(f"  the scheduler's run time of all {len(pids)}: {run_s:.3f} s ({run_pct:.3f} % of one core)")
    per_thousand = run_pct * 1000.0 / max(len(pids), 1)
    print(f"  idle, per thousand copies: {per_thousand:.3f} % of one core (goal: under {a.idle_goal} %)")
    if per_thousand >= a.idle_goal:
        faults.append(f"idle processor time {per_thousand:.3f} % of one core per thousand copies, "
                      f"not under {a.idle_goal} %")
    for f in faults[:20]:
        print("FAULT:", f)
    if len(faults) > 20:
        print(f"... and {len(faults) - 20} more")
    print("load test:", "ok" if not faults else "FAILED")
    return 0 if not faults else 1


if __name__ == "__main__":
    sys.exit(asyncio.run(main()))
