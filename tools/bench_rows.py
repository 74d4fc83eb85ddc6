#!/usr/bin/env python3
"""Runs the script and text speed rows: each of our benchmarks beside its anchor, in alternation.

Every row pairs one of our benchmarks with its anchor (Lua 5.4 doing the same work, or the bare
blits of the same glyphs). With one build folder, each round runs our side and the anchor once,
in alternating order; with several (say an older build first, then this one), each round runs our
side of every build and the anchor of the last build, rotating the order. Prints the minimum and
median time of each side and the ratios ours/anchor, min to min and median to median.

    tools/bench_rows.py [--rounds N] [--cpu N] [--filter REGEX] BUILD [BUILD ...]
"""
import argparse
import json
import re
import statistics
import subprocess
import sys

# (row, program, our benchmark, anchor benchmark)
ROWS = [
    ("While loop to 10^7, whole process", "kova_bench_script", "BM_Kovarun_WhileLoop/iterations:5/manual_time",
     "BM_Lua_WhileLoop_Globals/iterations:5/manual_time"),
    ("empty loop turn", "kova_bench_script", "BM_Row_Loop_Kova/iterations:5/manual_time",
     "BM_Row_Loop_Lua/iterations:5/manual_time"),
    ("page call", "kova_bench_script", "BM_Row_Call_Kova/iterations:5/manual_time",
     "BM_Row_Call_Lua/iterations:5/manual_time"),
    ("page call, two arguments", "kova_bench_script", "BM_Row_CallArgs_Kova/iterations:5/manual_time",
     "BM_Row_CallArgs_Lua/iterations:5/manual_time"),
    ("array element read and write", "kova_bench_script", "BM_Row_Array_Kova/iterations:5/manual_time",
     "BM_Row_Array_Lua/iterations:5/manual_time"),
    ("variable arithmetic", "kova_bench_script", "BM_Row_Arith_Kova/iterations:5/manual_time",
     "BM_Row_Arith_Lua/iterations:5/manual_time"),
    ("system function Abs", "kova_bench_script", "BM_Row_Abs_Kova/iterations:5/manual_time",
     "BM_Row_Abs_Lua/iterations:5/manual_time"),
    ("page of text, plain", "kova_bench_text", "BM_Row_Text_Kova/edges:0", "BM_Row_Text_Bare/edges:0"),
    ("page of text, border and shadow", "kova_bench_text", "BM_Row_Text_Kova/edges:1", "BM_Row_Text_Bare/edges:1"),
]

UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def run(program, name, pin, min_time):
    # The benchmark's own name up to its first "/" argument part that is not a parameter.
    base = name.split("/iterations:")[0]
    out = subprocess.run(pin + [program, f"--benchmark_filter=^{re.escape(base)}(/iterations.*)?$",
                                "--benchmark_format=json", f"--benchmark_min_time={min_time}"],
                         capture_output=True, text=True).stdout
    try:
        for b in json.loads(out)["benchmarks"]:
            if b["name"] == name and "error_message" not in b:
                return b["real_time"] * UNIT_NS[b.get("time_unit", "ns")]
    except (ValueError, KeyError):
        pass
    return None


def fmt(ns):
    return f"{ns / 1e6:10.2f} ms" if ns >= 1e6 else f"{ns / 1e3:10.2f} us" if ns >= 1e4 else f"{ns:10.2f} ns"


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("builds", nargs="+")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--cpu", type=int, help="pin every run to this processor (taskset)")
    ap.add_argument("--filter", default=".", help="rows whose title matches")
    ap.add_argument("--min-time", default="0.2", help="seconds per run of a benchmark without fixed iterations")
    args = ap.parse_args()
    pin = ["taskset", "-c", str(args.cpu)] if args.cpu is not None else []
    builds = [b.rstrip("/") for b in args.builds]
    for title, program, ours, anchor in ROWS:
        if not re.search(args.filter, title):
            continue
        sides = [(b, ours) for b in builds] + [(builds[-1], anchor)]
        times = {s: [] for s in sides}
        for r in range(args.rounds):
            order = sides[r % len(sides):] + sides[:r % len(sides)]
            for build, name in order:
                t = run(f"{build}/bin/{program}", name, pin, args.min_time)
                if t is not None:
                    times[(build, name)].append(t)
        print(title, flush=True)
        anchor_times = times[(builds[-1], anchor)]
        for build in builds:
            t = times[(build, ours)]
            if not t or not anchor_times:
                print(f"  {build}: no result", flush=True)
                continue
            print(f"  {build:28s} ours min {fmt(min(t))} med {fmt(statistics.median(t))}"
                  f"   anchor min {fmt(min(anchor_times))} med {fmt(statistics.median(anchor_times))}"
                  f"   ratio min {min(t) / min(anchor_times):6.2f} med "
                  f"{statistics.median(t) / statistics.median(anchor_times):6.2f}", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
