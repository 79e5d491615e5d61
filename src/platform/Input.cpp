/*
 * Turns pointer and key events, queued as they arrive, into per-frame state that game code polls.
 * The Inject calls only append to queues in one shared InputSystem. Its BeginFrame, which the
 * engine can run once Install has registered the system, replays those queues into the held, down,
 * up, position and key state that the getters read. An injected event is therefore invisible until
 * the next BeginFrame. Install also points the script hooks at the same Inject calls, so scripted
 * input takes the same path.
 */
#include "platform/Input.h"

#include <algorithm>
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
    // Carries over from frame to frame, while `down` and `up` are rebuilt by each BeginFrame.
    bool held[3] = {};
    bool down[3] = {};
    bool up[3] = {};
    Vec2 pos{};
    bool installed = false;
    std::vector<Input::KeyEvent> keyQueue, keysNow;
    std::vector<Key> taken;  // this frame's presses already taken

    void BeginFrame() override {
        keysNow = std::move(keyQueue);
        // A moved-from vector has unspecified contents, so it is emptied explicitly before new
        // events arrive.
        keyQueue.clear();
        taken.clear();
        for (int b = 0; b < 3; ++b) down[b] = up[b] = false;
        for (const PointerEvent& e : queue) {
            pos = e.pos;
            // Motion carries button -1, which must not reach the array indexing below.
            if (e.button < 0) continue;
            if (e.press) {
                // A press while held (a second device) is not a new press.
                if (!held[e.button]) down[e.button] = true;
                held[e.button] = true;
            } else if (held[e.button]) {
                // A release counts only after a press, so a stray one leaves `up` false.
                held[e.button] = false;
                up[e.button] = true;
            }
        }
        queue.clear();
    }
};

InputSystem& Sys() {
    static InputSystem s;
    return s;
}

bool Valid(int button) { return button >= 0 && button < 3; }

}  // namespace

void Input::Install() {
    InputSystem& s = Sys();
    // Without this guard a second call would register the system again and wrap objectPoint around
    // itself.
    if (!s.installed) {
        s.installed = true;
        Engine::Get().AddSystem(&s, Phase::Input);
        ScriptHooks::pointer = [](Vec2 p, PointerAction a) { Input::Inject(p, a); };
        // Non-empty text wins: the key press passed with it is dropped.
        ScriptHooks::key = [](KeyPress k, const std::string& text) { text.empty() ? Input::InjectKey(k) : Input::InjectText(text); };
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
            // The hook is looked up at call time, so a worldToScreen installed later is used here
            // too.
            return ScriptHooks::worldToScreen ? ScriptHooks::worldToScreen(g->transform()->position()) : std::nullopt;
        };
    }
}

bool Input::GetMouseButtonDown(int button) { return Valid(button) && Sys().down[button]; }
bool Input::GetMouseButtonUp(int button) { return Valid(button) && Sys().up[button]; }
bool Input::GetMouseButton(int button) { return Valid(button) && Sys().held[button]; }
Vec2 Input::mousePosition() { return Sys().pos; }

void Input::Inject(Vec2 px, PointerAction action) {
    Sys().queue.push_back({action == PointerAction::Move ? -1 : 0, action == PointerAction::Press, px});
}

void Input::InjectButton(Vec2 px, int button, bool press) {
    if (Valid(button)) Sys().queue.push_back({button, press, px});
}

void Input::InjectKey(KeyPress k) { Sys().keyQueue.push_back({k, {}}); }
void Input::InjectText(const std::string& utf8) {
    // An empty text entry would pass for a key press in GetKeyDown, and its default key is Escape.
    if (!utf8.empty()) Sys().keyQueue.push_back({{}, utf8});
}
const std::vector<Input::KeyEvent>& Input::KeysThisFrame() { return Sys().keysNow; }
bool Input::GetKeyDown(Key k) {
    for (const KeyEvent& e : Sys().keysNow)
        if (e.text.empty() && e.press.key == k) return true;
    return false;
}

bool Input::TakeKeyDown(Key k) {
    InputSystem& s = Sys();
    // Taking is tracked per key and hides the press from TakeKeyDown only; GetKeyDown still
    // reports it.
    if (!GetKeyDown(k) || std::find(s.taken.begin(), s.taken.end(), k) != s.taken.end()) return false;
    s.taken.push_back(k);
    return true;
}

void Input::Reset() {
    // `installed` stays set, because the engine registration and the hooks outlive a reset.
    InputSystem& s = Sys();
    s.taken.clear();
    s.queue.clear();
    s.keyQueue.clear();
    s.keysNow.clear();
    for (int b = 0; b < 3; ++b) s.held[b] = s.down[b] = s.up[b] = false;
    s.pos = {};
}

}  // namespace orb
