#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/Camera.h"
#include "platform/Mesh.h"
#include "platform/PlatformTypes.h"
#include "platform/Screen.h"
#include "platform/ScriptHooks.h"
#include "platform/fx/ParticleEffect.h"
#include "platform/render/Light.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ProceduralMeshes.h"
#include "platform/render/Renderer.h"
#include "platform/render/Window.h"
#include "platform/render/GpuResources.h"
#include "platform/render/Shaders.h"
#include "platform/services/ScreenCapture.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "support/EngineFixture.h"
#include "support/MeshChecks.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace orb::test {
namespace {

TEST(ProceduralMeshes, ShapesMatchTheirDocumentedSizeAndAreClosedOutwardSolids) {
    RegisterProceduralMeshes();
    const float pi = kPi;
    const MeshCase cases[] = {
        {"box", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, 1.0, 1e-6},
        {"sphere", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, 4.0 / 3 * pi * 0.125, 0.02},
        {"cylinder", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, pi * 0.25, 0.02},
        {"capsule", {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}, pi * 0.25 * 1 + 4.0 / 3 * pi * 0.125, 0.03},
        {"ring", {-0.55f, -0.55f, -0.05f}, {0.55f, 0.55f, 0.05f}, 2 * pi * pi * 0.5 * 0.05 * 0.05, 0.06},
        {"quad", {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, -1, 0},
        {"plane", {-0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}, -1, 0},
    };
    for (const MeshCase& c : cases) ExpectShape(c);
}

// --- The window's size on displays of every density: the phone's shape at about 85 % of the height ---

TEST(WindowSize, FollowsTheDisplayUpAndDown) {
    const struct {
        const char* display;
        int usableW, usableH;
        int w, h;
    } cases[] = {
        {"1080p with a panel", 1920, 1040, 408, 884},
        {"4K at 2x (192 dpi) with a panel", 3840, 2100, 824, 1785},  // twice the size, as other apps
        {"small laptop", 1366, 728, 286, 619},
        {"portrait screen, narrow: the width decides", 500, 3000, 460, 997},
        {"tiny: the minimum holds", 300, 200, 180, 390},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.display);
        const WindowSize s = Window::SizeFor(540, 1170, 180, 390, c.usableW, c.usableH);
        EXPECT_NEAR(s.w, c.w, 1);
        EXPECT_NEAR(s.h, c.h, 1);
    }
}

// --- Letterbox: the canvas in the window, and pointer mapping back to the canvas ---

TEST(Letterbox, FitsTheCanvasCentredAndMapsWindowPointsBackToCanvasPixels) {
    struct Case {
        const char* what;
        int dw, dh;
        int x, y, w, h;
    } cases[] = {
        {"same aspect, half size", 540, 1170, 0, 0, 540, 1170},
        {"HiDPI drawable, exact", 1080, 2340, 0, 0, 1080, 2340},
        {"wide window: bars left and right", 1920, 1080, 711, 0, 498, 1080},
        {"tall window: bars above and below", 540, 1400, 0, 115, 540, 1170},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Letterbox b = Letterbox::Fit(c.dw, c.dh, 1080, 2340);
        EXPECT_EQ(b.x, c.x);
        EXPECT_EQ(b.y, c.y);
        EXPECT_EQ(b.width, c.w);
        EXPECT_EQ(b.height, c.h);
        // The letterbox's top-left and bottom-right corners are the canvas's (window y runs down).
        float top = float(c.dh - b.y - b.height);
        Vec2 tl = b.ToCanvas({float(b.x), top}, c.dh);
        Vec2 br = b.ToCanvas({float(b.x + b.width), top + b.height}, c.dh);
        EXPECT_NEAR(tl.x, 0, 0.5f);
        EXPECT_NEAR(tl.y, 0, 0.5f);
        EXPECT_NEAR(br.x, 1080, 2.5f);
        EXPECT_NEAR(br.y, 2340, 2.5f);
        // A click in a bar lands outside the canvas, so nothing on it is hit.
        if (b.x > 0) {
            EXPECT_LT(b.ToCanvas({float(b.x) - 5, top + 10}, c.dh).x, 0);
        }
        if (b.y > 0) {
            EXPECT_LT(b.ToCanvas({float(b.x) + 10, top - 5}, c.dh).y, 0);
        }
    }
    Letterbox none = Letterbox::Fit(0, 0, 1080, 2340);
    EXPECT_EQ(none.width, 0);
}

// --- Shaders: every program is valid in both dialects ---

std::string Glslang() {
    for (const char* p : {"/usr/bin/glslangValidator", "/usr/local/bin/glslangValidator"})
        if (std::filesystem::exists(p)) return p;
    return "";
}

TEST(Renderer, SoftwareRenderersAreToldFromGpus) {
    struct Case {
        const char* glRenderer;
        bool software;
    };
    for (Case c : {Case{"llvmpipe (LLVM 15.0.6, 256 bits)", true}, Case{"softpipe", true},
                   Case{"ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero) (0x0000C0DE)), SwiftShader driver)", true},
                   Case{"GDI Generic", true}, Case{"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
                   Case{"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", false}, Case{"Apple M1", false},
                   Case{"", false}}) {
        SCOPED_TRACE(c.glRenderer);
        EXPECT_EQ(IsSoftwareRenderer(c.glRenderer), c.software);
    }
}

TEST(Shaders, EveryProgramCompilesAsGlsl330AndGlslEs300) {
    const std::string tool = Glslang();
    ASSERT_FALSE(tool.empty()) << "glslangValidator not installed (Debian: glslang-tools; scripts/setup.sh installs it)";
    const auto dir = std::filesystem::temp_directory_path() / ("orb_shaders_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    for (const ShaderProgramSource& p : ShaderPrograms()) {
        for (GlslDialect d : {GlslDialect::Desktop330, GlslDialect::Es300}) {
            for (ShaderStage st : {ShaderStage::Vertex, ShaderStage::Fragment}) {
                // glslang picks the stage from the extension.
                auto file = dir / (std::string(p.name) + (d == GlslDialect::Es300 ? "_es" : "_gl") +
                                   (st == ShaderStage::Vertex ? ".vert" : ".frag"));
                std::ofstream(file) << ShaderStageText(p, st, d);
                auto log = dir / "log.txt";
                std::string cmd = tool + " " + file.string() + " > " + log.string() + " 2>&1";
                int rc = std::system(cmd.c_str());
                std::ifstream in(log);
                std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                EXPECT_EQ(rc, 0) << file.filename() << ":\n" << out;
            }
        }
    }
    std::filesystem::remove_all(dir);
}

// --- Offscreen rendering of a small scene ---

struct Rgb {
    int r, g, b;
};

class OffscreenRender : public EngineFixture {
protected:
    static constexpr int kW = 270, kH = 585;  // the phone's aspect, a quarter of its pixels
    int savedW = 0, savedH = 0;
    Camera* cam = nullptr;
    Light* light = nullptr;
    GameObject* box = nullptr;

    void SetUp() override {
        EngineFixture::SetUp();
        savedW = Screen::width, savedH = Screen::height;
        Screen::width = kW, Screen::height = kH;
        RegisterPlatformTypes();
    }
    void TearDown() override {
        Renderer::Get().Shutdown();
        ::unsetenv("ORB_GLES");
        Screen::width = savedW, Screen::height = savedH;
        EngineFixture::TearDown();
    }
    bool Start(bool es) {
        Renderer::Get().Shutdown();
        if (es) ::setenv("ORB_GLES", "1", 1);
        else ::unsetenv("ORB_GLES");
        return Renderer::Get().InitOffscreen(kW, kH);
    }
    GameObject* Solid(const char* name, const char* mesh, Vec3 pos, Color c) {
        GameObject* g = World::Get().CreateObject(name);
        g->transform()->SetPosition(pos);
        g->AddComponent<MeshFilter>()->mesh.name = mesh;
        g->AddComponent<MeshRenderer>()->color = c;
        return g;
    }
    // A camera above the player's edge of the board looking down at 50 degrees; a key light from the
    // right so the box's shadow falls to its left, in view.
    void BuildScene() {
        GameObject* c = World::Get().CreateObject("Main Camera");
        c->tag = "MainCamera";
        c->transform()->SetPosition({0, 9, -7.5f});
        c->transform()->SetEulerAngles({50, 0, 0});
        cam = c->AddComponent<Camera>();
        cam->backgroundColor = {0.2f, 0.3f, 0.5f, 1};
        GameObject* l = World::Get().CreateObject("Key Light");
        // Forward (+z) turned straight down, then tipped toward -x.
        l->transform()->SetRotation(Quat::AngleAxis(-45, {0, 0, 1}) * Quat::AngleAxis(90, {1, 0, 0}));
        light = l->AddComponent<Light>();
        light->shadowStrength = 1;
        // A board-sized slab, its top at y = -0.35.
        Solid("Board", "box", {0, -0.5f, 0}, {0.2f, 0.75f, 0.3f, 1})->transform()->SetLocalScale({7.2f, 0.3f, 9.2f});
        box = Solid("Box", "box", {1, 0.15f, 0.5f}, {0.9f, 0.1f, 0.1f, 1});
    }
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    void Shoot() { ASSERT_TRUE(Renderer::Get().RenderToPixels(px, w, h)) << Renderer::Get().lastError(); }
    Rgb At(Vec2 p) const {
        int x = std::clamp(int(p.x), 0, w - 1), y = std::clamp(int(p.y), 0, h - 1);
        const uint8_t* q = &px[(size_t(y) * w + x) * 4];
        return {q[0], q[1], q[2]};
    }
    Rgb AtWorld(Vec3 p) const {
        auto s = cam->WorldToScreenPoint(p);
        EXPECT_TRUE(s.has_value());
        return At(s.value_or(Vec2{}));
    }
};

TEST_F(OffscreenRender, BoxOnBoardLandsWhereTheCameraProjectsItInBothGlDialects) {
    for (bool es : {false, true}) {
        SCOPED_TRACE(es ? "OpenGL ES 3.0" : "OpenGL 3.3 core");
        World::Get().Clear();
        if (!Start(es)) {
            ADD_FAILURE() << "no offscreen GL context: " << Renderer::Get().lastError();
            continue;
        }
        BuildScene();
        Shoot();
        ASSERT_EQ(w, kW);
        ASSERT_EQ(h, kH);

        // Background: the camera's colour in the top corners (above the board's far edge).
        Rgb sky = At({2, 2});
        EXPECT_NEAR(sky.r, 51, 2);
        EXPECT_NEAR(sky.g, 77, 2);
        EXPECT_NEAR(sky.b, 128, 2);

        // The box's top face centre is red, where the camera puts it; its mirror images are not
        // (catches flipped rows or columns).
        const Vec3 top{1, 0.65f, 0.5f};
        Rgb onBox = AtWorld(top);
        EXPECT_GT(onBox.r, 120);
        EXPECT_LT(onBox.g, 60);
        Vec2 s = *cam->WorldToScreenPoint(top);
        for (Vec2 mirror : {Vec2{float(w) - s.x, s.y}, Vec2{s.x, float(h) - s.y}}) {
            Rgb m = At(mirror);
            EXPECT_FALSE(m.r > 120 && m.g < 60) << "red at the mirrored point " << mirror.x << "," << mirror.y;
        }
        // The board is green around the box.
        Rgb board = AtWorld({-1.5f, -0.35f, -2});
        EXPECT_GT(board.g, board.r + 40);
        EXPECT_GT(board.g, board.b + 40);

        // The box's shadow: light travels toward -x and down at 45 degrees, so the top edge's shadow
        // falls 1 unit left of the box on the board. Darker there than in the open.
        const Vec3 shadowSpot{0.1f, -0.35f, 0.5f}, openSpot{0.1f, -0.35f, -1.6f};
        Rgb shaded = AtWorld(shadowSpot), open = AtWorld(openSpot);
        EXPECT_LT(shaded.g, open.g * 0.8) << "shadow " << shaded.g << " vs open " << open.g;
        // ... and not darker with shadows switched off.
        light->shadows = false;
        Shoot();
        Rgb unshaded = AtWorld(shadowSpot);
        EXPECT_GT(unshaded.g, open.g * 0.9);

        // Hiding the box takes it out of the very next capture.
        light->shadows = true;
        box->SetActive(false);
        Shoot();
        Rgb gone = AtWorld(top);
        EXPECT_FALSE(gone.r > 120 && gone.g < 60);
        if (!es && std::getenv("ORB_RENDER_TEST_PNG")) {  // for looking at the picture
            box->SetActive(true);
            Renderer::Get().SavePng(std::string(std::getenv("ORB_RENDER_TEST_PNG")));
        }
    }
}

// The UI pass over the 3D picture: a fill cuts an image, text draws from the glyph atlas, and the UI
// draws on top of the meshes.
TEST_F(OffscreenRender, UiImagesFillAndTextDrawOverTheScene) {
    ASSERT_TRUE(Start(false)) << "no offscreen GL context: " << Renderer::Get().lastError();
    BuildScene();
    GameObject* canvas = World::Get().CreateObject("Canvas", nullptr, true);
    canvas->AddComponent<Canvas>();  // 1080 x 2340 reference: a quarter scale on this screen
    auto rectChild = [&](const char* name, Vec2 size) {
        GameObject* g = World::Get().CreateObject(name, canvas->transform(), true);
        static_cast<RectTransform*>(g->transform())->sizeDelta = size;
        return g;
    };
    // 400 x 200 canvas units in the middle of the screen: 100 x 50 pixels around (135, 292).
    Image* bar = rectChild("Bar", {400, 200})->AddComponent<Image>();
    bar->color = {1, 0.85f, 0, 1};
    bar->fillAmount = 0.5f;
    GameObject* label = rectChild("Label", {1000, 300});
    static_cast<RectTransform*>(label->transform())->SetAnchoredPosition({0, 800});
    Text* text = label->AddComponent<Text>();
    text->text = "ORBELLO";
    text->fontSize = 200;
    text->color = {1, 1, 1, 1};
    text->alignment = TextAnchor::MiddleCenter;
    Frames(1);
    Shoot();
    if (const char* f = std::getenv("ORB_RENDER_TEST_UI_PNG")) Renderer::Get().SavePng(f);  // for looking at it

    auto yellow = [](Rgb c) { return c.r > 200 && c.g > 170 && c.b < 60; };
    EXPECT_TRUE(yellow(At({135 - 25, 292})));  // the filled left half
    EXPECT_FALSE(yellow(At({135 + 25, 292})));  // the cut right half shows the scene
    EXPECT_FALSE(yellow(At({135 - 60, 292})));  // outside the rectangle
    // The label sits 800 canvas units above the middle: its white glyphs are there and nowhere else.
    const float cy = 292.5f - 800 * 0.25f;
    int white = 0, whiteOutside = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            Rgb c = At({float(x), float(y)});
            if (c.r < 230 || c.g < 230 || c.b < 230) continue;
            if (std::fabs(y - cy) < 40 && std::fabs(x - 135.0f) < 126) ++white;
            else ++whiteOutside;
        }
    EXPECT_GT(white, 300);
    EXPECT_EQ(whiteOutside, 0);

    // A full fill covers the right half too, drawn over the board (UI on top of the meshes).
    bar->fillAmount = 1;
    Shoot();
    EXPECT_TRUE(yellow(At({135 + 25, 292})));
}

// A full-screen opaque panel (the menus' backdrop) hides the 3D scene, which is then left out of the
// frame: the picture must be the one drawn with the scene under it, and anything short of hiding
// every pixel keeps the scene.
TEST_F(OffscreenRender, SceneUnderAnOpaqueFullScreenPanelIsLeftOutWithTheSamePicture) {
    ASSERT_TRUE(Start(false)) << "no offscreen GL context: " << Renderer::Get().lastError();
    BuildScene();
    GameObject* canvas = World::Get().CreateObject("Canvas", nullptr, true);
    canvas->AddComponent<Canvas>();  // 1080 x 2340 reference, the whole 270 x 585 screen
    GameObject* g = World::Get().CreateObject("Backdrop", canvas->transform(), true);
    auto* rect = static_cast<RectTransform*>(g->transform());
    Image* panel = g->AddComponent<Image>();
    const Color navy{0.05f, 0.06f, 0.15f, 1};
    auto setUp = [&](Vec2 size, Color c, const char* sprite, float fill, float turn) {
        rect->sizeDelta = size;
        rect->SetLocalEulerAngles({0, 0, turn});
        panel->color = c;
        panel->sprite.name = sprite;
        panel->fillAmount = fill;
        Frames(1);
    };

    // The first capture leaves the scene out. The next ones build it under the panel, one driver
    // first use a frame (the scene's programs; the shadow map with the meshes' upload; the first
    // shadow draw; the first lit draw), so the frame that uncovers it later is not the one to pay and
    // no frame pays for two; after that it is left out again.
    struct Step {
        int programs, uploads, casters, meshes;
        bool operator==(const Step&) const = default;
    };
    auto step = [] {
        const Renderer::FrameStats& s = Renderer::Get().stats();
        return Step{s.programsBuilt, s.uploads, s.shadowCasters, s.meshes};
    };
    auto show = [](const std::vector<Step>& steps) {
        std::string out;
        for (const Step& k : steps)
            out += "{" + std::to_string(k.programs) + " " + std::to_string(k.uploads) + " " + std::to_string(k.casters) + " " +
                   std::to_string(k.meshes) + "} ";
        return out;
    };
    setUp({1080, 2340}, navy, "", 1, 0);
    std::vector<std::vector<uint8_t>> shots;
    std::vector<Step> steps;
    for (int k = 0; k < 6; ++k) {
        Shoot();
        shots.push_back(px);
        steps.push_back(step());
    }
    // The board and the box share one mesh.
    const std::vector<Step> warmUp{{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 2}, {0, 0, 0, 0}};
    EXPECT_EQ(steps, warmUp) << show(steps);
    for (size_t k = 1; k < shots.size(); ++k)
        EXPECT_EQ(shots[k], shots[0]) << "the picture changed with a hidden part of the scene drawn under the panel, frame " << k;
    const Rgb c = AtWorld({1, 0.65f, 0.5f});
    EXPECT_NEAR(c.r, 13, 1);
    EXPECT_NEAR(c.b, 38, 1);
    // A mesh arriving under the panel (a level loading behind its loading screen) is uploaded by more
    // hidden passes, not by the frame that uncovers it; programs and shadow map are there already.
    Solid("Late", "sphere", {-1, 0.2f, 0}, {0.9f, 0.9f, 0.1f, 1});
    steps.clear();
    for (int k = 0; k < 3; ++k) {
        Shoot();
        EXPECT_EQ(px, shots[0]);
        steps.push_back(step());
    }
    const std::vector<Step> lateMesh{{0, 1, 3, 0}, {0, 0, 0, 3}, {0, 0, 0, 0}};
    EXPECT_EQ(steps, lateMesh) << show(steps);

    struct Case {
        const char* what;
        Vec2 size;
        float alpha;
        const char* sprite;
        float fill;
        float turn;
    } const shows[] = {
        {"see-through", {1080, 2340}, 0.99f, "", 1, 0},
        {"a sprite's own alpha", {1080, 2340}, 1, "panel", 1, 0},
        {"a pixel short of the edge", {1076, 2340}, 1, "", 1, 0},
        {"half filled", {1080, 2340}, 1, "", 0.5f, 0},
        {"turned", {2340, 2340}, 1, "", 1, 10},
    };
    for (const Case& k : shows) {
        SCOPED_TRACE(k.what);
        setUp(k.size, {navy.r, navy.g, navy.b, k.alpha}, k.sprite, k.fill, k.turn);
        Shoot();
        EXPECT_EQ(Renderer::Get().stats().meshes, 3);
        // Uncovered, the scene has nothing left to build or upload (a sprite of the panel's own aside).
        EXPECT_EQ(Renderer::Get().stats().programsBuilt, 0);
        EXPECT_EQ(Renderer::Get().stats().uploads, *k.sprite ? 1 : 0);
    }
    // The scene keeps being drawn once the panel goes.
    g->SetActive(false);
    Frames(1);
    Shoot();
    EXPECT_EQ(Renderer::Get().stats().meshes, 3);
    EXPECT_GT(AtWorld({1, 0.65f, 0.5f}).r, 120);
}

// Images scaled to nothing (closed popups) draw no pixel: they are left out, sprites unread, until
// they have an area again; thin or turned ones with an area are drawn.
TEST_F(OffscreenRender, ImagesOfNoAreaAreLeftOutUntilTheyGrow) {
    ASSERT_TRUE(Start(false)) << "no offscreen GL context: " << Renderer::Get().lastError();
    GameObject* canvas = World::Get().CreateObject("Canvas", nullptr, true);
    canvas->AddComponent<Canvas>();
    GameObject* g = World::Get().CreateObject("Popup", canvas->transform(), true);
    static_cast<RectTransform*>(g->transform())->sizeDelta = {400, 400};
    Image* img = g->AddComponent<Image>();
    img->sprite.name = "popup";
    struct Case {
        Vec3 scale;
        float turn;
        int empty;
    } const cases[] = {
        {{0, 0, 1}, 0, 1}, {{0, 1, 1}, 0, 1}, {{1, 0, 1}, 0, 1}, {{0, 1, 1}, 45, 1},
        {{1, 1, 1}, 0, 0}, {{0.01f, 1, 1}, 0, 0}, {{1, 1, 1}, 45, 0}, {{0, 0, 1}, 0, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "scale " << k.scale.x << " x " << k.scale.y << ", turned " << k.turn);
        g->transform()->SetLocalScale(k.scale);
        g->transform()->SetLocalEulerAngles({0, 0, k.turn});
        Frames(1);
        Shoot();
        EXPECT_EQ(Renderer::Get().stats().uiEmpty, k.empty);
    }
    // Grown to full size it shows in the middle of the screen.
    g->transform()->SetLocalScale({1, 1, 1});
    g->transform()->SetLocalEulerAngles({0, 0, 0});
    Frames(1);
    Shoot();
    const Rgb mid = At({kW / 2.0f, kH / 2.0f});
    EXPECT_GT(mid.r + mid.g + mid.b, 60) << "the grown popup does not show";
}

// A burst drawn among the meshes is covered by any UI; one drawn over the UI comes after the canvases
// up to its order and under the higher ones (confetti over a result screen, under an advert).
TEST_F(OffscreenRender, ParticlesOverTheUiSitBetweenCanvasesByOrder) {
    ASSERT_TRUE(Start(false)) << "no offscreen GL context: " << Renderer::Get().lastError();
    BuildScene();
    auto canvas = [&](const char* name, int order, Vec2 amin, Vec2 amax, Color c) {
        GameObject* g = World::Get().CreateObject(name, nullptr, true);
        g->AddComponent<Canvas>()->sortingOrder = order;
        GameObject* r = World::Get().CreateObject("Image", g->transform(), true);
        auto* rt = static_cast<RectTransform*>(r->transform());
        rt->anchorMin = amin;
        rt->anchorMax = amax;
        rt->sizeDelta = {0, 0};
        r->AddComponent<Image>()->color = c;
    };
    canvas("Backdrop", 50, {0, 0}, {1, 1}, {0.05f, 0.05f, 0.3f, 1});  // opaque, the whole screen
    canvas("Advert", 60, {0.5f, 0}, {1, 1}, {1, 1, 1, 1});           // the right half
    GameObject* g = World::Get().CreateObject("Burst");
    g->transform()->SetPosition({0, 0.5f, -1});
    auto* fx = g->AddComponent<ParticleEffect>();
    fx->burstCount = 1;
    fx->speed = 0;
    fx->gravity = 0;
    fx->lifetime = 100;
    fx->lifetimeRandom = 0;
    fx->size = fx->sizeEnd = 12;  // far wider than the screen: it covers both halves
    fx->colors = {{1, 0, 0, 1}};
    fx->sprite.name = "white";
    fx->Play();
    Frames(1);

    struct Case {
        bool overUI;
        int order;
        bool redLeft, redRight;
    };
    const Case cases[] = {
        {false, 0, false, false},  // among the meshes: the backdrop covers it
        {true, 10, false, false},  // over the UI, but below the backdrop's canvas
        {true, 50, true, false},   // over the backdrop, under the advert
        {true, 60, true, true},    // over both
    };
    const Vec2 left{kW * 0.25f, kH * 0.5f}, right{kW * 0.75f, kH * 0.5f};
    auto red = [](Rgb c) { return c.r > 200 && c.g < 40 && c.b < 40; };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "overUI " << c.overUI << " order " << c.order);
        fx->drawOverUI = c.overUI;
        fx->uiSortingOrder = c.order;
        Shoot();
        EXPECT_EQ(red(At(left)), c.redLeft);
        EXPECT_EQ(red(At(right)), c.redRight);
    }
}

// A sprite reaches the GPU premultiplied, each mip level the rounded mean of the 2x2 blocks of the one
// above: a 5 x 3 fixture with alphas from empty to opaque (premultiplying rounds), odd sizes that drop
// a column and a row, and a 2 x 1 level whose missing row stands in for itself.
TEST_F(OffscreenRender, SpriteLevelsArePremultipliedRoundedMeansOfTheLevelAbove) {
    ASSERT_TRUE(Start(false)) << "no offscreen GL context: " << Renderer::Get().lastError();
    const int w = 5, h = 3;
    const uint8_t alphas[w * h] = {0, 1, 2, 127, 128, 129, 200, 254, 255, 255, 3, 64, 255, 90, 250};
    std::vector<uint8_t> png(size_t(w) * h * 4);
    for (int i = 0; i < w * h; ++i) {
        png[i * 4 + 0] = uint8_t(17 * i + 3);
        png[i * 4 + 1] = uint8_t(255 - 13 * i);
        png[i * 4 + 2] = uint8_t(7 * i * i);
        png[i * 4 + 3] = alphas[i];
    }
    const auto root = std::filesystem::temp_directory_path() / ("orb_sprite_levels_" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "sprites");
    ASSERT_TRUE(stbi_write_png((root / "sprites" / "fixture.png").string().c_str(), w, h, 4, png.data(), w * 4));
    ::setenv("ORB_ASSETS", root.string().c_str(), 1);

    std::vector<uint8_t> want = png;
    for (size_t i = 0; i < want.size(); i += 4)
        for (int k = 0; k < 3; ++k) want[i + k] = uint8_t((want[i + k] * want[i + 3] + 127) / 255);
    gpu::TextureCache cache;
    const gpu::Texture* t = cache.Get("fixture");
    ASSERT_NE(t, nullptr);
    glBindTexture(GL_TEXTURE_2D, t->id);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    int lw = w, lh = h;
    for (int level = 0;; ++level) {
        std::vector<uint8_t> got(want.size());
        glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, got.data());
        EXPECT_EQ(got, want) << "level " << level << ", " << lw << " x " << lh;
        if (lw == 1 && lh == 1) break;
        const int nw = std::max(1, lw / 2), nh = std::max(1, lh / 2);
        std::vector<uint8_t> next(size_t(nw) * nh * 4);
        auto at = [&](int x, int y, int c) { return int(want[(size_t(std::min(y, lh - 1)) * lw + std::min(x, lw - 1)) * 4 + c]); };
        for (int y = 0; y < nh; ++y)
            for (int x = 0; x < nw; ++x)
                for (int c = 0; c < 4; ++c)
                    next[(size_t(y) * nw + x) * 4 + c] =
                        uint8_t((at(2 * x, 2 * y, c) + at(2 * x + 1, 2 * y, c) + at(2 * x, 2 * y + 1, c) + at(2 * x + 1, 2 * y + 1, c) + 2) / 4);
        want.swap(next);
        lw = nw, lh = nh;
    }
    cache.Clear();
    ::unsetenv("ORB_ASSETS");
    std::filesystem::remove_all(root);
}

TEST_F(OffscreenRender, ScreenshotsCaptureTheRenderedFrameAndFallBackToBlankWithoutIt) {
    ASSERT_TRUE(Start(false)) << "no offscreen GL context: " << Renderer::Get().lastError();
    BuildScene();
    ScreenCapture::InstallScriptHooks();
    ASSERT_TRUE(ScriptHooks::screenshot);
    const auto dir = std::filesystem::temp_directory_path() / ("orb_shot_" + std::to_string(::getpid()));
    auto capture = [&](const char* name, std::vector<uint8_t>& rgba) {
        std::string err;
        const std::string file = (dir / name).string();
        EXPECT_TRUE(ScriptHooks::screenshot(file, err)) << err;
        int fw = 0, fh = 0;
        EXPECT_TRUE(gpu::LoadPng(file, rgba, fw, fh));
        EXPECT_EQ(fw, kW);
        EXPECT_EQ(fh, kH);
    };
    std::vector<uint8_t> shot;
    capture("lit.png", shot);
    // The file holds the picture itself: the box's red where the camera puts the box.
    Vec2 s = *cam->WorldToScreenPoint({1, 0.65f, 0.5f});
    const uint8_t* q = &shot[(size_t(s.y) * kW + size_t(s.x)) * 4];
    EXPECT_GT(q[0], 120);
    EXPECT_LT(q[1], 60);
    // Without the renderer, a capture is the headless blank frame, not a stale picture.
    Renderer::Get().Shutdown();
    capture("blank.png", shot);
    EXPECT_TRUE(std::all_of(shot.begin(), shot.end(), [i = 0](uint8_t v) mutable { return (i++ % 4 == 3) ? v == 255 : v == 0; }));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace orb::test
