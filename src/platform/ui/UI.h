#pragma once
// The UI system: layout of canvases, hit testing of the primary pointer, focus, and the draw list the
// renderer reads.
//
// Each frame, in the UI system's BeginFrame (after input is polled, before any physics step or
// Update), the pointer is hit-tested against every visible raycast target in draw order:
// root canvases by sortingOrder (equal orders: creation order), then within a canvas depth-first,
// later siblings on top. The topmost target under the point takes the press: an Image or Text with
// raycastTarget, a Button's or InputField's own rectangle. The button owning that target (the target's
// object or its nearest ancestor with a Button) is pressed; the click fires on release over the same
// button, once. A non-interactable button, or a bare panel, swallows the tap.
// Hidden objects, disabled components and rectangles scaled to zero take nothing.
//
// The game's board input asks ConsumedThisFrame() (or PointerOverUI()) so that UI in front of the 3D
// scene takes the tap and the board does not also get it.
#include <optional>
#include <string>
#include <vector>

#include "platform/Math.h"
#include "platform/ui/RectTransform.h"

namespace orb {

class Button;
class Canvas;
class Component;
class GameObject;
class Image;
class InputField;
class Text;

struct UIDrawItem {
    enum class Kind { Image, Text, Caret };
    Kind kind = Kind::Image;
    const Component* source = nullptr;  // the Image, Text or InputField
    Mat4 rectToScreen;   // rect space (canvas units, top-left origin, y down) -> screen pixels, press scale included
    Vec2 size;           // rect size, canvas units
    Color color;         // the component's colour times the button tint
    float rasterScale = 1;  // screen pixels per canvas unit (for text atlas resolution)
    int canvasOrder = 0;
};

class UI {
public:
    // The pointer is over a visible raycast target: at this frame's press or release when there was one,
    // else the pointer's point at the frame's start tested against the UI as it stands when asked.
    static bool PointerOverUI();
    // This frame's press or release belongs to the UI: the press landed on a raycast target, or the
    // release ends a press that did (or lands on one). The board must ignore the pointer then.
    static bool ConsumedThisFrame();

    // Topmost raycast target under a screen point (pixels, top-left origin), or null.
    static GameObject* Raycast(Vec2 screen);
    // The button a tap at this point would reach (interactable or not), or null.
    static Button* ButtonAt(Vec2 screen);
    // Screen point of the topmost visible interactable button bound to Type.Method that a tap at its
    // centre would reach; err lists what is bound but unavailable when there is none.
    static std::optional<Vec2> ButtonPoint(const std::string& type, const std::string& method, std::string& err);

    // Everything to draw, in draw order (first is at the back). Rebuilt on each call from the
    // current state, so a capture taken mid-frame sees objects hidden earlier in the frame.
    static const std::vector<UIDrawItem>& DrawList();
    // Root canvases in draw order.
    static std::vector<Canvas*> Canvases();

    static InputField* focused();
    static void Focus(InputField* f);  // null unfocuses

    // Feeds one pointer sample, as BeginFrame does with Input's primary pointer.
    static void ProcessPointer(Vec2 screen, bool pressedThisFrame, bool releasedThisFrame);
    // Adds the UI system to the engine (Phase::UI); the boot does it.
    static void Install();
    // Fills the script hooks that need the UI (buttonPoint, typeText, objectPoint, property) and adds
    // the scene check that UI components sit on RectTransforms. Text typed through typeText is applied
    // at the start of the next frame, as typed keys are.
    static void InstallScriptHooks();
    // Forgets press and focus state (new run, tests).
    static void Reset();
};

}  // namespace orb
