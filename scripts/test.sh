#!/usr/bin/env bash
# Installs what is missing, builds the asan preset (ASan + UBSan, warnings as errors), checks every
# shipped scene and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset asan >/dev/null
cmake --build --preset asan -j "${ORB_JOBS:-$(nproc)}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
shopt -s nullglob
scenes=(assets/scenes/*.json)
if [[ ${#scenes[@]} -gt 0 ]]; then
  build/asan/orbello --validate "${scenes[@]}"
else
  echo "test: no shipped scenes to validate yet"
fi

ctest --preset asan
