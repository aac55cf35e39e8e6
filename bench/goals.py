#!/usr/bin/env python3
"""Prints each speed goal of the library against its peers, measured in one go.

    bench/goals.py build/bench                 runs the benchmarks found there
    bench/goals.py build/bench --cpu 3         ... pinned to core 3 with taskset
    bench/goals.py build/bench --repetitions 9 --min-time 0.2
    bench/goals.py --json saved.json ...       reads one earlier run's results
    bench/goals.py build/bench --save run.json keeps the results for later

Every benchmark program runs with random interleaving and repetitions; each time
below is the median of its repetitions. A line gives zeq's time over the fastest
peer of the same case (the fastest of SDL2's and Allegro 4's rows), or over the
bare operation that bounds it, and the goal; "!" marks a ratio above its goal.
Under the play picture stands its bound, the same pictures' pixel moves written
by hand, which no code can beat by much; it has no goal of its own.
The exit status is 1 when any goal is missed.
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile

PROGRAMS = ("sprite_bench", "frames_bench", "draw_bench", "picture_bench", "game_bench", "screen_bench",
            "sound_bench")

SIDES = (32, 64)
SHAPES = {0: "blob", 1: "opaque"}
INSIDE, RIGHT_EDGE = 0, 1
SPRITE_PEERS = ("BM_sdl_rle_blit", "BM_allegro<true>", "BM_allegro<false>")
FRAME_COUNTS = (1, 50, 200, 1000)
FRAMES_WORK = {0: "drawn", 1: "saved, drawn, restored"}
FRAMES_PEERS = ("BM_frames_sdl", "BM_frames_allegro")


def run(program, args):
    """One program's benchmarks as {run name: median real time in ns}."""
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        command = [program, f"--benchmark_out={out.name}", "--benchmark_out_format=json",
                   "--benchmark_enable_random_interleaving=true",
                   f"--benchmark_repetitions={args.repetitions}",
                   f"--benchmark_min_time={args.min_time}"]
        if args.cpu is not None:
            command = ["taskset", "-c", str(args.cpu)] + command
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
        with open(out.name) as f:
            return json.load(f)["benchmarks"]


def medians(benchmarks):
    times = {}
    for b in benchmarks:
        if b.get("error_occurred"):
            continue
        aggregate = b.get("aggregate_name")
        name = b.get("run_name", b["name"])
        scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[b.get("time_unit", "ns")]
        if aggregate == "median" or (aggregate is None and name not in times):
            times[name] = b["real_time"] * scale
    return times


class Table:
    def __init__(self, times):
        self.times = times
        self.missed = False

    def line(self, what, ours, peers, goal):
        """zeq's time `ours` over the fastest of `peers` (names), against `goal`."""
        present = {p: self.times[p] for p in peers if p in self.times}
        if ours not in self.times or not present:
            print(f"   {what:46} (not measured)")
            return
        fastest = min(present, key=present.get)
        ratio = self.times[ours] / present[fastest]
        ok = ratio <= goal
        self.missed = self.missed or not ok
        print(f"{'   ' if ok else ' ! '}{what:46} {ratio:5.2f} (goal {goal:.2f})  "
              f"{self.times[ours]:9.1f} ns against {present[fastest]:9.1f} ns, {short(fastest)}")


    def bound(self, what, ours, peers):
        """Like line, with no goal: what bounds the line above it, shown beside it."""
        present = {p: self.times[p] for p in peers if p in self.times}
        if ours not in self.times or not present:
            print(f"   {what:46} (not measured)")
            return
        fastest = min(present, key=present.get)
        print(f"   {what:46} {self.times[ours] / present[fastest]:5.2f}              "
              f"{self.times[ours]:9.1f} ns against {present[fastest]:9.1f} ns, {short(fastest)}")


def short(name):
    return name.replace("BM_", "").split("/")[0]


def sprite_case(side, shape, placing):
    return f"/{side}/{shape}/{placing}"


def report(times):
    t = Table(times)
    print("The goals of the sprite draw, the line, the picture decoder, the play picture and the mixer:")
    for side in SIDES:
        for shape, shape_name in SHAPES.items():
            case = sprite_case(side, shape, INSIDE)
            t.line(f"clipped sprite {side} x {side} {shape_name}, inside", "BM_ours<true>" + case,
                   [p + case for p in SPRITE_PEERS], 1.0)
    for side in SIDES:
        for shape, shape_name in SHAPES.items():
            case = sprite_case(side, shape, RIGHT_EDGE)
            t.line(f"clipped sprite {side} x {side} {shape_name}, right edge", "BM_ours<true>" + case,
                   [p + case for p in SPRITE_PEERS], 1.0)
    for side in SIDES:
        for count in FRAME_COUNTS:
            for work, work_name in FRAMES_WORK.items():
                case = f"/{side}/{count}/{work}"
                t.line(f"{count:4} frames of {side} x {side}, {work_name}", "BM_frames_zeq" + case,
                       [p + case for p in FRAMES_PEERS], 1.0)
    t.line("horizontal line of 300", "BM_hline_zeq", ["BM_hline_allegro", "BM_hline_sdl"], 1.0)
    t.line("title picture decode", "BM_title_decode_zeq",
           ["BM_title_decode_allegro_pcx", "BM_title_decode_libpng"], 1.0)
    t.line("one play picture / bare present", "BM_play_picture", ["BM_present_bare"], 1.1)
    t.bound("  its bound: the same pixel moves by hand", "BM_play_bound", ["BM_present_bare"])
    t.line("8 voices mixed, 1 s of 44.1 kHz stereo", "BM_mix_8_voices_zeq", ["BM_mix_8_voices_sdl_mixer"], 1.0)
    print("Kept where they are:")
    for side in SIDES:
        for shape, shape_name in SHAPES.items():
            case = sprite_case(side, shape, INSIDE)
            t.line(f"unclipped sprite {side} x {side} {shape_name}", "BM_ours<false>" + case,
                   [p + case for p in SPRITE_PEERS], 1.0)
    t.line("screen_blit_fs_buffer / memcpy of 64000", "BM_screen_blit_fs_buffer", ["BM_memcpy_64000"], 1.05)
    t.line("whole-buffer fill / memset of 64000", "BM_buff_fill_whole", ["BM_memset_64000"], 1.05)
    t.line("buff_fill / memset", "BM_fill_zeq", ["BM_fill_memset"], 1.05)
    t.line("full blit / memcpy", "BM_blit_full_zeq", ["BM_blit_full_memcpy"], 1.05)
    t.line("rectangle 100 x 100", "BM_rect_zeq", ["BM_rect_allegro", "BM_rect_sdl"], 1.0)
    t.line("blit 64 x 64", "BM_blit_64_zeq", ["BM_blit_64_allegro", "BM_blit_64_sdl"], 1.0)
    t.line("stencil blob 64 x 64", "BM_stencil_blob_zeq", ["BM_stencil_blob_allegro", "BM_stencil_blob_sdl"], 0.5)
    t.line("stencil noise 64 x 64", "BM_stencil_noise_zeq", ["BM_stencil_noise_allegro", "BM_stencil_noise_sdl"], 0.5)
    t.line("line fan", "BM_line_fan_zeq", ["BM_line_fan_allegro", "BM_line_fan_sdl"], 0.3)
    return t.missed


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("bench_dir", nargs="?", help="the directory of the built benchmark programs")
    parser.add_argument("--cpu", type=int, help="the core to pin every run to")
    parser.add_argument("--repetitions", type=int, default=7)
    parser.add_argument("--min-time", type=float, default=0.2, help="seconds per repetition")
    parser.add_argument("--json", help="read an earlier --save file instead of running")
    parser.add_argument("--save", help="write the medians to this file")
    args = parser.parse_args()
    if args.json:
        with open(args.json) as f:
            times = json.load(f)
    elif args.bench_dir:
        times = {}
        for name in PROGRAMS:
            program = os.path.join(args.bench_dir, name)
            if os.access(program, os.X_OK):
                times.update(medians(run(program, args)))
            else:
                print(f"{program}: not built", file=sys.stderr)
    else:
        parser.error("give the benchmark directory or --json")
    if args.save:
        with open(args.save, "w") as f:
            json.dump(times, f, indent=1, sort_keys=True)
    sys.exit(1 if report(times) else 0)


if __name__ == "__main__":
    main()
