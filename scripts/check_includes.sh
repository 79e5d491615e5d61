#!/usr/bin/env bash
# Fails on an include arrow that must never exist between the layers of src/ (and on the product's
# name in the engine):
#   src/platform (the engine)        includes nothing of the game: core, match, menus, results,
#                                     selfplay, game; and never names the product
#   src/core                          includes no flow: match, menus, results, nor what sits above them
#   src/match, menus, results         include neither self-play nor the composition root (game/)
#   anything in src/                  includes nothing from app/ (the executable's shell)
# `--self-test` plants each kind of fault in a scratch tree and fails unless every one is caught.
set -euo pipefail

check() {  # check ROOT: prints each forbidden include, returns 1 if there is any
  local root=$1 bad=0
  rule() {  # rule FOLDER REGEX WHY
    local dir="$root/src/$1"
    [[ -d $dir ]] || return 0
    local hits
    hits=$(grep -rnE --include='*.h' --include='*.cpp' "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]($2)/" "$dir" || true)
    if [[ -n $hits ]]; then
      echo "check_includes: $3:" >&2
      sed "s|^$root/|  |" <<<"$hits" >&2
      bad=1
    fi
  }
  rule platform 'core|match|menus|results|selfplay|game|app' "the engine includes the game"
  rule core 'match|menus|results|selfplay|game|app' "core includes a flow"
  for flow in match menus results; do
    rule "$flow" 'selfplay|game|app' "a flow includes what is built on it"
  done
  rule selfplay 'app' "src/ includes the app shell"
  rule game 'app' "src/ includes the app shell"
  if [[ -d $root/src/platform ]] && grep -rniq "orbello" "$root/src/platform"; then
    echo "check_includes: the engine names the product:" >&2
    grep -rni "orbello" "$root/src/platform" | sed "s|^$root/|  |" >&2
    bad=1
  fi
  return $bad
}

if [[ ${1:-} == --self-test ]]; then
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  failed=0
  while IFS='|' read -r file line; do
    rm -rf "$scratch/src"
    mkdir -p "$scratch/src/$(dirname "$file")"
    printf '%s\n' "$line" > "$scratch/src/$file"
    if check "$scratch" 2>/dev/null; then
      echo "check_includes self-test: missed \"$line\" in src/$file" >&2
      failed=1
    fi
  done <<'CASES'
platform/Engine.cpp|#include "core/Magnet.h"
platform/ui/UI.h|  #  include <menus/ShopSystem.h>
core/Magnet.cpp|#include "match/CPUPlayer.h"
core/Magnet.cpp|#include "game/GameTypes.h"
menus/Shop.cpp|#include "selfplay/SelfPlay.h"
results/Note.cpp|#include "game/Product.h"
selfplay/SelfPlay.cpp|#include "app/App.h"
platform/Settings.cpp|const char* kFolder = "Orbello";
CASES
  rm -rf "$scratch/src"
  mkdir -p "$scratch/src/core" "$scratch/src/game"
  printf '#include "platform/Engine.h"\n' > "$scratch/src/core/Magnet.cpp"
  printf '#include "core/CoreTypes.h"\n#include "menus/MenuTypes.h"\n' > "$scratch/src/game/GameTypes.cpp"
  if ! check "$scratch"; then
    echo "check_includes self-test: refused allowed arrows" >&2
    failed=1
  fi
  [[ $failed == 0 ]] && echo "check_includes self-test: every planted fault caught"
  exit $failed
fi

cd "$(dirname "$0")/.."
check "$PWD" && echo "check_includes: no forbidden include"
