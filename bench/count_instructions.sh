#!/usr/bin/env bash
# Instructions per attraction step and per physics step, plain scan against grid, counted by
# callgrind: the same count on a busy machine as on an idle one, so differences too small for a shared
# machine's timings still show. Packed piles of 10 to 200 magnets (1000 take too long under valgrind).
#
#   bash bench/count_instructions.sh [BUILD_DIR]      (default build/bench, as run_all.sh builds it)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build/bench}
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

# Prints the instructions per call of the step function in one benchmark case: the inclusive cost of
# every call of it over the calls, read off the callgrind file (Google Benchmark runs a case several
# times while it settles on an iteration count, so the iterations it reports are not all the calls).
count() {  # what method n level fn
  local filter="^$1/$2/magnets:$3/level:$4(/spread:0)?(/iterations:[0-9]+)?\$"
  valgrind --tool=callgrind --callgrind-out-file="$TMP/cg.out" \
    "$BUILD/attraction_bench" --benchmark_filter="$filter" --benchmark_min_time=0.05 >/dev/null 2>&1
  awk -v fn="$5" '
    # Names are written once, "(id) name", then by id alone.
    function id_of(s) { if (match(s, /^\([0-9]+\)/)) return substr(s, RSTART, RLENGTH); return s }
    /^c?fn=\([0-9]+\) / { s = $0; sub(/^c?fn=/, "", s); i = id_of(s); if (index(s, fn "(")) want[i] = 1 }
    /^cfn=/ { s = $0; sub(/^cfn=/, "", s); hit = want[id_of(s)]; next }
    /^calls=/ { if (hit) { split($0, a, /[= ]/); calls += a[2]; take = 1 } next }
    take { cost += $2; take = 0; hit = 0 }
    END { if (calls) printf "%d\n", cost / calls; else print 0 }
  ' "$TMP/cg.out"
}

printf '%-15s %8s %6s %16s %16s %10s\n' step magnets level scan_instr grid_instr scan/grid
for what in AttractionStep PhysicsStep; do
  fn=One$what
  for level in 0 21; do
    for n in 10 50 200; do
      scan=$(count "$what" Reference "$n" "$level" "$fn")
      grid=$(count "$what" Grid "$n" "$level" "$fn")
      printf '%-15s %8d %6d %16d %16d %10.2f\n' "$what" "$n" "$level" "$scan" "$grid" "$(echo "$scan / $grid" | bc -l)"
    done
  done
done
