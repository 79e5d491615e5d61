#!/usr/bin/env bash
# The browser build's tests: builds it (scripts/web.sh), runs the shipped scripts on its node build
# against the native binary NATIVE (default build/asan/orbello), then plays the page in headless
# Chromium.
set -euo pipefail
cd "$(dirname "$0")/../.."
native="${1:-build/asan/orbello}"

bash scripts/web.sh
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)

# The sanitized binary's leak report would count as a difference; known library leaks are suppressed
# as in ctest.
ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}" LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0" \
    node tests/web/node_scripts.mjs "$native" build/web-node/orbello-node.js

# The page in headless Chromium, by touch at a phone's size; screenshots in build/web-test/.
node tests/web/browser.test.mjs build/web
