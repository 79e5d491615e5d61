#!/usr/bin/env bash
# Builds the browser version of the game into build/web/ (index.html, orbello.js, orbello.wasm and
# orbello.data, the packed assets) and the node build the tests run scripts on (build/web-node/).
# Installs what is missing first: Debian's emscripten and chromium, the tools to build the libraries
# from Debian's source packages, and npm.
#
#   bash scripts/web.sh                build
#   bash scripts/web.sh --serve [PORT] build, then serve build/web on 127.0.0.1 (default port 8080)
#
# The libraries are built once per version into $ORB_WEB_CACHE (default ~/.cache/orbello-web) and
# reused while Debian's versions, emscripten's and the recipe stay the same.
set -euo pipefail
cd "$(dirname "$0")/.."

serve=0
port=8080
while [[ $# -gt 0 ]]; do
    case "$1" in
        --serve)
            serve=1
            if [[ $# -gt 1 && "$2" =~ ^[0-9]+$ ]]; then port="$2"; shift; fi
            ;;
        -h | --help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "web.sh: unknown option \"$1\" (try --help)" >&2; exit 2 ;;
    esac
    shift
done

bash scripts/setup.sh

as_root=()
if [[ $(id -u) -ne 0 ]]; then
    as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive

missing=()
for p in emscripten chromium dpkg-dev tcl ninja-build python3; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "installed" ]] || missing+=("$p")
done
# Any npm will do (a node from elsewhere brings its own, which Debian's npm would conflict with).
command -v npm >/dev/null || missing+=(npm)
if [[ ${#missing[@]} -gt 0 ]]; then
    echo "web.sh: installing ${missing[*]}"
    "${as_root[@]}" apt-get update
    "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

# deb-src lines for the same Debian suites as the deb lines, so apt-get source finds the libraries.
if ! apt-get source --print-uris libsdl2 >/dev/null 2>&1; then
    echo "web.sh: adding deb-src lines for Debian's suites"
    list=/etc/apt/sources.list.d/orbello-deb-src.sources
    {
        for f in /etc/apt/sources.list.d/*.sources; do
            [[ -f "$f" && "$f" != "$list" ]] || continue
            # Each deb822 stanza of Debian's archive, as deb-src.
            awk 'BEGIN { RS = ""; ORS = "\n\n" }
                 /URIs:[^\n]*debian\.org/ && /Types:[^\n]*deb/ && !/Types:[^\n]*deb-src/ {
                     sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f"
        done
    } | "${as_root[@]}" tee "$list" >/dev/null
    if [[ -f /etc/apt/sources.list ]]; then
        grep -E '^deb [^#]*debian\.org' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
            "${as_root[@]}" tee /etc/apt/sources.list.d/orbello-deb-src.list >/dev/null || true
    fi
    "${as_root[@]}" apt-get update
fi

# Debian's node looks for acorn (emcc's JS optimiser needs it) here; another node does not.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"

srcversion() { dpkg-query -W -f='${source:Version}' "$1"; }
export ORB_V_SDL2=$(srcversion libsdl2-dev) ORB_V_BULLET=$(srcversion libbullet-dev)
export ORB_V_BOX2D=$(srcversion libbox2d-dev) ORB_V_SQLITE=$(srcversion libsqlite3-dev)
emversion=$(dpkg-query -W -f='${Version}' emscripten)
key=$({
    echo "emscripten $emversion sdl2 $ORB_V_SDL2 bullet $ORB_V_BULLET box2d $ORB_V_BOX2D sqlite $ORB_V_SQLITE"
    cat scripts/web-libs.sh
} | sha256sum | cut -c1-16)
cache="${ORB_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/orbello-web}"
prefix="$cache/libs-$key"
mkdir -p "$cache"
(
    # One build at a time per cache; a second caller waits and then reuses it.
    flock 9
    if [[ ! -f "$prefix/.complete" ]]; then
        echo "web.sh: building the libraries for the browser into $prefix"
        rm -rf "$prefix"
        start=$SECONDS
        bash scripts/web-libs.sh "$prefix"
        touch "$prefix/.complete"
        echo "web.sh: libraries built in $((SECONDS - start)) s"
    fi
) 9>"$cache/.lock"

emcmake cmake -S . -B build/web-cmake -G Ninja -DCMAKE_BUILD_TYPE=Release -DORB_WEB_PREFIX="$prefix" \
    -DORB_BUILD_TESTS=OFF -DORB_BUILD_BENCH=OFF >/dev/null
cmake --build build/web-cmake --target orbello orbello_node -j "${ORB_JOBS:-$(nproc)}"

rm -rf build/web build/web-node
mkdir -p build/web build/web-node
cp build/web-cmake/orbello.js build/web-cmake/orbello.wasm build/web-cmake/orbello.data build/web/
cp app/web/index.html build/web/
cp build/web-cmake/orbello-node.js build/web-cmake/orbello-node.wasm build/web-node/
echo "web.sh: built build/web ($(du -sh build/web | cut -f1)) and build/web-node"

if [[ $serve -eq 1 ]]; then
    echo "web.sh: serving build/web at http://127.0.0.1:$port/ (Ctrl-C stops)"
    exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build/web
fi
