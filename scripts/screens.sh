#!/usr/bin/env bash
# Regenerates docs/screens/*.png: every script in tests/screens/ is played headless with the real
# renderer (offscreen, no display needed) on a 540x1170 screen, the window's size, on a fresh store
# each, and its `screenshot` lines land in docs/screens/. ORBELLO=path/to/orbello uses that binary;
# otherwise the release preset is built.
set -euo pipefail
cd "$(dirname "$0")/.."

bin=${ORBELLO:-}
if [[ -z "$bin" ]]; then
  cmake --preset release >/dev/null
  cmake --build --preset release -j "${ORB_JOBS:-$(nproc)}" --target orbello >/dev/null
  bin=build/release/orbello
fi
bin=$(realpath "$bin")

out=docs/screens
mkdir -p "$out"
# Only the pictures these scripts make go first: others there (the browser test's web_phone_*.png)
# are kept.
grep -h '^screenshot ' tests/screens/*.orb | awk '{print $2}' | sort -u | while read -r png; do
  rm -f "$out/$png"
done
store=$(mktemp -d)
trap 'rm -rf "$store"' EXIT
# Shared pictures go to a pictures folder of the run's own, not the user's.
mkdir -p "$store/config"
echo "XDG_PICTURES_DIR=\"$store/Pictures\"" >"$store/config/user-dirs.dirs"

failed=0
for script in tests/screens/*.orb; do
  name=$(basename "$script" .orb)
  rm -rf "${store:?}/$name"
  # A script with the line `# screens: damaged-store` starts on a store that fails its checks.
  if grep -qx '# screens: damaged-store' "$script"; then
    mkdir -p "$store/$name"
    head -c 8192 /dev/zero | tr '\0' x >"$store/$name/settings.db"
  fi
  # Offscreen even with a display: the pictures must not depend on the desktop they were made on.
  if (cd "$out" && env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME="$store/config" \
        "$bin" --headless --render --screen 540x1170 --script "../../$script" --data-dir "$store/$name" >"$store/$name.log" 2>&1); then
    echo "screens: $name: $(grep -c '^screenshot ' "$script") pictures"
  else
    echo "screens: $name FAILED:" >&2
    grep -v '^audio:' "$store/$name.log" >&2 || true
    failed=1
  fi
done
ls "$out"/*.png | sed 's|^|  |'
exit $failed
