#pragma once
// Seams through which the scripted runner reaches modules it must not depend on directly
// (input, camera, UI, capture, adverts). Each module fills its slots when it starts; an empty slot
// makes the script command that needs it fail with a clear message.
#include <functional>
#include <optional>
#include <string>

#include "platform/Keys.h"
#include "platform/Math.h"
#include "platform/Reflect.h"

namespace orb {

class GameObject;
class Component;

enum class PointerAction { Press, Move, Release };

struct ScriptHooks {
    // Injects a primary-pointer event at a screen point (pixels from the top left).
    static inline std::function<void(Vec2, PointerAction)> pointer;
    // Queues a press and release of a key, or typed text when `text` is not empty, as the window's
    // keyboard does; handled on the next frame.
    static inline std::function<void(KeyPress, const std::string& text)> key;
    // Main camera's projection of a world point to screen pixels (nullopt when behind the camera).
    static inline std::function<std::optional<Vec2>(Vec3)> worldToScreen;
    // Screen point of an object: the centre of its UI rectangle, or its world position projected.
    static inline std::function<std::optional<Vec2>(GameObject*)> objectPoint;
    // Centre of the topmost visible interactable button bound to Type.Method; err says why not.
    static inline std::function<std::optional<Vec2>(const std::string& type, const std::string& method, std::string& err)>
        buttonPoint;
    // Types text into an input field on the object (focus, characters, value-changed).
    static inline std::function<bool(GameObject*, const std::string& text, std::string& err)> typeText;
    // Writes the current frame as PNG.
    static inline std::function<bool(const std::string& file, std::string& err)> screenshot;
    // `ads fail|ok`
    static inline std::function<void(bool fail)> adsFail;
    // Extra value properties of an object (".text", ".fillAmount", ".interactable"): nullopt if none.
    static inline std::function<std::optional<Json>(GameObject*, const std::string& prop)> property;
};

}  // namespace orb
