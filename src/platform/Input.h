#pragma once
// The primary pointer: the mouse, or the first finger on a touch screen (later fingers are ignored
// while it is down), or the scripted runner's events. All arrive through Inject, in canvas pixels:
// the window converts its own events before handing them over, as a script does.
//
// Events are queued as they arrive and applied at the start of the next frame (the input system's
// BeginFrame), which first clears the "this frame" flags. A press and a release in the same frame both
// count: GetMouseButtonDown and GetMouseButtonUp are then both true for that frame.
//
// The keyboard goes the same way: key presses and typed text, in the order they came, are this
// frame's from BeginFrame until the next one. A press is one event (a held key repeats as more).
#include <string>
#include <vector>

#include "platform/Keys.h"
#include "platform/Math.h"
#include "platform/ScriptHooks.h"

namespace orb {

class Input {
public:
    // Button 0 is the primary pointer (left mouse button or first finger); 1 right, 2 middle.
    static bool GetMouseButtonDown(int button = 0);
    static bool GetMouseButtonUp(int button = 0);
    static bool GetMouseButton(int button = 0);
    // Pixels from the top-left of the Screen canvas.
    static Vec2 mousePosition();

    // Primary-pointer event at a canvas point (window, scripts, tests).
    static void Inject(Vec2 px, PointerAction action);
    // A press or release of button 0-2 at a canvas point (the window's mouse buttons).
    static void InjectButton(Vec2 px, int button, bool press);

    // A key press or a piece of typed text (UTF-8), handled on the next frame.
    struct KeyEvent {
        KeyPress press;
        std::string text;  // non-empty for typed text; `press` is then unused
    };
    static void InjectKey(KeyPress k);
    static void InjectText(const std::string& utf8);
    // This frame's key presses and text, in order.
    static const std::vector<KeyEvent>& KeysThisFrame();
    static bool GetKeyDown(Key k);
    // GetKeyDown for the first reader of this frame only: a press that closes a dialog must not also
    // open the next one.
    static bool TakeKeyDown(Key k);

    // Forgets all state and queued events (new run, tests).
    static void Reset();
    // Registers the input system with the engine and fills the script hooks (pointer, and
    // worldToScreen/objectPoint through the main camera). Idempotent; every Input call does it too.
    static void Install();
};

}  // namespace orb
