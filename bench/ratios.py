#!/usr/bin/env python3
"""Prints zeq's time over each peer's for the drawing benchmark.

    bench/ratios.py build/bench/draw_bench     runs the benchmark, then prints
    bench/ratios.py results.json               reads a saved --benchmark_format=json run

Benchmarks are named BM_<operation>_<implementation>; with repetitions the median is
used. Each line gives zeq's time over the fastest of Allegro and SDL, the goal for that
operation, and zeq over the C library where it is the limit.
"""
import json
import subprocess
import sys

# Goals against the fastest peer, and against memset/memcpy where they apply.
PEER_GOALS = {"stencil_blob": 0.5, "stencil_noise": 0.5, "line_fan": 0.3}
LIBC_GOAL = 1.05


def load(arg):
    if arg.endswith(".json"):
        with open(arg) as f:
            return json.load(f)
    out = subprocess.run([arg, "--benchmark_format=json", "--benchmark_repetitions=5",
                          "--benchmark_enable_random_interleaving=true",
                          "--benchmark_min_time=0.1"] + sys.argv[2:],
                         check=True, capture_output=True, text=True).stdout
    return json.loads(out)


def times(results):
    by_name = {}
    for b in results["benchmarks"]:
        aggregate = b.get("aggregate_name")
        if aggregate not in (None, "median"):
            continue
        name = b.get("run_name", b["name"])
        if aggregate == "median" or name not in by_name:
            by_name[name] = b["real_time"]
    table = {}
    for name, t in by_name.items():
        operation, implementation = name[len("BM_"):].rsplit("_", 1)
        table.setdefault(operation, {})[implementation] = t
    return table


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    table = times(load(sys.argv[1]))
    failed = False
    for operation, impl in table.items():
        zeq = impl.get("zeq")
        peers = {k: v for k, v in impl.items() if k in ("allegro", "sdl")}
        if zeq is None or not peers:
            continue
        fastest = min(peers, key=peers.get)
        goal = PEER_GOALS.get(operation, 1.0)
        ratio = zeq / peers[fastest]
        line = f"{operation:14} zeq/{fastest:8} {ratio:5.2f} (goal {goal:.2f})"
        ok = ratio <= goal
        for libc in ("memset", "memcpy"):
            if libc in impl:
                libc_ratio = zeq / impl[libc]
                ok = ok and libc_ratio <= LIBC_GOAL
                line += f"   zeq/{libc} {libc_ratio:5.2f} (goal {LIBC_GOAL:.2f})"
        others = ", ".join(f"zeq/{k} {zeq / v:.2f}" for k, v in peers.items() if k != fastest)
        if others:
            line += f"   [{others}]"
        print(("   " if ok else " ! ") + line)
        failed = failed or not ok
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
