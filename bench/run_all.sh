#!/usr/bin/env bash
# Builds the benchmarks in Release and runs every one with the repetitions bench/README.md quotes.
# Raw outputs go to $OUT (default /tmp/orbello-bench-<date>); the README's table is read off them.
#
#   bash bench/run_all.sh [BUILD_DIR]        (default build/bench)
#
# Needs xvfb-run for the windowed start-up; without it that line is skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build/bench}
OUT=${OUT:-/tmp/orbello-bench-$(date +%Y%m%d-%H%M%S)}
JOBS=${JOBS:-6}
mkdir -p "$OUT"

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DORB_BUILD_BENCH=ON -DORB_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j"$JOBS" --target orbello attraction_bench physics_bench settings_bench frame_bench match_bench startup_bench

{
  echo "date: $(date -u +%Y-%m-%dT%H:%MZ)"
  echo "commit: $(git rev-parse --short HEAD)"
  echo "nproc: $(nproc)"
  echo "cpu: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //')"
  echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
} | tee "$OUT/machine.txt"

# Google Benchmark: repetitions in random order, so the machine's slow spells fall on every case alike.
GB=(--benchmark_repetitions=9 --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
    --benchmark_min_time=0.2)
"$BUILD/attraction_bench" "${GB[@]}" | tee "$OUT/attraction_bench.txt"
"$BUILD/physics_bench" "${GB[@]}" | tee "$OUT/physics_bench.txt"
ORB_BENCH_DIR=${ORB_BENCH_DIR:-/tmp} "$BUILD/settings_bench" "${GB[@]}" | tee "$OUT/settings_bench.txt"

"$BUILD/frame_bench" --runs 9 | tee "$OUT/frame_bench.txt"
/usr/bin/time -v "$BUILD/frame_bench" --runs 1 2>&1 | tee "$OUT/frame_bench_time_v.txt" | grep -E "Maximum resident|run|median"
"$BUILD/match_bench" --matches 9 | tee "$OUT/match_bench.txt"
# The game's own self-play: the computer's rules on both seats, invariants checked every frame.
SP=$(mktemp -d)
"$BUILD/orbello" selfplay --matches 20 --seed 1 --mode ai --data-dir "$SP" | tee "$OUT/selfplay_ai.txt" | grep -E "speed|invariants"
rm -rf "$SP"
"$BUILD/startup_bench" --runs 21 | tee "$OUT/startup_headless.txt"
if command -v xvfb-run >/dev/null; then
  xvfb-run -a "$BUILD/startup_bench" --runs 21 --windowed | tee "$OUT/startup_xvfb.txt"
fi
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$OUT/machine.txt"
echo "outputs in $OUT"
