#pragma once
// The desktop window around the phone-shaped canvas.
//
// A resizable, HiDPI-aware window with the Screen::width x Screen::height canvas letterboxed in it.
// Every pointer event (mouse or first finger) is turned into canvas pixels here and handed to Input
// the way a script's taps are; so are the keys the game listens to (Escape, a phone's back key, the
// field editing keys, Tab, Enter) and typed or pasted text. F11 toggles full screen.
// ORB_GLES=1 asks for an OpenGL ES 3.0 context even where desktop GL 3.3 is available.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Math.h"

union SDL_Event;

namespace orb {

// Turns a window's mouse and finger events into canvas-pixel pointer events for Input: the mouse, or
// the first finger down (later ones are ignored until it lifts). Mouse events SDL synthesises from
// touches (and the reverse) are dropped so one touch is one press.
class WindowPointer {
public:
    // `toCanvas` maps window points to canvas pixels; `windowSize` is the window in points, to which
    // finger positions come normalised.
    WindowPointer(std::function<Vec2(Vec2)> toCanvas, std::function<Vec2()> windowSize)
        : toCanvas_(std::move(toCanvas)), windowSize_(std::move(windowSize)) {}
    // Other events are ignored.
    void Handle(const SDL_Event& e);

private:
    std::function<Vec2(Vec2)> toCanvas_;
    std::function<Vec2()> windowSize_;
    bool fingerDown_ = false;
    int64_t finger_ = 0;
};

// Whether a window is in the player's sight and attention, from its window events: minimised,
// hidden or without the keyboard focus it is in the background. A window starts in the foreground
// and leaves it only on an event saying so, since a window manager (or none, under a bare X server)
// may never report the first focus.
class WindowPresence {
public:
    // True when this event changed background(); other events are ignored.
    bool Handle(const SDL_Event& e);
    bool background() const { return minimised_ || hidden_ || unfocused_; }

private:
    bool minimised_ = false, hidden_ = false, unfocused_ = false;
};

struct WindowSize {
    int w = 0, h = 0;
};

class Window {
public:
    // Share of the display's usable height the window takes, and the most of its width.
    static constexpr float kHeightShare = 0.85f, kWidthShare = 0.92f;
    // The window for a display's usable area (pixels as the display reports them): the shape at
    // kHeightShare of the height, scaled up or down, narrowed to kWidthShare of the width, never
    // below the minimum.
    static WindowSize SizeFor(int shapeW, int shapeH, int minW, int minH, int usableW, int usableH);

    struct Config {
        std::string title;
        int width = 0, height = 0;        // the shape wanted; its size follows the display (SizeFor)
        int minWidth = 0, minHeight = 0;  // points
        std::string icon;                 // PNG the desktop shows for the window; "" for none
    };
    Window();
    ~Window();  // releases the renderer's GL objects first, then the context and the window
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // 0 when open with the renderer running on its context; 1 when no window or GL context could be
    // had (err says why).
    int Open(const Config& c, std::string& err);
    // Handles the window's events since the last call. With `input` false only closing, resizing and
    // background() count (a replay drives the game and keeps the player's keys out); with it true the
    // window going to the background, or back, also enters or leaves Background. False once the
    // window is closed. A window never opened still takes the queue's events (tests push them).
    bool Pump(bool input = true);
    // Minimised, hidden or unfocused, as of the last Pump.
    bool background() const;
    // Sleeps until an event comes or `ms` milliseconds pass, without taking the event.
    void Wait(int ms);
    // Shows the frame just rendered.
    void Present();
    bool vsync() const;
    // Window points to canvas pixels through the letterbox.
    Vec2 ToCanvas(Vec2 windowPoints) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace orb
