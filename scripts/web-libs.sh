#!/usr/bin/env bash
# Builds SDL2, Bullet, Box2D and SQLite for the browser with emcc, from Debian's source packages of
# the versions the native build uses, into one prefix: usage web-libs.sh PREFIX. scripts/web.sh
# calls it only when no prefix for these versions (and this recipe) is cached yet.
set -euo pipefail

prefix="$1"
jobs="${ORB_JOBS:-$(nproc)}"
work="$(mktemp -d "${TMPDIR:-/tmp}/orbello-web-src.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$prefix/include" "$prefix/lib"

# The libraries are plain C and C++ with no exceptions across their API; -O2 keeps the .wasm small
# enough without -Oz (which clang-14 cannot build the game with anyway).
libflags="-O2"

fetch() {  # source package name and version -> its unpacked folder name on stdout
    local pkg="$1" version="$2"
    (cd "$work" && apt-get source -q --only-source "$pkg=$version" >"$work/$pkg.log" 2>&1) || {
        cat "$work/$pkg.log" >&2
        echo "web-libs: cannot fetch the source of $pkg $version" >&2
        exit 1
    }
    find "$work" -mindepth 1 -maxdepth 1 -type d -name "$pkg-*" -print -quit
}

cmake_lib() {  # name, source folder, extra cmake options...
    local name="$1" src="$2"
    shift 2
    echo "web-libs: $name"
    emcmake cmake -S "$src" -B "$work/build-$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_FLAGS_RELEASE="$libflags" -DCMAKE_CXX_FLAGS_RELEASE="$libflags" \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" >"$work/$name-configure.log" 2>&1 || {
        tail -40 "$work/$name-configure.log" >&2
        echo "web-libs: configuring $name failed" >&2
        exit 1
    }
    cmake --build "$work/build-$name" -j "$jobs" >"$work/$name-build.log" 2>&1 &&
        cmake --install "$work/build-$name" >>"$work/$name-build.log" 2>&1 || {
        tail -40 "$work/$name-build.log" >&2
        echo "web-libs: building $name failed" >&2
        exit 1
    }
}

src=$(fetch libsdl2 "$ORB_V_SDL2")
# SDL's own emscripten video (WebGL through the canvas) and audio drivers; one thread.
cmake_lib SDL2 "$src" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_THREADS=OFF -DSDL_PTHREADS=OFF -DSDL_TEST=OFF

src=$(fetch bullet "$ORB_V_BULLET")
# Single precision, as Debian's bullet.pc builds the native game.
cmake_lib Bullet "$src" -DUSE_DOUBLE_PRECISION=OFF -DBUILD_EXTRAS=OFF -DBUILD_BULLET2_DEMOS=OFF \
    -DBUILD_CPU_DEMOS=OFF -DBUILD_OPENGL3_DEMOS=OFF -DBUILD_UNIT_TESTS=OFF -DBUILD_BULLET3=OFF \
    -DBUILD_PYBULLET=OFF -DINSTALL_LIBS=ON -DBUILD_ENET=OFF -DBUILD_CLSOCKET=OFF

src=$(fetch box2d "$ORB_V_BOX2D")
cmake_lib Box2D "$src" -DBOX2D_BUILD_UNIT_TESTS=OFF -DBOX2D_BUILD_TESTBED=OFF -DBOX2D_BUILD_DOCS=OFF

# The source package has no amalgamation: the host's configure makes sqlite3.c (it needs tclsh).
src=$(fetch sqlite3 "$ORB_V_SQLITE")
echo "web-libs: SQLite"
mkdir -p "$work/build-sqlite"
(cd "$work/build-sqlite" && "$src/configure" --disable-tcl >configure.log 2>&1 && make -j "$jobs" sqlite3.c sqlite3.h >make.log 2>&1) || {
    tail -40 "$work/build-sqlite"/*.log >&2
    echo "web-libs: generating sqlite3.c failed" >&2
    exit 1
}
# One thread and no dlopen in a page.
emcc $libflags -c "$work/build-sqlite/sqlite3.c" -o "$work/build-sqlite/sqlite3.o" \
    -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION
emar rcs "$prefix/lib/libsqlite3.a" "$work/build-sqlite/sqlite3.o"
cp "$work/build-sqlite/sqlite3.h" "$src/src/sqlite3ext.h" "$prefix/include/" 2>/dev/null ||
    cp "$work/build-sqlite/sqlite3.h" "$prefix/include/"

echo "web-libs: done in $prefix"
