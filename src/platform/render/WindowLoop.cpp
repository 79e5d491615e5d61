// Windows and GL contexts: the player's window and its frame loop, and the hidden one for offscreen
// rendering.
#include "platform/render/WindowLoop.h"

#include <SDL2/SDL.h>
#if defined(__linux__)
#include <dlfcn.h>
#include <link.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>
#include <thread>

#include "platform/App.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/PlatformTypes.h"
#include "platform/Random.h"
#include "platform/Runtime.h"
#include "platform/Screen.h"
#include "platform/services/ScreenCapture.h"
#include "platform/Settings.h"
#include "platform/World.h"
#include "platform/render/RendererImpl.h"
#include "platform/script/Recorder.h"
#include "platform/script/ScriptRunner.h"

namespace orb {

namespace {

bool EnvSet(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

bool InitVideo(std::string& err) {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    // With nowhere to show a window, SDL's EGL-backed offscreen driver still gives a context.
    if (!EnvSet("SDL_VIDEODRIVER") && !EnvSet("DISPLAY") && !EnvSet("WAYLAND_DISPLAY"))
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        err = std::string("cannot start video: ") + SDL_GetError();
        return false;
    }
    return true;
}

// Keeps the GL driver's libraries loaded for the rest of the process once a context has existed:
// SDL unloads them with the last GL window, and the driver's own leftovers would then be reported
// (and not be attributable) by the leak checker; reloading them is also slow.
void PinGlDriver() {
#if defined(__linux__)
    static bool done = false;
    if (done) return;
    done = true;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const char* name = info->dlpi_name;
            if (!name || !*name) return 0;
            std::string n(name);
            for (const char* key : {"mesa", "gallium", "_dri.so", "libLLVM", "glapi", "libGL", "libEGL", "libOpenGL"})
                if (n.find(key) != std::string::npos) {
                    dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
                    break;
                }
            return 0;
        },
        nullptr);
#endif
}

// Desktop GL 3.3 core first, then ES 3.0 (phones, and drivers without core profiles).
bool CreateGLWindow(const char* title, int w, int h, Uint32 flags, SDL_Window*& win, SDL_GLContext& ctx,
                    std::string& err) {
    const bool esOnly = EnvSet("ORB_GLES") && std::string(std::getenv("ORB_GLES")) != "0";
    struct Attempt {
        int profile, major, minor;
    };
    const Attempt attempts[] = {{SDL_GL_CONTEXT_PROFILE_CORE, 3, 3}, {SDL_GL_CONTEXT_PROFILE_ES, 3, 0}};
    err.clear();
    for (const Attempt& a : attempts) {
        if (esOnly && a.profile != SDL_GL_CONTEXT_PROFILE_ES) continue;
        SDL_GL_ResetAttributes();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, a.profile);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, a.major);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, a.minor);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        // Frames are drawn into our own multisampled targets; the window only shows the result.
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
        win = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags | SDL_WINDOW_OPENGL);
        if (!win) {
            err += std::string(err.empty() ? "" : "; ") + "window: " + SDL_GetError();
            continue;
        }
        ctx = SDL_GL_CreateContext(win);
        if (ctx) {
            SDL_GL_MakeCurrent(win, ctx);
            PinGlDriver();
            return true;
        }
        err += std::string(err.empty() ? "" : "; ") + (a.profile == SDL_GL_CONTEXT_PROFILE_ES ? "ES 3.0: " : "GL 3.3: ") +
               SDL_GetError();
        SDL_DestroyWindow(win);
        win = nullptr;
    }
    return false;
}

}  // namespace

bool Renderer::InitOffscreen(int w, int h) {
    Impl& m = *impl_;
    if (m.ready) {
        m.offscreenW = w, m.offscreenH = h;
        return true;
    }
    m.error.clear();
    if (!InitVideo(m.error)) return false;
    SDL_Window* win = nullptr;
    SDL_GLContext ctx = nullptr;
    if (!CreateGLWindow("orbello offscreen", 16, 16, SDL_WINDOW_HIDDEN, win, ctx, m.error)) {
        m.error = "no GL context: " + m.error;
        return false;
    }
    m.ownWindow = win;
    m.ownContext = ctx;
    if (!m.Init()) {
        Shutdown();
        return false;
    }
    m.onDemand = true;
    m.offscreenW = w, m.offscreenH = h;
    InstallRendererHooks(*this);
    return true;
}

void Renderer::Shutdown() {
    Impl& m = *impl_;
    if (m.ownContext) SDL_GL_MakeCurrent(static_cast<SDL_Window*>(m.ownWindow), static_cast<SDL_GLContext>(m.ownContext));
    m.Release();
    if (m.ownContext) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(m.ownContext));
    if (m.ownWindow) SDL_DestroyWindow(static_cast<SDL_Window*>(m.ownWindow));
    m.ownContext = m.ownWindow = nullptr;
    Engine::Get().RemoveSystem(this);
    ScreenCapture::SetFrameGrabber(nullptr);
}

namespace {

// The same start as a headless run, so a session behaves the same on screen and off. `beforeScene`
// runs once the modules are registered, before the scene is built. A replay opens no store: it runs
// on the settings its script seeds, in memory.
bool BootGame(const AppOptions& o, const std::function<bool()>& beforeScene) {
    ResetRuntime();
    if (o.replay.empty()) Settings::Open(DataDirFor(o));
    Random::Seed(o.seed);
    RegisterPlatformTypes();
    if (registerGameTypes) registerGameTypes();
    if (beforeScene && !beforeScene()) return false;
    World& w = World::Get();
    w.SetBuildScenes(o.scene.empty() ? DefaultBuildScenes() : std::vector<std::string>{o.scene});
    std::vector<std::string> errors;
    if (!w.LoadSceneNow(0, &errors)) {
        for (const auto& e : errors) std::fprintf(stderr, "%s\n", e.c_str());
        if (errors.empty()) std::fprintf(stderr, "%s: cannot load scene\n", w.BuildScenes()[0].c_str());
        return false;
    }
    return true;
}

struct Window {
    SDL_Window* win = nullptr;
    SDL_GLContext ctx = nullptr;
    int winW = 0, winH = 0;    // window points (mouse coordinates)
    int drawW = 0, drawH = 0;  // drawable pixels
    ~Window() {
        if (ctx) SDL_GL_DeleteContext(ctx);
        if (win) SDL_DestroyWindow(win);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    void Measure() {
        SDL_GetWindowSize(win, &winW, &winH);
        SDL_GL_GetDrawableSize(win, &drawW, &drawH);
        Renderer::Get().SetDrawable(drawW, drawH);
    }
    // Window points to canvas pixels through the letterbox.
    Vec2 ToCanvas(Vec2 p) const {
        float sx = winW > 0 ? float(drawW) / float(winW) : 1, sy = winH > 0 ? float(drawH) / float(winH) : 1;
        return Renderer::Get().letterbox().ToCanvas({p.x * sx, p.y * sy}, drawH);
    }
};

// 540 x 1170 points, or less so the whole phone fits the display's usable area.
void PortraitSize(int& w, int& h) {
    w = 540, h = 1170;
    SDL_Rect r;
    if (SDL_GetDisplayUsableBounds(0, &r) == 0 && r.h > 0) {
        float k = std::min(1.0f, std::min(0.92f * r.h / h, 0.92f * r.w / w));
        w = std::max(120, int(std::lround(w * k)));
        h = std::max(260, int(std::lround(h * k)));
    }
}

void ForwardKey(const SDL_KeyboardEvent& k) {
    SDL_Keycode key = k.keysym.sym;
    if (key == SDLK_F11 && !k.repeat) {
        SDL_Window* w = SDL_GetWindowFromID(k.windowID);
        if (w) {
            bool full = SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN_DESKTOP;
            SDL_SetWindowFullscreen(w, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        }
    } else if ((key == SDLK_ESCAPE || key == SDLK_AC_BACK) && !k.repeat) {
        if (WindowEvents::onBack) WindowEvents::onBack();
    }
}

}  // namespace

int RunWindowed(const AppOptions& o) {
    // Runs before the window goes (declared after it), while the GL context still exists.
    struct Teardown {
        ~Teardown() {
            Renderer::Get().Shutdown();
            ResetRuntime();
            Settings::Close();
        }
    };
    std::string err;
    // --replay: the script drives the frames and the window shows them; --record writes the session.
    // Both run at a fixed 1/fps step so frame counts are the whole timing.
    script::Script replay;
    if (!o.replay.empty() && !script::LoadScript(o.replay, replay, err)) {
        std::fprintf(stderr, "%s\n", err.c_str());
        return 2;
    }
    const bool fixedStep = !o.replay.empty() || !o.record.empty();
    script::ScriptRunner runner(replay, 1.0 / o.fps, std::cerr);
    script::Recorder recorder;
    if (!InitVideo(err)) {
        std::fprintf(stderr, "%s\n", err.c_str());
        return 1;
    }
    SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "0");
    Screen::width = o.screenW;
    Screen::height = o.screenH;
    Window window;
    int w = 0, h = 0;
    PortraitSize(w, h);
    if (!CreateGLWindow("Orbello", w, h, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI, window.win, window.ctx, err)) {
        std::fprintf(stderr, "no GL context: %s\n", err.c_str());
        return 1;
    }
    SDL_SetWindowMinimumSize(window.win, 180, 390);
    const bool vsync = SDL_GL_SetSwapInterval(-1) == 0 || SDL_GL_SetSwapInterval(1) == 0;

    Teardown teardown;
    Renderer& renderer = Renderer::Get();
    if (!renderer.InitWithCurrentContext()) {
        std::fprintf(stderr, "renderer: %s\n", renderer.lastError().c_str());
        return 1;
    }
    window.Measure();
    std::printf("%s\n", renderer.DescribeContext().c_str());
    std::fflush(stdout);
    Input::SetWindowMapping([&window](Vec2 p) { return window.ToCanvas(p); });
    auto beforeScene = [&] {
        if (!o.replay.empty()) {
            // The recorded settings alone, in memory (BootGame opened no store): a replay starts as the
            // session did and leaves the player's progress alone.
            Random::Seed(runner.ApplyPreamble(o.seed));
        }
        if (o.record.empty()) return true;
        std::string rerr;
        if (!recorder.Start(o.record, {o.seed, o.fps, o.scene, o.screenW, o.screenH}, rerr)) {
            std::fprintf(stderr, "%s\n", rerr.c_str());
            return false;
        }
        recorder.WatchKeyboard();
        return true;
    };
    if (!BootGame(o, beforeScene)) return 2;

    using Clock = std::chrono::steady_clock;
    auto nextFrame = Clock::now();
    auto pace = [&] {
        nextFrame += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / o.fps));
        const auto now = Clock::now();
        if (nextFrame > now) std::this_thread::sleep_until(nextFrame);
        else nextFrame = now;  // behind: carry on rather than rush to catch up
    };
    if (!o.replay.empty()) {
        // The player's keys stay out of the replayed fields (the UI listens to SDL's keyboard events).
        SDL_EventState(SDL_TEXTINPUT, SDL_DISABLE);
        SDL_EventState(SDL_KEYDOWN, SDL_DISABLE);
        bool shown = true;
        runner.onFrame = [&] {
            if (!shown) return;
            renderer.Present();
            SDL_GL_SwapWindow(window.win);
            SDL_Event e;
            while (SDL_PollEvent(&e)) {
                if (e.type == SDL_QUIT) shown = false;
                if (e.type == SDL_WINDOWEVENT &&
                    (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED))
                    window.Measure();
            }
            if (shown) pace();
            else std::fprintf(stderr, "replay: the window was closed; the rest of the script runs unseen\n");
        };
        return runner.Run();
    }

    auto last = Clock::now();
    bool running = true;
    while (running) {
        const auto frameStart = Clock::now();
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            switch (e.type) {
                case SDL_QUIT: running = false; break;
                case SDL_WINDOWEVENT:
                    if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED)
                        window.Measure();
                    break;
                case SDL_KEYDOWN: ForwardKey(e.key); break;
                case SDL_FINGERDOWN:
                case SDL_FINGERMOTION:
                case SDL_FINGERUP: {
                    // Fingers come normalised to the window; the input layer expects them normalised to
                    // the canvas.
                    Vec2 c = window.ToCanvas({e.tfinger.x * window.winW, e.tfinger.y * window.winH});
                    e.tfinger.x = c.x / float(Screen::width);
                    e.tfinger.y = c.y / float(Screen::height);
                    break;
                }
                default: break;
            }
            Input::HandleSDLEvent(e);
        }
        if (!running) break;

        const auto now = Clock::now();
        double dt = std::chrono::duration<double>(now - last).count();
        last = now;
        dt = std::clamp(dt, 1.0 / 240, 1.0 / 15);
        if (fixedStep) dt = 1.0 / o.fps;
        Engine::Get().Frame(dt);
        renderer.Present();
        SDL_GL_SwapWindow(window.win);

        if (fixedStep) {
            pace();
        } else if (!vsync) {
            const int fps = Application::targetFrameRate > 0 ? Application::targetFrameRate : 60;
            const auto budget = std::chrono::duration<double>(1.0 / fps);
            const auto spent = Clock::now() - frameStart;
            if (spent < budget) std::this_thread::sleep_for(budget - spent);
        }
    }
    if (!o.record.empty()) {
        std::string rerr;
        const bool ok = recorder.Finish(rerr);
        if (!rerr.empty()) std::fprintf(stderr, "%s\n", rerr.c_str());
        if (!ok) return 2;
        std::printf("recorded to %s\n", o.record.c_str());
    }
    return 0;
}

}  // namespace orb
