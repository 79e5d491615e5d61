#pragma once
// The desktop window around the phone-shaped canvas (RunWindowed in App.h is its entry point).
//
// A portrait window (540 x 1170 logical pixels, smaller if the display is), resizable, HiDPI aware,
// with the Screen::width x Screen::height canvas letterboxed in it; the pointer is mapped from window
// to canvas pixels. F11 toggles full screen. Escape (and a phone's back key) calls onBack.
// ORB_GLES=1 asks for an OpenGL ES 3.0 context even where desktop GL 3.3 is available.
#include <functional>

namespace orb {

struct WindowEvents {
    // The phone's back button. Default: nothing.
    static inline std::function<void()> onBack;
};

}  // namespace orb
