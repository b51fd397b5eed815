#!/usr/bin/env python3
"""Process-level figures for quibo-mcp: spawn to initialize reply, sequential
ping round trips, pipelined ping throughput, and the ticket tools get_ticket
(pipelined, on a cached ticket), list_tickets over 1,000 tickets, and
get_ui_tree, find_elements and element_at on a ticket whose one snapshot has
50,001 nodes (a 7.6 MB ticket.json): the first call (read, decode, answer),
the median of the calls on the cached ticket after it, and the program's peak
resident memory after the first call (VmHWM in /proc).

Then how cost follows the number of tickets, as ratios taken in one run:
spawn to the initialize reply with 10,000 minimal ticket folders against an
empty folder, and get_ticket, list_tickets (limit 20) and get_device with
10,000 against 100. The two sides alternate, run by run and call by call, so
that a change in the machine's load falls on both; the folders are left to
settle first, as a user's folder does between captures (a listing of the
tickets folder is reused only once the folder has been still for a few
seconds). The same three calls are also timed in the first seconds after
start, on folders without the store's lock file (a folder written before the
store had one, or filled by a copy): both sides start together, and 1.5 s after
the initialize reply each call is sent 25 times, alternately, in each of five
rounds. "--scaling" runs this part alone.

Replies are read through buffered pipes, as an agent reads them; requests are
flushed one by one. Pin the run to quiet cores for steady figures, for
instance: taskset -c 7 bench/quibo_mcp_process.py

usage: bench/quibo_mcp_process.py [path/to/quibo-mcp] [--scaling]   (default: build/release/src/bridge/quibo-mcp)
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ARGUMENTS = [argument for argument in sys.argv[1:] if argument != "--scaling"]
SCALING_ONLY = "--scaling" in sys.argv[1:]
PROGRAM = ARGUMENTS[0] if ARGUMENTS else os.path.join(
    os.path.dirname(__file__), "..", "build", "release", "src", "bridge", "quibo-mcp")
HOME = tempfile.mkdtemp(prefix="quibo-bench-home-")
ENV = dict(os.environ, HOME=HOME)

INITIALIZE = json.dumps({"jsonrpc": "2.0", "id": 0, "method": "initialize", "params": {
    "protocolVersion": "2025-11-25", "capabilities": {}, "clientInfo": {"name": "bench", "version": "1"}}}) + "\n"


def start(env=ENV):
    # Buffered pipes: on an unbuffered one, readline fetches one byte per
    # system call, and a long reply then times this script, not the program.
    return subprocess.Popen([PROGRAM], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, env=env)


def send(p, data):
    p.stdin.write(data)
    p.stdin.flush()


def peak_resident_mb(p):
    """The program's peak resident set so far, from /proc, in MB."""
    with open("/proc/%d/status" % p.pid) as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024.0
    raise SystemExit("no VmHWM in /proc/%d/status" % p.pid)


def initialize_once(env):
    began = time.perf_counter()
    p = start(env)
    send(p, INITIALIZE.encode())
    p.stdout.readline()
    elapsed = (time.perf_counter() - began) * 1000
    p.stdin.close()
    p.wait()
    return elapsed


def spawn_to_initialize(runs=20):
    return statistics.median(initialize_once(ENV) for _ in range(runs))


def sequential_pings(count=2000):
    p = start()
    times = []
    for i in range(count):
        line = ('{"jsonrpc":"2.0","id":%d,"method":"ping"}\n' % i).encode()
        began = time.perf_counter()
        send(p, line)
        p.stdout.readline()
        times.append((time.perf_counter() - began) * 1e6)
    p.stdin.close()
    p.wait()
    times.sort()
    return times[len(times) // 2], times[int(len(times) * 0.99)]


def pipelined(lines, env=ENV):
    # A thread of its own feeds the requests and the replies are counted in
    # large reads, so the figure is the program's, not this script's. Input
    # stays open until every reply is in: at the end of its input the program
    # waits only a few seconds for the work still queued.
    count = len(lines)
    p = start(env)
    feeder = threading.Thread(target=send, args=(p, b"".join(lines)))
    feeder.start()
    first = p.stdout.read1(1 << 20)
    began = time.perf_counter()  # from the first reply: start-up is measured above
    received = first.count(b"\n")
    while received < count:
        chunk = p.stdout.read1(1 << 20)
        if not chunk:
            break
        received += chunk.count(b"\n")
    elapsed = time.perf_counter() - began
    feeder.join()
    p.stdin.close()
    p.wait()
    if received < count:
        raise SystemExit("only %d of %d replies" % (received, count))
    return received / elapsed


def pipelined_pings(count=200000):
    return pipelined([('{"jsonrpc":"2.0","id":%d,"method":"ping"}\n' % i).encode() for i in range(count)])


def tool_call(i, name, arguments):
    return (json.dumps({"jsonrpc": "2.0", "id": i, "method": "tools/call",
                        "params": {"name": name, "arguments": arguments}}) + "\n").encode()


def ticket_home(tickets):
    """A temporary home holding the given tickets: {id: extra ticket.json fields}."""
    home = tempfile.mkdtemp(prefix="quibo-bench-home-")
    for ticket_id, extra in tickets.items():
        folder = os.path.join(home, "QUIBO", "tickets", ticket_id)
        os.makedirs(folder)
        record = {"id": ticket_id, "createdAt": "2025-03-04T05:06:07.000Z", "mode": "exact", "platform": "ios",
                  "note": {"text": "Pay button overlaps the total", "source": "typed"},
                  "app": {"name": "Shopfront", "bundleId": "com.example.shopfront"},
                  "device": {"model": "iPhone15,4", "osName": "iOS", "osVersion": "17.4",
                             "screen": {"width": 393, "height": 852}, "scale": 3}}
        record.update(extra)
        with open(os.path.join(folder, "ticket.json"), "w") as f:
            json.dump(record, f)
        with open(os.path.join(folder, "ticket.md"), "w") as f:
            f.write("# Pay button overlaps the total\n\nTicket %s, seen on the checkout screen.\n" % ticket_id)
    return home


def ticket_id(n):
    return "2025%04d-000000-K7QZ" % n


def sequential_calls(env, name, arguments, count):
    """Calls sent one after another in a new process: the first round trip (uncached) and the median of the
    others, in ms; the characters of the last answer; the peak resident memory after the first call, in MB."""
    p = start(env)
    times = []
    size = 0
    peak = 0.0
    for i in range(count):
        began = time.perf_counter()
        send(p, tool_call(i, name, arguments))
        reply = p.stdout.readline()
        times.append((time.perf_counter() - began) * 1000)
        if i == 0:
            peak = peak_resident_mb(p)
        result = json.loads(reply)["result"]
        if result.get("isError"):
            raise SystemExit("%s failed: %s" % (name, result["content"][0]["text"]))
        size = len(result["content"][0]["text"])
    p.stdin.close()
    p.wait()
    return times[0], statistics.median(times[1:]), size, peak


def get_ticket_cached(count=100000):
    home = ticket_home({ticket_id(1): {}})
    try:
        env = dict(os.environ, HOME=home)
        return pipelined([tool_call(i, "quibo_get_ticket", {"id": ticket_id(1)}) for i in range(count)], env)
    finally:
        shutil.rmtree(home)


def list_tickets_1000():
    home = ticket_home({ticket_id(n): {} for n in range(1000)})
    try:
        env = dict(os.environ, HOME=home)
        first, median, _, _ = sequential_calls(env, "quibo_list_tickets", {"limit": 50}, 200)
        rate = pipelined([tool_call(i, "quibo_list_tickets", {}) for i in range(5000)], env)
        return first, median, rate
    finally:
        shutil.rmtree(home)


def big_snapshot(containers=250, leaves=199):
    children = []
    for c in range(containers):
        kids = [{"id": "n%d_%d" % (c, k), "type": "text", "label": "Row %d item %d" % (c, k),
                 "frame": {"x": 0, "y": k * 4, "width": 393, "height": 4}, "visible": True, "children": []}
                for k in range(leaves)]
        children.append({"id": "c%d" % c, "type": "container", "frame": {"x": 0, "y": 0, "width": 393, "height": 852},
                         "visible": True, "children": kids})
    root = {"id": "n0", "type": "window", "frame": {"x": 0, "y": 0, "width": 393, "height": 852},
            "visible": True, "children": children}
    return {"t": 0, "framework": "uikit", "screen": {"width": 393, "height": 852}, "root": root}, \
        1 + containers * (1 + leaves)


# The UI tree tools on the big snapshot: find_elements without criteria lists
# the first 25 visible nodes (the root first); with a text that only the last
# container holds, it searches the whole tree; element_at hits a leaf of the
# last container, three levels down.
BIG_TICKET_CALLS = [
    ("quibo_get_ui_tree", {}),
    ("quibo_find_elements", {}),
    ("quibo_find_elements", {"text": "row 249 item 198"}),
    ("quibo_element_at", {"x": 100, "y": 402}),
]


def big_ticket_calls(count=50):
    snapshot, nodes = big_snapshot()
    home = ticket_home({ticket_id(1): {"uiSnapshots": [snapshot]}})
    try:
        env = dict(os.environ, HOME=home)
        size = os.path.getsize(os.path.join(home, "QUIBO", "tickets", ticket_id(1), "ticket.json"))
        return nodes, size, [(name, arguments) + sequential_calls(env, name, arguments, count)
                             for name, arguments in BIG_TICKET_CALLS]
    finally:
        shutil.rmtree(home)


SETTLE_SECONDS = 3.5  # past the program's 3 s window for a folder's change time


def paired_calls(envs, name, arguments, count):
    """The same call sent alternately to one process per home; the median round trip of each, in ms."""
    processes = [start(env) for env in envs]
    times = [[] for _ in envs]
    for i in range(count):
        for side, p in enumerate(processes):
            began = time.perf_counter()
            send(p, tool_call(i, name, arguments))
            reply = p.stdout.readline()
            times[side].append((time.perf_counter() - began) * 1000)
            result = json.loads(reply)["result"]
            if result.get("isError"):
                raise SystemExit("%s failed: %s" % (name, result["content"][0]["text"]))
    for p in processes:
        p.stdin.close()
        p.wait()
    # The first calls read and decode; the figure is the steady cost.
    return [statistics.median(side[10:]) for side in times]


EARLY_WAIT_SECONDS = 1.5  # after the initialize reply, as an agent's first calls come
SCALING_CALLS = (("quibo_get_ticket", {}), ("quibo_list_tickets", {"limit": 20}), ("quibo_get_device", {}))


EARLY_ROUNDS, EARLY_CALLS = 5, 25


def early_calls(homes, rounds=EARLY_ROUNDS, calls=EARLY_CALLS):
    """Each round starts one process per home on a settled folder without the store's lock file, and sends the
    scaling calls alternately from EARLY_WAIT_SECONDS after the initialize reply, while the background tidy of
    the tickets folder runs. The median round trip of each home per call, over all rounds, in ms."""
    times = {name: [[] for _ in homes] for name, _ in SCALING_CALLS}
    for _ in range(rounds):
        for home in homes:
            lock = os.path.join(home, "QUIBO", "tickets", ".tickets.lock")
            if os.path.lexists(lock):
                os.remove(lock)
        time.sleep(SETTLE_SECONDS)
        processes = [start(dict(os.environ, HOME=home)) for home in homes]
        for p in processes:
            send(p, INITIALIZE.encode())
        for p in processes:
            p.stdout.readline()
        time.sleep(EARLY_WAIT_SECONDS)
        i = 1
        for name, arguments in SCALING_CALLS:
            for _ in range(calls):
                for side, p in enumerate(processes):
                    began = time.perf_counter()
                    send(p, tool_call(i, name, arguments))
                    reply = p.stdout.readline()
                    times[name][side].append((time.perf_counter() - began) * 1000)
                    if json.loads(reply)["result"].get("isError"):
                        raise SystemExit("%s failed" % name)
                i += 1
        for p in processes:
            p.stdin.close()
            p.wait()
    return {name: [statistics.median(side) for side in sides] for name, sides in times.items()}


def scaling(runs=30, calls=300):
    empty = tempfile.mkdtemp(prefix="quibo-bench-home-")
    small = ticket_home({ticket_id(n): {} for n in range(100)})
    large = ticket_home({ticket_id(n): {} for n in range(10000)})
    try:
        time.sleep(SETTLE_SECONDS)
        envs = {home: dict(os.environ, HOME=home) for home in (empty, small, large)}
        spawn = {empty: [], large: []}
        for _ in range(runs):
            for home in (empty, large):
                spawn[home].append(initialize_once(envs[home]))
        first, last = statistics.median(spawn[empty]), statistics.median(spawn[large])
        print("spawn to initialize reply, median of %d: empty %.2f ms, 10,000 tickets %.2f ms: %.2fx (target 1.2x)"
              % (runs, first, last, last / first))
        # get_ticket without an id answers the newest ticket, as an agent asks most often.
        for name, arguments in SCALING_CALLS:
            at_small, at_large = paired_calls([envs[small], envs[large]], name, arguments, calls)
            print("%s %s, median of %d: 100 tickets %.3f ms, 10,000 tickets %.3f ms: %.2fx (target 1.5x)"
                  % (name, json.dumps(arguments), calls - 10, at_small, at_large, at_large / at_small))
        early = early_calls([small, large])
        for name, arguments in SCALING_CALLS:
            at_small, at_large = early[name]
            print("%s %s in the first seconds after start, no lock file, median of %d: 100 tickets %.3f ms,"
                  " 10,000 tickets %.3f ms: %.2fx (target: the settled ratio)"
                  % (name, json.dumps(arguments), EARLY_ROUNDS * EARLY_CALLS, at_small, at_large,
                     at_large / at_small))
    finally:
        for home in (empty, small, large):
            shutil.rmtree(home)


if __name__ == "__main__" and SCALING_ONLY:
    scaling()
    shutil.rmtree(HOME, ignore_errors=True)
    sys.exit(0)

if __name__ == "__main__":
    print("spawn to initialize reply, median of 20: %.2f ms" % spawn_to_initialize())
    p50, p99 = sequential_pings()
    print("sequential ping round trip: p50 %.1f us, p99 %.1f us" % (p50, p99))
    print("pipelined ping throughput: %.0f per second" % pipelined_pings())
    print("pipelined get_ticket throughput, cached ticket: %.0f calls per second" % get_ticket_cached())
    first, median, rate = list_tickets_1000()
    print("list_tickets over 1,000 tickets (limit 50): first %.2f ms, then median %.2f ms;"
          " pipelined (limit 10) %.0f calls per second" % (first, median, rate))
    nodes, size, calls = big_ticket_calls()
    print("on a ticket whose snapshot has %d nodes (%.1f MB of ticket.json), each in a new process:"
          % (nodes, size / 1e6))
    for name, arguments, first, median, characters, peak in calls:
        print("  %s %s: first (read, decode) %.1f ms, then median %.2f ms; %d characters of text;"
              " peak resident %.1f MB after the first call"
              % (name, json.dumps(arguments), first, median, characters, peak))
    scaling()
    shutil.rmtree(HOME, ignore_errors=True)
