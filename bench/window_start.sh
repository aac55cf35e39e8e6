#!/usr/bin/env bash
# The window's start-up beside a plain SDL2 program's, on a virtual X display with
# nothing else on it: from exec to the window's first picture (all of the window
# drawn), to its first colour, and the resident memory a second later
# (bench/first_picture.cpp measures one start). The
# peer (bench/start_peer.cpp) shows a 320 x 200 surface through SDL's framebuffer in
# a window of the game's size; the game starts as a player starts it (VPC_SCALE=3,
# its renderer chosen as by default). The two take turns, ROUNDS times each; the
# game's first start on the display is shown apart (its renderer's choice is made
# then and kept, bench/../vpc/hosts/window/renderer_choice.h).
#
#   bench/window_start.sh [BUILD_DIR] [ROUNDS]     defaults: build, 15
#
# Prints each start, then the medians and their ratios, e.g.
# "first picture: game 31.1 ms / peer 27.0 ms = 1.15", with the same of the first
# colour (the game's logo comes after the game's own fade of its black screen, some
# 50 ms of the machine's time) and of the resident memory.
# Needs Xvfb and python3.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rounds=${2:-15}
game="$PWD/$build/pebbledriftsaga"
peer="$PWD/$build/bench/start_peer"
watch="$PWD/$build/bench/first_picture"
for program in "$game" "$peer" "$watch"; do
  [ -x "$program" ] || { echo "window_start: no $program: build first" >&2; exit 2; }
done

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  set +e
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

mkfifo "$work/display"
Xvfb -wr -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
read -r number <"$work/display"
export DISPLAY=":$number"
# The renderer's choice is kept in the cache folder: a fresh one, so the first start
# is a first start.
export XDG_CACHE_HOME="$work/cache"

game_start() { (cd "$build/run" && VPC_SCALE=3 "$watch" "$game"); }
peer_start() { "$watch" "$peer" 960 720; }

echo "first start of the game on this display: $(game_start)"
: >"$work/game.txt"
: >"$work/peer.txt"
for _ in $(seq "$rounds"); do
  peer_start | tee -a "$work/peer.txt" | sed 's/^/  peer: /'
  game_start | tee -a "$work/game.txt" | sed 's/^/  game: /'
done
python3 - "$work/game.txt" "$work/peer.txt" <<'PY'
import re, statistics, sys
def figures(name):
    rows = [re.findall(r"[\d.]+", line) for line in open(name)]
    return [statistics.median(float(r[i]) for r in rows) for i in range(4)]
game, peer = figures(sys.argv[1]), figures(sys.argv[2])
for i, (what, unit) in enumerate([("first picture", "ms"), ("first colour", "ms"), ("resident peak", "MiB"),
                                  ("resident a second later", "MiB")]):
    print(f"{what}: game {game[i]:.1f} {unit} / peer {peer[i]:.1f} {unit} = {game[i] / peer[i]:.2f}")
PY
