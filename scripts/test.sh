#!/usr/bin/env bash
# Installs what is missing, builds the asan preset (ASan + UBSan, warnings as errors), checks every
# shipped scene and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset asan >/dev/null
cmake --build --preset asan -j "${ORB_JOBS:-$(nproc)}"

# Every shipped scene; a file another scene includes is checked through it.
ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}" build/asan/orbello --validate

ctest --preset asan
