// Windows and GL contexts: the player's window, and the hidden one for offscreen rendering.
#include "platform/render/Window.h"

#include <SDL2/SDL.h>
#if defined(__linux__)
#include <dlfcn.h>
#include <link.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/Background.h"
#include "platform/Input.h"
#include "platform/Keys.h"
#include "platform/Screen.h"
#include "platform/services/ScreenCapture.h"
#include "platform/render/GpuResources.h"
#include "platform/render/RendererImpl.h"

namespace orb {

namespace {

// Gets an OpenGL context from SDL in two ways that share the same helpers: Window::Open makes a
// visible window and owns its context, Renderer::InitOffscreen makes a hidden one that the
// renderer owns. Both start video, then create the window and context, then start the renderer on
// them. From then on Pump drains SDL's queue and routes what it finds: sizes to the renderer,
// presence changes to Background, keys, text and pointer positions to Input. Teardown runs the
// other way round, since GL objects must go while their context still exists.
bool EnvSet(const char* name) {
    const char* v = std::getenv(name);
    // A variable set to an empty string counts as unset.
    return v && *v;
}

bool InitVideo(std::string& err) {
    // The driver is chosen when video starts, so the hint below matters only on the first call.
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
#if !defined(__EMSCRIPTEN__)  // a page's canvas is always there to draw on
    // With nowhere to show a window, SDL's EGL-backed offscreen driver still gives a context.
    if (!EnvSet("SDL_VIDEODRIVER") && !EnvSet("DISPLAY") && !EnvSet("WAYLAND_DISPLAY"))
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
#endif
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
    // One walk over the loaded libraries is enough, so later contexts skip it.
    static bool done = false;
    if (done) return;
    done = true;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const char* name = info->dlpi_name;
            // The main program is listed with an empty name; returning 0 goes on to the next
            // library.
            if (!name || !*name) return 0;
            std::string n(name);
            for (const char* key : {"mesa", "gallium", "_dri.so", "libLLVM", "glapi", "libGL", "libEGL", "libOpenGL"})
                if (n.find(key) != std::string::npos) {
                    // RTLD_NOLOAD loads nothing new, it only finds the copy already in memory, and
                    // RTLD_NODELETE makes that copy stay through every later dlclose. The returned
                    // handle is not needed.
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
    // ORB_GLES=0 means no, like leaving it unset. EnvSet comes first because a std::string cannot
    // be built from the null that getenv returns for a missing variable.
    const bool esOnly = EnvSet("ORB_GLES") && std::string(std::getenv("ORB_GLES")) != "0";
    struct Attempt {
        int profile, major, minor;
    };
    const Attempt attempts[] = {{SDL_GL_CONTEXT_PROFILE_CORE, 3, 3}, {SDL_GL_CONTEXT_PROFILE_ES, 3, 0}};
    // Collects one message per failed attempt, joined by "; ". It can hold the first attempt's
    // message even when the second succeeds, so callers go by the return value.
    err.clear();
    for (const Attempt& a : attempts) {
        if (esOnly && a.profile != SDL_GL_CONTEXT_PROFILE_ES) continue;
        // These attributes are global to SDL and are read when the window and context are created,
        // so each attempt starts from the defaults and sets them before SDL_CreateWindow.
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
        // The window was made for this attempt's attributes, so the next one needs a new window.
        // Clearing win keeps the caller from seeing a destroyed one.
        SDL_DestroyWindow(win);
        win = nullptr;
    }
    return false;
}

// A missing or broken icon costs the window nothing but the picture; it is said once.
void SetIcon(SDL_Window* win, const std::string& path) {
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    if (!gpu::LoadPng(path, rgba, w, h)) {
        std::fprintf(stderr, "window: no icon: cannot read %s\n", path.c_str());
        return;
    }
    // The surface borrows rgba's memory rather than copying it, so rgba must outlive it. A row is
    // w * 4 bytes, one byte each for red, green, blue and alpha.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(rgba.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_RGBA32);
    if (!s) {
        std::fprintf(stderr, "window: no icon: %s\n", SDL_GetError());
        return;
    }
    SDL_SetWindowIcon(win, s);  // copies the pixels
    SDL_FreeSurface(s);
}

}  // namespace

bool Renderer::InitOffscreen(int w, int h) {
    Impl& m = *impl_;
    // Calling again on a running renderer only changes the picture size; no second window or
    // context is made.
    if (m.ready) {
        m.offscreenW = w, m.offscreenH = h;
        return true;
    }
    m.error.clear();
    if (!InitVideo(m.error)) return false;
    SDL_Window* win = nullptr;
    SDL_GLContext ctx = nullptr;
    // The window exists only to carry the context, so its 16 x 16 size is unrelated to the w x h
    // asked for, which goes to offscreenW and offscreenH.
    if (!CreateGLWindow("offscreen", 16, 16, SDL_WINDOW_HIDDEN, win, ctx, m.error)) {
        m.error = "no GL context: " + m.error;
        return false;
    }
    // Handed over before Init so that, if it fails, Shutdown finds the window and context and
    // frees them.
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

// Makes the renderer's own context current before Release, as GL calls act on the current context,
// and deletes context and window only afterwards. With a Window's context ownContext is not the
// one in use, and the Window deletes its own after calling this.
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

void FitToDisplay(int& w, int& h, int minW, int minH) {
    SDL_Rect r;
    // Looks at the first display only. If its bounds cannot be read, w and h keep the values
    // passed in.
    if (SDL_GetDisplayUsableBounds(0, &r) == 0 && r.h > 0 && r.w > 0) {
        const WindowSize s = Window::SizeFor(w, h, minW, minH, r.w, r.h);
        w = s.w;
        h = s.h;
    }
}

}  // namespace

WindowSize Window::SizeFor(int shapeW, int shapeH, int minW, int minH, int usableW, int usableH) {
    // Guards the divisions below: without a usable shape or display, the shape itself is returned,
    // raised to the minimum.
    if (shapeW <= 0 || shapeH <= 0 || usableW <= 0 || usableH <= 0) return {std::max(minW, shapeW), std::max(minH, shapeH)};
    // A display with more pixels (a 2x screen reports twice as many) gets a larger window, as
    // other apps draw theirs: the height follows the display's, the width follows the shape.
    const float k = std::min(kHeightShare * float(usableH) / float(shapeH), kWidthShare * float(usableW) / float(shapeW));
    // For a 400 x 800 shape on a 1920 x 1000 area the height gives 0.85 * 1000 / 800 = 1.0625 and
    // the width 4.416; the smaller wins, giving 425 x 850. On a 400 x 1000 area the width's 0.92
    // wins, giving 368 x 736. The minimum is applied to each side separately, so it can change the
    // proportions.
    return {std::max(minW, int(std::lround(shapeW * k))), std::max(minH, int(std::lround(shapeH * k)))};
}

// The window's state. The pointer's callbacks capture this object's address, so it must stay where
// it was built; Window holds it through a unique_ptr.
struct Window::Impl {
    SDL_Window* win = nullptr;
    SDL_GLContext ctx = nullptr;
    // Whether swapping buffers can be relied on to pace the frames; if not, the frame loop has to.
    bool vsync = false;
    int winW = 0, winH = 0;    // window points (mouse coordinates)
    int drawW = 0, drawH = 0;  // drawable pixels
    WindowPointer pointer{[this](Vec2 p) { return ToCanvas(p); }, [this] { return Vec2{float(winW), float(winH)}; }};
    WindowPresence presence;

    // Must run after opening and after each size change, or pointer positions and the renderer's
    // drawable go stale. Does nothing for a window never opened, which Pump allows.
    void Measure() {
        if (!win) return;
        SDL_GetWindowSize(win, &winW, &winH);
        SDL_GL_GetDrawableSize(win, &drawW, &drawH);
        Renderer::Get().SetDrawable(drawW, drawH);
    }
    Vec2 ToCanvas(Vec2 p) const {
        // Scales points to drawable pixels before the letterbox is undone: with a 500-point window
        // over 1000 pixels, x = 100 becomes 200. The factor is 1 while the window has no size,
        // which avoids dividing by zero.
        float sx = winW > 0 ? float(drawW) / float(winW) : 1, sy = winH > 0 ? float(drawH) / float(winH) : 1;
        return Renderer::Get().letterbox().ToCanvas({p.x * sx, p.y * sy}, drawH);
    }
    void Key(const SDL_KeyboardEvent& k);
};

namespace {

// Keys not listed give nullopt and are dropped by the caller; ordinary characters arrive
// separately as SDL_TEXTINPUT.
std::optional<Key> GameKey(SDL_Keycode key) {
    switch (key) {
        case SDLK_ESCAPE: return Key::Escape;
        case SDLK_AC_BACK: return Key::Back;
        case SDLK_TAB: return Key::Tab;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return Key::Enter;
        case SDLK_BACKSPACE: return Key::Backspace;
        case SDLK_LEFT: return Key::Left;
        case SDLK_RIGHT: return Key::Right;
        case SDLK_HOME: return Key::Home;
        case SDLK_END: return Key::End;
        default: return std::nullopt;
    }
}

}  // namespace

// Tries full screen first, then paste, then the game's keys. Inside this method the plain name Key
// means the method itself, hence orb::Key for the enum.
void Window::Impl::Key(const SDL_KeyboardEvent& k) {
    SDL_Keycode key = k.keysym.sym;
    if (key == SDLK_F11) {
        // A held F11 would otherwise flip the window back and forth.
        if (k.repeat) return;
        bool full = SDL_GetWindowFlags(win) & SDL_WINDOW_FULLSCREEN_DESKTOP;
        SDL_SetWindowFullscreen(win, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        return;
    }
    const bool ctrl = k.keysym.mod & KMOD_CTRL, shift = k.keysym.mod & KMOD_SHIFT;
    if ((ctrl && key == SDLK_v) || (shift && key == SDLK_INSERT)) {
        // Paste reaches the field as typed text; the field drops line breaks and other controls.
        if (char* clip = SDL_GetClipboardText()) {
            Input::InjectText(clip);
            // The clipboard text is SDL's allocation and has to go back through SDL_free, after
            // Input has been given it.
            SDL_free(clip);
        }
        return;
    }
    auto game = GameKey(key);
    if (!game) return;
    // Held editing keys repeat; a held Escape, Tab or Enter does its step once.
    if (k.repeat && *game != orb::Key::Backspace && *game != orb::Key::Left && *game != orb::Key::Right) return;
    Input::InjectKey({*game, shift});
}

// Mouse positions come in window points and finger positions as fractions of the window, so
// fingers are scaled first: 0.25 across a 500-point window is 125. Both then go through toCanvas_.
void WindowPointer::Handle(const SDL_Event& e) {
    auto mouseButton = [](uint8_t b) { return b == SDL_BUTTON_LEFT ? 0 : b == SDL_BUTTON_RIGHT ? 1 : b == SDL_BUTTON_MIDDLE ? 2 : -1; };
    auto mouseAt = [this](int x, int y) { return toCanvas_({float(x), float(y)}); };
    auto fingerAt = [this](const SDL_TouchFingerEvent& f) {
        const Vec2 size = windowSize_();
        return toCanvas_({f.x * size.x, f.y * size.y});
    };
    switch (e.type) {
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) return;  // the finger events carry this touch
            Input::Inject(mouseAt(e.motion.x, e.motion.y), PointerAction::Move);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID) return;
            int b = mouseButton(e.button.button);
            // Buttons other than left, right and middle map to -1 and are dropped.
            if (b < 0) return;
            Input::InjectButton(mouseAt(e.button.x, e.button.y), b, e.type == SDL_MOUSEBUTTONDOWN);
            break;
        }
        case SDL_FINGERDOWN:
            // SDL_MOUSE_TOUCHID marks a finger event SDL made from the mouse, which the mouse
            // cases already handle. A second finger is refused while the first is down.
            if (e.tfinger.touchId == SDL_MOUSE_TOUCHID || fingerDown_) return;
            fingerDown_ = true;
            finger_ = e.tfinger.fingerId;
            Input::Inject(fingerAt(e.tfinger), PointerAction::Press);
            break;
        case SDL_FINGERMOTION:
            if (!fingerDown_ || e.tfinger.fingerId != finger_ || e.tfinger.touchId == SDL_MOUSE_TOUCHID) return;
            Input::Inject(fingerAt(e.tfinger), PointerAction::Move);
            break;
        case SDL_FINGERUP:
            if (!fingerDown_ || e.tfinger.fingerId != finger_ || e.tfinger.touchId == SDL_MOUSE_TOUCHID) return;
            // Only the tracked finger's lift gets here. A second finger still resting on the
            // screen stays ignored, since tracking starts again only with a new SDL_FINGERDOWN.
            fingerDown_ = false;
            Input::Inject(fingerAt(e.tfinger), PointerAction::Release);
            break;
        default: break;
    }
}

bool WindowPresence::Handle(const SDL_Event& e) {
    if (e.type != SDL_WINDOWEVENT) return false;
    // The three flags change independently, so the result before and after is compared. Losing
    // focus and then being minimised reports one change, at the focus loss; restoring reports none
    // until focus returns as well.
    const bool before = background();
    switch (e.window.event) {
        case SDL_WINDOWEVENT_MINIMIZED: minimised_ = true; break;
        // Un-minimised, whether to its old size or maximised.
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED: minimised_ = false; break;
        case SDL_WINDOWEVENT_HIDDEN: hidden_ = true; break;
        case SDL_WINDOWEVENT_SHOWN: hidden_ = false; break;
        case SDL_WINDOWEVENT_FOCUS_LOST: unfocused_ = true; break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: unfocused_ = false; break;
        default: break;
    }
    return background() != before;
}

Window::Window() : impl_(std::make_unique<Impl>()) {}

Window::~Window() {
    // Nothing was opened, or Open failed to get a context and has already shut video down.
    if (!impl_->win) return;
    Renderer::Get().Shutdown();
    if (impl_->ctx) SDL_GL_DeleteContext(impl_->ctx);
    SDL_DestroyWindow(impl_->win);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

int Window::Open(const Config& c, std::string& err) {
    Impl& m = *impl_;
    if (!InitVideo(err)) return 1;
    // Must be set before the window is created to have an effect on it.
    SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "0");
    int w = c.width, h = c.height;
    FitToDisplay(w, h, c.minWidth, c.minHeight);
    if (!CreateGLWindow(c.title.c_str(), w, h, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI, m.win, m.ctx, err)) {
        err = "no GL context: " + err;
        // Done here because the destructor returns early when there is no window.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return 1;
    }
    SDL_SetWindowMinimumSize(m.win, c.minWidth, c.minHeight);
    if (!c.icon.empty()) SetIcon(m.win, c.icon);
    // Asks for adaptive sync (-1) first, which swaps late frames at once, and falls back to plain
    // sync (1) if the driver refuses.
    m.vsync = SDL_GL_SetSwapInterval(-1) == 0 || SDL_GL_SetSwapInterval(1) == 0;
    Renderer& renderer = Renderer::Get();
    if (!renderer.InitWithCurrentContext()) {
        err = "renderer: " + renderer.lastError();
        // The window and context stay in Impl, and the destructor releases them.
        return 1;
    }
    // A CPU rasteriser's swap never waits for the display, whatever interval it accepted (Mesa's EGL,
    // which SDL_VIDEO_X11_FORCE_EGL=1 asks for, takes 1 under Xvfb and returns at once): the frame
    // loop paces itself there.
    if (const GLubyte* name = glGetString(GL_RENDERER); name && IsSoftwareRenderer(reinterpret_cast<const char*>(name)))
        m.vsync = false;
    // Fills in the sizes and tells the renderer its drawable, without waiting for a first resize
    // event.
    m.Measure();
    return 0;
}

bool Window::Pump(bool input) {
    Impl& m = *impl_;
    bool open = true;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            // Keeps draining the queue after a close request, so events behind it are still
            // handled in this call.
            case SDL_QUIT: open = false; break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED) m.Measure();
                // Handle stands before the input test so that background() stays up to date even
                // when input is false.
                if (m.presence.Handle(e) && input) m.presence.background() ? Background::Enter() : Background::Leave();
                break;
            case SDL_KEYDOWN:
                if (input) m.Key(e.key);
                break;
            case SDL_TEXTINPUT:
                if (input) Input::InjectText(e.text.text);
                break;
            default:
                if (input) m.pointer.Handle(e);
                break;
        }
    }
    return open;
}

void Window::Wait(int ms) { SDL_WaitEventTimeout(nullptr, ms); }

// The renderer puts the frame in the window's back buffer before the swap shows it. Needs a
// successful Open.
void Window::Present() {
    Renderer::Get().Present();
    SDL_GL_SwapWindow(impl_->win);
}

bool Window::vsync() const { return impl_->vsync; }

bool Window::background() const { return impl_->presence.background(); }

Vec2 Window::ToCanvas(Vec2 p) const { return impl_->ToCanvas(p); }

}  // namespace orb
