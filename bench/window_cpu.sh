#!/usr/bin/env bash
# The game in a window at period speed, on a virtual X display, without and then with
# a window manager (openbox): how much of one core the process uses (its CPU time
# over SECONDS, all its threads, from their schedstat) while the logo waits for a key,
# in the title menu, and in play with the character moving on the screen (Right
# and Left held by turns, two seconds each), how
# many pictures a second play shows (the machine's picture counter, read from the
# running process's memory, which does not stop it), and the process's resident
# memory (VmHWM, its peak) at the end. The window says which renderer it chose and
# where its sound goes (VPC_VERBOSE=1).
#
#   bench/window_cpu.sh [BUILD_DIR] [SECONDS]     defaults: build, 10; VPC_SCALE (3) as set
#   WINDOW=1920x1080 SCREEN=2000x1200x24 bench/window_cpu.sh   the window resized to
#                                                  WINDOW once open, on a display of SCREEN
#
# Prints one line a state, e.g. "menu: 0.3 % of a core (Xvfb 0.0 %), 18.5 pictures a
# second", and "resident: 17.9 MiB at most". Other VPC_ settings (VPC_RENDERER,
# VPC_ASPECT, VPC_SOUND) and SDL's pass through to the game (bench/window_sound.sh
# compares the sound on and off). Needs Xvfb, xdotool and python3 (openbox for
# the second run), and reading /proc/PID/mem of a child (root, or ptrace allowed).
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
wm_pid=""
stop() {
  [ -n "$1" ] || return 0
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
cleanup() {
  set +e  # everything is cleaned up, whatever fails on the way
  stop "$game_pid"
  stop "$wm_pid"
  stop "$xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT
# The renderer's choice is kept in a cache folder of the run's own.
export XDG_CACHE_HOME="$work/cache"

# The picture counter: in the machine's state record, vpc::pc_storage, where this
# build's picture_counter_offset says.
storage=$(nm -C "$game" | awk '/ vpc::pc_storage$/ { print $1 }')
[ -n "$storage" ] || { echo "window_cpu: the game has no vpc::pc_storage symbol" >&2; exit 2; }
[ -x "$PWD/$build/bench/picture_counter_offset" ] || { echo "window_cpu: build picture_counter_offset first" >&2; exit 2; }
offset=$(printf '%x' $((0x$storage + 0x$("$PWD/$build/bench/picture_counter_offset"))))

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
import time
with open(f"/proc/{pid}/mem", "rb") as mem:
    mem.seek(base + offset)
    count = int.from_bytes(mem.read(8), "little")
    print(count, time.time_ns())  # the count and when it was read, for the rate
EOF
}

# The whole process's time on a processor, in nanoseconds: the sum over its threads of
# /proc/PID/task/TID/schedstat's first field (the scheduler's own count, exact, where
# /proc/PID/stat's user and system times come in clock ticks of 10 ms).
cpu_ticks() { cat /proc/"$1"/task/*/schedstat | awk '{ total += $1 } END { print total }'; }
ticks_per_second=1000000000
now_ns() { date +%s%N; }

# The character goes right and back left, and so stays on the screen.
to_and_fro() {
  local end=$(($(date +%s) + seconds))
  while [ "$(date +%s)" -lt "$end" ]; do
    for key in Right Left; do
      xdotool keydown "$key"
      sleep 2
      xdotool keyup "$key"
    done
  done
}

# measure NAME [PLAYER]: the figures over SECONDS, with PLAYER (a function) at the keys.
measure() {
  local name=$1 player=${2:-} player_pid="" game_before xvfb_before pictures_before start end
  game_before=$(cpu_ticks "$game_pid")
  xvfb_before=$(cpu_ticks "$xvfb_pid")
  pictures_before=$(pictures "$game_pid")
  start=$(now_ns)
  if [ -n "$player" ]; then
    "$player" &
    player_pid=$!
  fi
  sleep "$seconds"
  end=$(now_ns)
  local game_after xvfb_after pictures_after
  game_after=$(cpu_ticks "$game_pid")
  xvfb_after=$(cpu_ticks "$xvfb_pid")
  pictures_after=$(pictures "$game_pid")
  [ -n "$player_pid" ] && wait "$player_pid"
  python3 -c "
import sys
name, g0, g1, x0, x1, p0, p1, t0, t1, hz = sys.argv[1:]
wall = (int(t1) - int(t0)) / 1e9
share = lambda a, b: 100.0 * (int(b) - int(a)) / int(hz) / wall
(n0, r0), (n1, r1) = (map(int, p.split()) for p in (p0, p1))
print(f'  {name}: {share(g0, g1):.2f} % of a core (Xvfb {share(x0, x1):.2f} %), '
      f'{(n1 - n0) / ((r1 - r0) / 1e9):.1f} pictures a second')
" "$name" "$game_before" "$game_after" "$xvfb_before" "$xvfb_after" "$pictures_before" "$pictures_after" \
    "$start" "$end" "$ticks_per_second"
}

# One run of the game, on a display of its own, with or without a window manager.
run_once() {
  local manager=$1
  # Xvfb picks a free display and writes its number to the fifo.
  rm -f "$work/display"
  mkfifo "$work/display"
  Xvfb -displayfd 3 -screen 0 "${SCREEN:-1280x1024x24}" -nolisten tcp 3>"$work/display" 2>/dev/null &
  xvfb_pid=$!
  local number
  read -r number <"$work/display"
  export DISPLAY=":$number"
  if [ "$manager" = openbox ]; then
    openbox --sm-disable >/dev/null 2>&1 &
    wm_pid=$!
    for _ in $(seq 100); do
      xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
      sleep 0.05
    done
  fi
  echo "${manager:-no window manager}:"
  (cd "$run" && VPC_HOST=window VPC_SPEED=period VPC_VERBOSE=1 VPC_SCALE=${VPC_SCALE:-3} exec "$game") \
    >"$work/out.txt" 2>"$work/err.txt" &
  game_pid=$!
  local window
  window=$(timeout 30 xdotool search --sync --name PebbleDriftSaga | head -n 1)
  [ -n "$window" ] || { echo "window_cpu: no window; the game said:" >&2; cat "$work/err.txt" >&2; exit 1; }
  if [ -n "${WINDOW:-}" ]; then
    xdotool windowmove --sync "$window" 0 0 windowsize --sync "$window" "${WINDOW%x*}" "${WINDOW#*x}"
  fi
  xdotool windowfocus --sync "$window"
  sed -n '1s/^/  /p' "$work/err.txt"  # the renderer, where the game says it
  echo "  window: $(xwininfo -id "$window" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w " x " h }')"

  sleep 4  # the logo's fade-in is over: it waits for a key
  sed -n '/^window: \(sound\|no sound\)/s/^/  /p' "$work/err.txt"  # the sound's driver, or none
  measure "logo waiting"
  xdotool key space
  sleep 3  # the title's fade-in
  measure "menu"
  xdotool key Return  # NEW GAME is selected
  sleep 2
  measure "play, the character moving" to_and_fro
  awk '/^VmHWM/ { printf "  resident: %.1f MiB at most\n", $2 / 1024 }' "/proc/$game_pid/status"
  stop "$game_pid"
  game_pid=""
  stop "$wm_pid"
  wm_pid=""
  stop "$xvfb_pid"
  xvfb_pid=""
}

run_once ""
if command -v openbox >/dev/null && command -v xprop >/dev/null; then
  run_once openbox
fi
