#include "platform/Input.h"

#include <SDL.h>

#include <vector>

#include "platform/Camera.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Screen.h"
#include "platform/Transform.h"

namespace orb {

namespace {

struct PointerEvent {
    int button;  // 0 primary, 1 right, 2 middle; -1 motion only
    bool press;
    Vec2 pos;
};

struct InputSystem : EngineSystem {
    std::vector<PointerEvent> queue;
    bool held[3] = {};
    bool down[3] = {};
    bool up[3] = {};
    Vec2 pos{};
    bool fingerDown = false;
    SDL_FingerID finger = 0;
    std::function<Vec2(Vec2)> windowMap;
    bool installed = false;

    void BeginFrame() override {
        for (int b = 0; b < 3; ++b) down[b] = up[b] = false;
        for (const PointerEvent& e : queue) {
            pos = e.pos;
            if (e.button < 0) continue;
            if (e.press) {
                // A press while held (a second device) is not a new press.
                if (!held[e.button]) down[e.button] = true;
                held[e.button] = true;
            } else if (held[e.button]) {
                held[e.button] = false;
                up[e.button] = true;
            }
        }
        queue.clear();
    }

    Vec2 MapMouse(float x, float y) const { return windowMap ? windowMap(Vec2{x, y}) : Vec2{x, y}; }
};

InputSystem& Sys() {
    static InputSystem s;
    if (!s.installed) {
        s.installed = true;
        Engine::Get().AddSystem(&s);
        ScriptHooks::pointer = [](Vec2 p, PointerAction a) { Input::Inject(p, a); };
        ScriptHooks::worldToScreen = [](Vec3 w) -> std::optional<Vec2> {
            Camera* cam = Camera::main();
            if (!cam) return std::nullopt;
            return cam->WorldToScreenPoint(w);
        };
        // World objects project their position; a module that knows other kinds of objects (UI
        // rectangles) installs its own hook first or wraps this one.
        auto previous = ScriptHooks::objectPoint;
        ScriptHooks::objectPoint = [previous](GameObject* g) -> std::optional<Vec2> {
            if (!g) return std::nullopt;
            if (previous)
                if (auto p = previous(g)) return p;
            return ScriptHooks::worldToScreen ? ScriptHooks::worldToScreen(g->transform()->position()) : std::nullopt;
        };
    }
    return s;
}

bool Valid(int button) { return button >= 0 && button < 3; }

}  // namespace

void Input::Install() { Sys(); }

bool Input::GetMouseButtonDown(int button) { return Valid(button) && Sys().down[button]; }
bool Input::GetMouseButtonUp(int button) { return Valid(button) && Sys().up[button]; }
bool Input::GetMouseButton(int button) { return Valid(button) && Sys().held[button]; }
Vec2 Input::mousePosition() { return Sys().pos; }

void Input::Inject(Vec2 px, PointerAction action) {
    Sys().queue.push_back({action == PointerAction::Move ? -1 : 0, action == PointerAction::Press, px});
}

void Input::SetWindowMapping(std::function<Vec2(Vec2)> map) { Sys().windowMap = std::move(map); }

void Input::Reset() {
    InputSystem& s = Sys();
    s.queue.clear();
    for (int b = 0; b < 3; ++b) s.held[b] = s.down[b] = s.up[b] = false;
    s.pos = {};
    s.fingerDown = false;
}

void Input::HandleSDLEvent(const SDL_Event& e) {
    InputSystem& s = Sys();
    auto mouseButton = [](uint8_t b) { return b == SDL_BUTTON_LEFT ? 0 : b == SDL_BUTTON_RIGHT ? 1 : b == SDL_BUTTON_MIDDLE ? 2 : -2; };
    auto fingerPos = [](float x, float y) { return Vec2{x * float(Screen::width), y * float(Screen::height)}; };
    switch (e.type) {
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) return;  // the finger events carry this touch
            s.queue.push_back({-1, false, s.MapMouse(float(e.motion.x), float(e.motion.y))});
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID) return;
            int b = mouseButton(e.button.button);
            if (b < 0) return;
            s.queue.push_back({b, e.type == SDL_MOUSEBUTTONDOWN, s.MapMouse(float(e.button.x), float(e.button.y))});
            break;
        }
        case SDL_FINGERDOWN:
            if (e.tfinger.touchId == SDL_MOUSE_TOUCHID || s.fingerDown) return;  // later fingers are ignored
            s.fingerDown = true;
            s.finger = e.tfinger.fingerId;
            s.queue.push_back({0, true, fingerPos(e.tfinger.x, e.tfinger.y)});
            break;
        case SDL_FINGERMOTION:
            if (!s.fingerDown || e.tfinger.fingerId != s.finger || e.tfinger.touchId == SDL_MOUSE_TOUCHID) return;
            s.queue.push_back({-1, false, fingerPos(e.tfinger.x, e.tfinger.y)});
            break;
        case SDL_FINGERUP:
            if (!s.fingerDown || e.tfinger.fingerId != s.finger || e.tfinger.touchId == SDL_MOUSE_TOUCHID) return;
            s.fingerDown = false;
            s.queue.push_back({0, false, fingerPos(e.tfinger.x, e.tfinger.y)});
            break;
        default: break;
    }
}

}  // namespace orb
