#!/usr/bin/env python3
"""Process-level figures for quibo-mcp: spawn to initialize reply, sequential
ping round trips and pipelined ping throughput.

usage: bench/quibo_mcp_process.py [path/to/quibo-mcp]   (default: build/release/src/bridge/quibo-mcp)
"""
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

PROGRAM = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(__file__), "..", "build", "release", "src", "bridge", "quibo-mcp")
HOME = tempfile.mkdtemp(prefix="quibo-bench-home-")
ENV = dict(os.environ, HOME=HOME)

INITIALIZE = json.dumps({"jsonrpc": "2.0", "id": 0, "method": "initialize", "params": {
    "protocolVersion": "2025-11-25", "capabilities": {}, "clientInfo": {"name": "bench", "version": "1"}}}) + "\n"


def start():
    return subprocess.Popen([PROGRAM], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, env=ENV, bufsize=0)


def spawn_to_initialize(runs=20):
    times = []
    for _ in range(runs):
        began = time.perf_counter()
        p = start()
        p.stdin.write(INITIALIZE.encode())
        p.stdout.readline()
        times.append((time.perf_counter() - began) * 1000)
        p.stdin.close()
        p.wait()
    return statistics.median(times)


def sequential_pings(count=2000):
    p = start()
    times = []
    for i in range(count):
        line = ('{"jsonrpc":"2.0","id":%d,"method":"ping"}\n' % i).encode()
        began = time.perf_counter()
        p.stdin.write(line)
        p.stdout.readline()
        times.append((time.perf_counter() - began) * 1e6)
    p.stdin.close()
    p.wait()
    times.sort()
    return times[len(times) // 2], times[int(len(times) * 0.99)]


def pipelined_pings(count=200000):
    # The requests come from a file and the replies are counted in large
    # reads, so the figure is the program's, not this script's.
    with tempfile.TemporaryFile() as requests:
        requests.write(b"".join(('{"jsonrpc":"2.0","id":%d,"method":"ping"}\n' % i).encode() for i in range(count)))
        requests.seek(0)
        p = subprocess.Popen([PROGRAM], stdin=requests, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                             env=ENV, bufsize=0)
        first = p.stdout.read(1 << 20)
        began = time.perf_counter()  # from the first reply: start-up is measured above
        received = first.count(b"\n")
        while received < count:
            chunk = p.stdout.read(1 << 20)
            if not chunk:
                break
            received += chunk.count(b"\n")
        elapsed = time.perf_counter() - began
        p.wait()
    return received / elapsed


if __name__ == "__main__":
    print("spawn to initialize reply, median of 20: %.2f ms" % spawn_to_initialize())
    p50, p99 = sequential_pings()
    print("sequential ping round trip: p50 %.1f us, p99 %.1f us" % (p50, p99))
    print("pipelined ping throughput: %.0f per second" % pipelined_pings())
