# The browser build (emcmake, from scripts/web.sh): the libraries come from ORB_WEB_PREFIX, built
# with emcc from Debian's sources; GL is the browser's WebGL 2 and OpenAL emscripten's own.
if(NOT ORB_WEB_PREFIX)
  message(FATAL_ERROR "the browser build needs -DORB_WEB_PREFIX=<folder of the emcc-built libraries>; run scripts/web.sh")
endif()

# Header-only libraries straight from Debian, without putting the host's /usr/include (glibc's
# headers) on the path.
set(ORB_WEB_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${ORB_WEB_HOST_HEADERS})
file(CREATE_LINK /usr/include/nlohmann ${ORB_WEB_HOST_HEADERS}/nlohmann SYMBOLIC)
set(ORB_STB_DIR /usr/include/stb)

add_library(orb_web_libs INTERFACE)
target_include_directories(orb_web_libs SYSTEM INTERFACE ${ORB_WEB_PREFIX}/include ${ORB_WEB_PREFIX}/include/bullet
  ${ORB_WEB_HOST_HEADERS})
# Ahead of the system folders: emscripten's sysroot has an SDL 1 <SDL.h> of its own.
target_include_directories(orb_web_libs INTERFACE ${ORB_WEB_PREFIX}/include/SDL2)
target_link_libraries(orb_web_libs INTERFACE
  ${ORB_WEB_PREFIX}/lib/libSDL2.a ${ORB_WEB_PREFIX}/lib/libbox2d.a ${ORB_WEB_PREFIX}/lib/libsqlite3.a
  ${ORB_WEB_PREFIX}/lib/libBulletDynamics.a ${ORB_WEB_PREFIX}/lib/libBulletCollision.a
  ${ORB_WEB_PREFIX}/lib/libLinearMath.a -lopenal)

# The scene loader reports bad JSON by exception; the coroutines' symmetric transfer needs tail calls
# (which in turn rules out ASYNCIFY, so the frame loop is the browser's).
add_compile_options(-fexceptions -mtail-call -Wno-deprecated-experimental-coroutine)
# WebGL 2 in both builds: the node one links the renderer too, and never starts it.
add_link_options(-fexceptions -mtail-call -sALLOW_MEMORY_GROWTH=1 -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  -sFULL_ES3=1)

# The page downloads the .wasm: -Os makes it 3.3 MB (1.1 MB gzip) where -O3 makes it 3.6 MB.
# (-Oz is out: clang-14 crashes on one of the game's coroutines.)
set(CMAKE_CXX_FLAGS_RELEASE "-Os -DNDEBUG")
set(CMAKE_C_FLAGS_RELEASE "-Os -DNDEBUG")

set(ORB_PLATFORM_LIBS orb_web_libs)
# No assets folder is compiled in: the page finds its packed data at /assets (app/App.cpp's
# LocateAssets), the node build what $ORB_ASSETS says.

# Link options of the page (orbello.js + .wasm + .data) and of the node build of the same game that
# runs scripts on the real file system (orbello-node.js).
set(ORB_WEB_PAGE_LINK
  -sENVIRONMENT=web -lidbfs.js
  -sEXPORTED_RUNTIME_METHODS=ccall
  # The page's own calls in (src/platform/web/PageHooks.cpp); naming them also links them in.
  -sEXPORTED_FUNCTIONS=_main,_orb_web_value,_orb_web_point,_orb_web_frames,_orb_web_back
  "SHELL:--js-library ${CMAKE_SOURCE_DIR}/app/web/library_orbello.js"
  "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/app/web/pre_page.js"
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets@/assets"
  # The desktop's icons (236 KB): a page's icon is the site's, not the game window's.
  "SHELL:--exclude-file ${CMAKE_SOURCE_DIR}/assets/icons"
  "SHELL:--preload-file /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf@/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
  "SHELL:--preload-file /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf@/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf")
set(ORB_WEB_NODE_LINK
  -sENVIRONMENT=node -sNODERAWFS=1 -sEXIT_RUNTIME=1
  "SHELL:--js-library ${CMAKE_SOURCE_DIR}/app/web/library_orbello.js"
  "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/app/web/pre_node.js")
# Relink when the page's scripts or the packed assets change.
file(GLOB_RECURSE ORB_WEB_ASSET_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/*)
set(ORB_WEB_PAGE_DEPENDS ${CMAKE_SOURCE_DIR}/app/web/library_orbello.js ${CMAKE_SOURCE_DIR}/app/web/pre_page.js
  ${ORB_WEB_ASSET_FILES})
set(ORB_WEB_NODE_DEPENDS ${CMAKE_SOURCE_DIR}/app/web/library_orbello.js ${CMAKE_SOURCE_DIR}/app/web/pre_node.js)
