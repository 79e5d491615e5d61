// The game's window carries the game's icon, as the desktop reads it: the X server's _NET_WM_ICON
// property on the window, pixel for pixel the shipped picture.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/App.h"
#include "platform/Assets.h"
#include "platform/render/GpuResources.h"
#include "platform/render/Renderer.h"
#include "platform/render/Window.h"
#include "support/EngineFixture.h"
#include "support/Xvfb.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace orb::test {
namespace {

// Every _NET_WM_ICON on the root's children, as the server holds it: width, height, then one
// ARGB pixel per element.
std::vector<std::vector<unsigned long>> WindowIcons(Display* d) {
    std::vector<std::vector<unsigned long>> out;
    const Atom icon = XInternAtom(d, "_NET_WM_ICON", False);
    ::Window root = DefaultRootWindow(d), parent = 0, *kids = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, root, &root, &parent, &kids, &n)) return out;
    for (unsigned int k = 0; k < n; ++k) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, kids[k], icon, 0, LONG_MAX, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
                Success &&
            data && format == 32 && count > 2) {
            const auto* v = reinterpret_cast<const unsigned long*>(data);  // format 32 is a long each
            out.emplace_back(v, v + count);
        }
        if (data) XFree(data);
    }
    if (kids) XFree(kids);
    return out;
}

// Each test's window opens on an X server of its own.
class GameWindow : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        ASSERT_FALSE(x.display().empty()) << "Xvfb did not start (is the xvfb package installed?)";
        ::setenv("DISPLAY", x.display().c_str(), 1);
        ::unsetenv("WAYLAND_DISPLAY");
        ::setenv("SDL_VIDEODRIVER", "x11", 1);
    }
    Xvfb x;
};

// Under Xvfb the context is Mesa's CPU rasteriser, through GLX or, asked for, EGL. Its swap returns
// at once whatever interval it accepted (EGL accepts 1), so the window must not leave the frame
// loop's pacing to it: a loop that did would draw menus as fast as the CPU allows.
TEST_F(GameWindow, OnACpuRasteriserPacesItsOwnFramesThroughEitherGlPath) {
    for (const char* egl : {"", "1"}) {
        SCOPED_TRACE(*egl ? "EGL (SDL_VIDEO_X11_FORCE_EGL=1)" : "GLX, the default");
        if (*egl) ::setenv("SDL_VIDEO_X11_FORCE_EGL", egl, 1);
        else ::unsetenv("SDL_VIDEO_X11_FORCE_EGL");
        orb::Window window;
        std::string err;
        ASSERT_EQ(window.Open(app::WindowConfig(), err), 0) << err;
        EXPECT_NE(Renderer::Get().DescribeContext().find("llvmpipe"), std::string::npos) << Renderer::Get().DescribeContext();
        EXPECT_FALSE(window.vsync());
    }
    ::unsetenv("SDL_VIDEO_X11_FORCE_EGL");
}

TEST_F(GameWindow, CarriesTheGameIcon) {
    const orb::Window::Config config = app::WindowConfig();
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    ASSERT_TRUE(gpu::LoadPng(config.icon, rgba, w, h)) << config.icon;

    orb::Window window;
    std::string err;
    ASSERT_EQ(window.Open(config, err), 0) << err;
    Display* d = XOpenDisplay(x.display().c_str());
    ASSERT_NE(d, nullptr);
    const auto icons = WindowIcons(d);
    XCloseDisplay(d);

    ASSERT_EQ(icons.size(), 1u) << "one window, with one icon";
    const std::vector<unsigned long>& icon = icons[0];
    ASSERT_EQ(icon[0], unsigned(w));
    ASSERT_EQ(icon[1], unsigned(h));
    ASSERT_EQ(icon.size(), size_t(w) * h + 2);
    int opaque = 0;
    for (int k = 0; k < w * h; ++k) {
        const uint8_t* p = &rgba[size_t(k) * 4];
        using UL = unsigned long;
        const UL argb = UL(p[3]) << 24 | UL(p[0]) << 16 | UL(p[1]) << 8 | UL(p[2]);
        ASSERT_EQ(icon[2 + k] & 0xFFFFFFFFul, argb) << "pixel " << k % w << "," << k / w;
        opaque += p[3] == 255;
    }
    EXPECT_GT(opaque, w * h / 2) << "a picture, not an empty square";
}

}  // namespace
}  // namespace orb::test
