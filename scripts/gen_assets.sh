#!/usr/bin/env bash
# Builds the asset generators and regenerates assets/sounds, assets/sprites and the application
# icons in assets/icons.
#   scripts/gen_assets.sh [BUILD_DIR]      (default build/tools)
# Set CONTACT_SHEET=/path/sheet.png to also get every sprite on one checkerboard for review.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/tools}"
cxx="${CXX:-g++}"

if [[ ! -f /usr/include/stb/stb_image_write.h ]]; then
    echo "gen_assets: stb_image_write.h not found; install the Debian package libstb-dev" >&2
    exit 1
fi

mkdir -p "$build"
"$cxx" -std=c++20 -O2 -o "$build/gen_sounds" "$root/tools/gen_sounds.cpp"
"$cxx" -std=c++20 -O2 -o "$build/gen_sprites" "$root/tools/gen_sprites.cpp"

"$build/gen_sounds" "$root/assets/sounds"
if [[ -n "${CONTACT_SHEET:-}" ]]; then
    "$build/gen_sprites" "$root/assets/sprites" --icons "$root/assets/icons" --sheet "$CONTACT_SHEET"
else
    "$build/gen_sprites" "$root/assets/sprites" --icons "$root/assets/icons"
fi
