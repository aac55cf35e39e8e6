#!/usr/bin/env bash
# The window's sound on a virtual X display, played through SDL's PulseAudio driver to
# a PulseAudio server of the run's own with a null sink: a sound server that takes the
# frames at the pace of its own clock, as a sound card does, and plays them nowhere.
#
#   bench/window_sound.sh cpu [BUILD_DIR] [SECONDS]        defaults: build, 10
#       the game's CPU (bench/window_cpu.sh: the logo, the menu, play) with VPC_SOUND=1
#       and then VPC_SOUND=0, and for play the points of a core the sound costs
#   bench/window_sound.sh underruns [BUILD_DIR] [MINUTES]  defaults: build, 10
#       the sound example in a window for MINUTES on a loaded host: it, Xvfb and the
#       sound server pinned to two cores (CORES, default 0,1) with two busy loops on the
#       same cores, the chord looped and keys 1 and 3 by turns once a second; the
#       window's own count of its underruns (VPC_VERBOSE=1's line at its close)
#
# Needs Xvfb, xdotool, pulseaudio and taskset (and what bench/window_cpu.sh needs).
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-}
build=${2:-build}
[ "$mode" = cpu ] || [ "$mode" = underruns ] || {
  echo "usage: bench/window_sound.sh cpu|underruns [BUILD_DIR] [SECONDS|MINUTES]" >&2
  exit 2
}

work=$(mktemp -d)
pids=()
cleanup() {
  set +e  # everything is cleaned up, whatever fails on the way
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT

# The sound server: its own runtime folder and socket, no cookie, a null sink.
mkdir -p "$work/pulse"
XDG_RUNTIME_DIR="$work/pulse" HOME="$work/pulse" pulseaudio --daemonize=no --exit-idle-time=-1 -n \
  --load="module-null-sink sink_name=bench" \
  --load="module-native-protocol-unix socket=$work/pulse/native auth-anonymous=1" \
  >"$work/pulse.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  [ -S "$work/pulse/native" ] && break
  sleep 0.05
done
[ -S "$work/pulse/native" ] || { echo "window_sound: the sound server did not start:" >&2; cat "$work/pulse.log" >&2; exit 1; }
export PULSE_SERVER="unix:$work/pulse/native" SDL_AUDIODRIVER=pulseaudio

if [ "$mode" = cpu ]; then
  seconds=${3:-10}
  for sound in 1 0; do
    echo "VPC_SOUND=$sound"
    VPC_SOUND=$sound bench/window_cpu.sh "$build" "$seconds" | tee "$work/sound$sound.txt"
  done
  # The play lines, side by side: the points of a core the sound costs.
  python3 - "$work/sound1.txt" "$work/sound0.txt" <<'EOF'
import re, sys
def play(path):
    return [float(m.group(1)) for line in open(path)
            if (m := re.search(r"play, the character moving: ([\d.]+) % of a core", line))]
on, off = play(sys.argv[1]), play(sys.argv[2])
for i, (a, b) in enumerate(zip(on, off)):
    print(f"play, run {i + 1}: {a:.2f} % of a core with the sound, {b:.2f} % without: {a - b:+.2f} points")
EOF
  exit 0
fi

minutes=${3:-10}
cores=${CORES:-0,1}
example="$PWD/$build/examples/sound_keys"
[ -x "$example" ] || { echo "window_sound: no sound example at $example: build the examples first" >&2; exit 2; }
taskset -pc "$cores" "${pids[0]}" >/dev/null  # the sound server too
rm -f "$work/display"
mkfifo "$work/display"
taskset -c "$cores" Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
read -r number <"$work/display"
export DISPLAY=":$number"
for _ in 1 2; do
  taskset -c "$cores" sh -c 'while :; do :; done' &
  pids+=($!)
done
VPC_HOST=window VPC_SPEED=period VPC_VERBOSE=1 VPC_SCALE=3 XDG_CACHE_HOME="$work/cache" \
  taskset -c "$cores" "$example" >"$work/out.txt" 2>"$work/err.txt" &
example_pid=$!
pids+=("$example_pid")
window=$(timeout 30 xdotool search --sync --pid "$example_pid" | head -n 1)
[ -n "$window" ] || { echo "window_sound: no window; the example said:" >&2; cat "$work/err.txt" >&2; exit 1; }
xdotool windowfocus --sync "$window"
grep '^window: sound through' "$work/err.txt" >/dev/null || {
  echo "window_sound: the window has no sound device; it said:" >&2
  cat "$work/err.txt" >&2
  exit 1
}
echo "the sound example in a window for $minutes minutes, on cores $cores with two busy loops"
xdotool key l  # the chord, looped
end=$(($(date +%s) + 60 * minutes))
while [ "$(date +%s)" -lt "$end" ]; do
  for key in 1 3; do
    xdotool key "$key"
    sleep 1
  done
done
xdotool key Escape
wait "$example_pid" || true
grep '^window: sound' "$work/err.txt"
