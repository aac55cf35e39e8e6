#!/usr/bin/env bash
# How long a new player waits: a fresh clone of the repository, then the time from
# starting scripts/play to the window showing the logo (its first picture that is
# not black), on a virtual X display.
#
#   bench/window_first_picture.sh [REPOSITORY]    default: this checkout
#
# Prints e.g. "first picture after 14.2 s". Needs git, Xvfb, xdotool and ImageMagick.
set -euo pipefail
repository=$(cd "${1:-$(dirname "$0")/..}" && pwd)

work=$(mktemp -d)
xvfb_pid=""
play_pid=""
cleanup() {
  set +e  # everything is cleaned up, whatever fails on the way
  [ -n "$play_pid" ] && kill -- -"$play_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

git clone -q "$repository" "$work/clone"
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
read -r number <"$work/display"
export DISPLAY=":$number"

start=$(date +%s%N)
setsid "$work/clone/scripts/play" >"$work/play.txt" 2>&1 &
play_pid=$!
while kill -0 "$play_pid" 2>/dev/null; do
  window=$(xdotool search --name PebbleDriftSaga 2>/dev/null | head -n 1 || true)
  if [ -n "$window" ]; then
    brightest=$(import -window "$window" -colorspace Gray -format '%[fx:maxima]' info: 2>/dev/null || echo 0)
    if python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) > 0 else 1)" "$brightest"; then
      end=$(date +%s%N)
      python3 -c "import sys; print(f'first picture after {(int(sys.argv[2]) - int(sys.argv[1])) / 1e9:.1f} s')" "$start" "$end"
      exit 0
    fi
  fi
  sleep 0.1
done
echo "window_first_picture: scripts/play ended without showing a picture:" >&2
cat "$work/play.txt" >&2
exit 1
