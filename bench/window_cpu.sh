#!/usr/bin/env bash
# The game in a window at period speed, on a virtual X display: how much of one core
# the process uses (its CPU time over 10 s, all its threads, from /proc/PID/stat)
# while the logo waits for a key, in the title menu, and in play with an arrow key
# held, and how many pictures a second play shows (the machine's picture counter,
# read from the running process's memory, which does not stop it).
#
#   bench/window_cpu.sh [BUILD_DIR] [SECONDS]     defaults: build, 10; VPC_SCALE (3) as set
#
# Prints one line a state, e.g. "menu: 6.1 % of a core (Xvfb 0.4 %)". Needs Xvfb,
# xdotool and python3, and reading /proc/PID/mem of a child (root, or ptrace allowed).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-10}
game="$PWD/$build/pebbledriftsaga"
run="$PWD/$build/run"
[ -x "$game" ] || { echo "window_cpu: no game binary at $game: build first" >&2; exit 2; }

work=$(mktemp -d)
xvfb_pid=""
game_pid=""
cleanup() {
  set +e  # everything is cleaned up, whatever fails on the way
  [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null && wait "$game_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number to the fifo.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
read -r number <"$work/display"
export DISPLAY=":$number"

# The picture counter: the first field of pc::vpc::counter_values.
offset=$(nm -C "$game" | awk '/ pc::vpc::counter_values$/ { print $1 }')
[ -n "$offset" ] || { echo "window_cpu: the game has no pc::vpc::counter_values symbol" >&2; exit 2; }

pictures() {
  python3 - "$1" "$game" "$offset" <<'EOF'
import os, sys
pid, binary, offset = sys.argv[1], os.path.realpath(sys.argv[2]), int(sys.argv[3], 16)
base = None
with open(f"/proc/{pid}/maps") as maps:
    for line in maps:
        fields = line.split()
        if len(fields) >= 6 and os.path.realpath(fields[5]) == binary and int(fields[2], 16) == 0:
            base = int(fields[0].split("-")[0], 16)
            break
with open(f"/proc/{pid}/mem", "rb") as mem:
    mem.seek(base + offset)
    print(int.from_bytes(mem.read(8), "little"))
EOF
}

# utime + stime of the whole process, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
ticks_per_second=$(getconf CLK_TCK)
now_ns() { date +%s%N; }

measure() {
  local name=$1 game_before xvfb_before pictures_before start end
  game_before=$(cpu_ticks "$game_pid")
  xvfb_before=$(cpu_ticks "$xvfb_pid")
  pictures_before=$(pictures "$game_pid")
  start=$(now_ns)
  sleep "$seconds"
  end=$(now_ns)
  local game_after xvfb_after pictures_after
  game_after=$(cpu_ticks "$game_pid")
  xvfb_after=$(cpu_ticks "$xvfb_pid")
  pictures_after=$(pictures "$game_pid")
  python3 -c "
import sys
name, g0, g1, x0, x1, p0, p1, t0, t1, hz = sys.argv[1:]
wall = (int(t1) - int(t0)) / 1e9
share = lambda a, b: 100.0 * (int(b) - int(a)) / int(hz) / wall
print(f'{name}: {share(g0, g1):.1f} % of a core (Xvfb {share(x0, x1):.1f} %), '
      f'{(int(p1) - int(p0)) / wall:.1f} pictures a second')
" "$name" "$game_before" "$game_after" "$xvfb_before" "$xvfb_after" "$pictures_before" "$pictures_after" \
    "$start" "$end" "$ticks_per_second"
}

(cd "$run" && VPC_HOST=window VPC_SPEED=period VPC_SCALE=${VPC_SCALE:-3} exec "$game") >"$work/out.txt" 2>&1 &
game_pid=$!
window=$(timeout 30 xdotool search --sync --name PebbleDriftSaga | head -n 1)
[ -n "$window" ] || { echo "window_cpu: no window; the game said:" >&2; cat "$work/out.txt" >&2; exit 1; }
xdotool windowfocus --sync "$window"

sleep 4  # the logo's fade-in is over: it waits for a key
measure "logo waiting"
xdotool key space
sleep 3  # the title's fade-in
measure "menu"
xdotool key Return  # NEW GAME is selected
sleep 2
xdotool keydown Right
measure "play, Right held"
xdotool keyup Right
