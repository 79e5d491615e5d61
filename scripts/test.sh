#!/usr/bin/env bash
# Installs what is missing, checks the include arrows between layers, builds the asan preset (ASan +
# UBSan, warnings as errors), checks every shipped scene, runs the whole test suite and the browser
# build's tests, then each libFuzzer target for FUZZ_SECONDS (default 60).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
# The layers' include arrows first: seconds, and a wrong arrow is a design fault, not a build one.
bash scripts/check_includes.sh --self-test
bash scripts/check_includes.sh
cmake --preset asan >/dev/null
cmake --build --preset asan -j "${ORB_JOBS:-$(nproc)}"
# Asserts run where CI runs: nothing in this build may compile them out.
if grep -q -- '-DNDEBUG' build/asan/compile_commands.json; then
  echo "test.sh: the asan build defines NDEBUG, so its asserts would not run" >&2
  exit 1
fi

# Every shipped scene; a file another scene includes is checked through it.
ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}" build/asan/orbello --validate

ctest --preset asan

# The browser build: the shipped scripts on its node build give what the native binary gives, and
# the page plays in headless Chromium.
bash tests/web/run.sh build/asan/orbello

# The fuzzers build with clang-14 in build/fuzz; committed regression inputs replay first.
FUZZ_JOBS="${FUZZ_JOBS:-${ORB_JOBS:-$(nproc)}}" bash scripts/fuzz.sh "${FUZZ_SECONDS:-60}"
