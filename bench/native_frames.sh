#!/usr/bin/env bash
# The native game's counterparts of bench/web_page.mjs, in a window on a virtual X display with
# Mesa's software GL: start-up to its first frame on screen, and the frame rate on the first screen
# (the consent question over the menu). A replay of N frames at an unpaced step (--fps 1000) is
# timed as a whole process, for N = 1 and N = 301 in turn, RUNS times each; the frame rate is
# 300 / (median(301) - median(1)).
#
#   bash bench/native_frames.sh [BINARY] [RUNS]     (default build/release/orbello, 5 runs)
set -euo pipefail
bin="$(realpath "${1:-build/release/orbello}")"
runs="${2:-5}"
work="$(mktemp -d)"
# One X server for every run, so its start-up is in none of them.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xpid=$!
trap 'kill "$xpid" 2>/dev/null; rm -rf "$work"' EXIT
while [[ ! -s "$work/display" ]]; do sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
printf 'frames 1\n' >"$work/one.orb"
printf 'frames 301\n' >"$work/many.orb"

timed() {  # script -> seconds of wall time for one windowed replay of it
    local t0 t1
    t0=$(date +%s.%N)
    SDL_AUDIODRIVER=dummy "$bin" --replay "$1" --fps 1000 --data-dir "$work/data" >/dev/null 2>&1
    t1=$(date +%s.%N)
    echo "$t1 - $t0" | bc -l
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

timed "$work/one.orb" >/dev/null  # warm-up: the file cache, the GL driver's shader cache
one=() many=()
for _ in $(seq "$runs"); do
    one+=("$(timed "$work/one.orb")")
    many+=("$(timed "$work/many.orb")")
done
m1=$(printf '%s\n' "${one[@]}" | median)
m301=$(printf '%s\n' "${many[@]}" | median)
printf 'start-up to first frame (a 1-frame replay, process start to exit): median %.0f ms\n' "$(echo "$m1 * 1000" | bc -l)"
printf 'frame rate on the consent screen: %.1f frames/s (300 frames in %.2f s)\n' \
    "$(echo "300 / ($m301 - $m1)" | bc -l)" "$(echo "$m301 - $m1" | bc -l)"
