// What the page can ask of the running game (app/web/pre_page.js): script references and points,
// for the browser test; and the back gesture. Answers are JSON text, valid until the next call.
#if defined(__EMSCRIPTEN__)
#include <SDL.h>
#include <emscripten/emscripten.h>

#include <iostream>
#include <string>

#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/render/Renderer.h"
#include "platform/script/RefEval.h"
#include "platform/script/ScriptRunner.h"

namespace {

std::string& Answer() {
    static std::string a;
    return a;
}

const char* Reply(const orb::Json& j) {
    Answer() = j.dump();
    return Answer().c_str();
}

}  // namespace

extern "C" {

// {"value": ...} for a script's VALUE-REF ("MagnetGameController.canPlay", "setting:Money"), or
// {"error": "..."}; a reference that cannot be followed now is {"missing": "why"}.
EMSCRIPTEN_KEEPALIVE const char* orb_web_value(const char* text) {
    using namespace orb::script;
    ValueRef ref;
    std::string err;
    if (!ParseRef(text, ref, err)) return Reply({{"error", err}});
    Value v;
    if (!Evaluate(ref, v, err)) return Reply({{"error", err}});
    switch (v.state) {
        case Value::State::Json: return Reply({{"value", v.json}});
        case Value::State::Object: return Reply({{"value", v.object ? v.object->Path() : std::string()}});
        case Value::State::Unset: return Reply({{"value", nullptr}, {"unset", true}});
        case Value::State::Missing: return Reply({{"missing", v.why}});
    }
    return Reply({{"error", "unknown value"}});
}

// {"x", "y"} in drawable pixels from the canvas's top left for a script's POINT ("#Type.Method",
// "@REF", "world X Y Z"), through the letterbox; or {"error": "..."}.
EMSCRIPTEN_KEEPALIVE const char* orb_web_point(const char* text) {
    using namespace orb::script;
    Script s = Parse(std::string("tap ") + text);
    if (!s.errors.empty()) return Reply({{"error", s.errors.front().Format()}});
    if (s.commands.size() != 1) return Reply({{"error", "one point expected"}});
    orb::Vec2 at;
    std::string err;
    ScriptRunner runner(s, 1.0 / 60, std::cerr);  // runs nothing: only its reading of the point
    if (!runner.ResolvePoint(s.commands.front(), at, err)) return Reply({{"error", err}});
    const orb::Letterbox& lb = orb::Renderer::Get().letterbox();
    int drawH = 0;
    if (SDL_Window* w = SDL_GL_GetCurrentWindow()) SDL_GL_GetDrawableSize(w, nullptr, &drawH);
    // The letterbox counts y from the bottom (GL); the page from the top.
    const float top = float(drawH - (lb.y + lb.height));
    return Reply({{"x", lb.x + at.x * lb.scale}, {"y", top + at.y * lb.scale}});
}

EMSCRIPTEN_KEEPALIVE int orb_web_frames() { return static_cast<int>(orb::Time::frameCount); }

// The browser's back action, as the window's Escape key.
EMSCRIPTEN_KEEPALIVE void orb_web_back() {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = SDLK_ESCAPE;
    e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    if (SDL_Window* w = SDL_GL_GetCurrentWindow()) e.key.windowID = SDL_GetWindowID(w);
    SDL_PushEvent(&e);
    e.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    SDL_PushEvent(&e);
}

}  // extern "C"
#endif
