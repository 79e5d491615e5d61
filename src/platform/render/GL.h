#pragma once
// The GL entry points: libepoxy's dispatch on the desktop, WebGL 2 (ES 3.0) in a browser page.
#if defined(__EMSCRIPTEN__)
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif

namespace orb::gpu {

// Desktop GL (3.3 core) rather than ES 3.0 on the current context.
inline bool ContextIsDesktopGL() {
#if defined(__EMSCRIPTEN__)
    return false;
#else
    return epoxy_is_desktop_gl();
#endif
}

}  // namespace orb::gpu
