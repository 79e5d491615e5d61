#!/usr/bin/env bash
# Builds the libFuzzer targets with clang-14 in build/fuzz and runs each for SECONDS (default 60).
# Each run starts from a temporary copy of its seed corpus, so the committed corpus never grows.
# Committed regression inputs are replayed first. Exits non-zero if any target crashes.
#
#   scripts/fuzz.sh [SECONDS]          all targets
#   FUZZ_TARGETS="settings_fuzz" scripts/fuzz.sh 600
#   FUZZ_JOBS=6 sets the build parallelism.
set -euo pipefail

SECONDS_EACH="${1:-60}"
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$ROOT/build/fuzz"
CORPORA="$ROOT/tests/fuzz/corpus"
REGRESSIONS="$ROOT/tests/fuzz/regressions"
ARTIFACTS="$BUILD/artifacts"

CC="${CC:-clang-14}"
CXX="${CXX:-clang++-14}"
command -v "$CXX" >/dev/null || { echo "fuzz.sh: $CXX not found (apt-get install clang-14 libclang-rt-14-dev)" >&2; exit 2; }

# Asserts stay on (no -DNDEBUG): a broken assumption is a finding too.
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER="$CC" -DCMAKE_CXX_COMPILER="$CXX" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g" \
  -DORB_FUZZ=ON -DORB_BUILD_TESTS=OFF -DORB_BUILD_BENCH=OFF >/dev/null

ALL_TARGETS="scene_loader_fuzz settings_fuzz script_parser_fuzz"
TARGETS=()
available="$(cmake --build "$BUILD" --target help)"
for t in ${FUZZ_TARGETS:-$ALL_TARGETS}; do
  # A target the build does not define would otherwise pass unfuzzed.
  grep -qw "$t" <<<"$available" || { echo "fuzz.sh: the build defines no target $t" >&2; exit 2; }
  TARGETS+=("$t")
done
cmake --build "$BUILD" -j"${FUZZ_JOBS:-6}" --target "${TARGETS[@]}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

status=0
for t in "${TARGETS[@]}"; do
  bin="$BUILD/$t"
  mkdir -p "$ARTIFACTS/$t"
  extra=()
  # The store reports every bad file on stderr; sanitizer reports still reach the terminal.
  [[ "$t" == settings_fuzz ]] && extra+=(-close_fd_mask=2)

  if compgen -G "$REGRESSIONS/$t/*" >/dev/null; then
    echo "== $t: replaying regressions"
    if ! "$bin" "${extra[@]}" "$REGRESSIONS/$t"/*; then
      echo "fuzz.sh: $t: a regression input crashes again" >&2
      status=1
      continue
    fi
  fi

  work="$(mktemp -d "/tmp/orb_fuzz_${t}_XXXXXX")"
  trap 'rm -rf "$work"' EXIT
  [[ -d "$CORPORA/$t" ]] && cp -r "$CORPORA/$t/." "$work/"
  echo "== $t: fuzzing for ${SECONDS_EACH}s"
  if ! "$bin" "${extra[@]}" -max_total_time="$SECONDS_EACH" -timeout=20 -rss_limit_mb=2560 -print_final_stats=1 \
      -artifact_prefix="$ARTIFACTS/$t/" "$work"; then
    echo "fuzz.sh: $t crashed; reproducer in $ARTIFACTS/$t/" >&2
    status=1
  fi
  rm -rf "$work"
  trap - EXIT
done
exit $status
