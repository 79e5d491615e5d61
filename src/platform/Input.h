#pragma once
// The primary pointer: the mouse, or the first finger on a touch screen (later fingers are ignored
// while it is down), or the scripted runner's injected events.
//
// Events are queued as they arrive and applied at the start of the next frame (the input system's
// BeginFrame), which first clears the "this frame" flags. A press and a release in the same frame both
// count: GetMouseButtonDown and GetMouseButtonUp are then both true for that frame.
#include <functional>

#include "platform/Math.h"
#include "platform/ScriptHooks.h"

union SDL_Event;

namespace orb {

class Input {
public:
    // Button 0 is the primary pointer (left mouse button or first finger); 1 right, 2 middle.
    static bool GetMouseButtonDown(int button = 0);
    static bool GetMouseButtonUp(int button = 0);
    static bool GetMouseButton(int button = 0);
    // Pixels from the top-left of the Screen canvas.
    static Vec2 mousePosition();

    // Mouse motion/button and finger events; others are ignored. Mouse events SDL synthesises from
    // touches (and the reverse) are dropped so one touch is one press.
    static void HandleSDLEvent(const SDL_Event& e);
    // Primary-pointer event at a canvas point (scripts, tests).
    static void Inject(Vec2 px, PointerAction action);
    // Maps mouse window pixels to canvas pixels (letterboxed window). Identity when unset.
    // Finger coordinates are normalised and are scaled by the Screen size directly.
    static void SetWindowMapping(std::function<Vec2(Vec2 windowPx)> map);

    // Forgets all state and queued events (new run, tests). Keeps the window mapping.
    static void Reset();
    // Registers the input system with the engine and fills the script hooks (pointer, and
    // worldToScreen/objectPoint through the main camera). Idempotent; every Input call does it too.
    static void Install();
};

}  // namespace orb
