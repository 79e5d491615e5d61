#include "platform/render/Renderer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <initializer_list>

#include "platform/Camera.h"
#include "platform/Screen.h"
#include "platform/World.h"
#include "platform/fx/ParticleEffect.h"
#include "platform/services/ScreenCapture.h"
#include "platform/render/ProceduralMeshes.h"
#include "platform/render/RendererImpl.h"
#include "platform/ui/UI.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace orb {

Letterbox Letterbox::Fit(int dw, int dh, int cw, int ch) {
    Letterbox b;
    if (dw <= 0 || dh <= 0 || cw <= 0 || ch <= 0) return b;
    b.scale = std::min(float(dw) / float(cw), float(dh) / float(ch));
    b.width = std::clamp(int(std::lround(cw * b.scale)), 1, dw);
    b.height = std::clamp(int(std::lround(ch * b.scale)), 1, dh);
    b.x = (dw - b.width) / 2;
    b.y = (dh - b.height) / 2;
    return b;
}

Vec2 Letterbox::ToCanvas(Vec2 p, int drawableH) const {
    // Viewport y counts from the bottom; the bar above the canvas is what is left over.
    float top = float(drawableH - y - height);
    return {(p.x - float(x)) / scale, (p.y - top) / scale};
}

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}
Renderer::~Renderer() = default;

Renderer& Renderer::Get() {
    // Leaked on purpose: GL objects must not be freed after the context is gone at exit.
    static Renderer* r = new Renderer();
    return *r;
}

bool Renderer::ready() const { return impl_->ready; }
const std::string& Renderer::lastError() const { return impl_->error; }
const Renderer::FrameStats& Renderer::stats() const { return impl_->stats; }
const Letterbox& Renderer::letterbox() const { return impl_->box; }

std::string Renderer::DescribeContext() const {
    if (!impl_->ready) return "no GL context";
    auto str = [](GLenum e) {
        const GLubyte* s = glGetString(e);
        return s ? std::string(reinterpret_cast<const char*>(s)) : std::string("?");
    };
    return str(GL_VERSION) + " / " + str(GL_RENDERER) +
           (impl_->dialect == GlslDialect::Es300 ? " (GLSL ES 3.00)" : " (GLSL 3.30)") + ", " +
           std::to_string(impl_->samples) + "x MSAA";
}

namespace {

struct WantedProgram {
    gpu::Program* p;
    const char* name;
};

bool BuildPrograms(std::initializer_list<WantedProgram> progs, GlslDialect dialect, std::string& error) {
    for (const WantedProgram& w : progs) {
        const ShaderProgramSource* src = FindShaderProgram(w.name);
        if (!src) {
            error = std::string("no shader program \"") + w.name + "\"";
            return false;
        }
        if (!w.p->Build(*src, dialect, error)) return false;
    }
    return true;
}

}  // namespace

bool Renderer::Impl::BuildScenePrograms() {
    if (lit.id() && depth.id() && particle.id()) return true;
    if (sceneProgramsFailed) return false;
    ++stats.programsBuilt;
    if (BuildPrograms({{&lit, "lit"}, {&depth, "depth"}, {&particle, "particle"}}, dialect, error)) return true;
    std::fprintf(stderr, "renderer: %s; the 3D scene is not drawn\n", error.c_str());
    sceneProgramsFailed = true;
    return false;
}

bool Renderer::Impl::Init() {
    dialect = gpu::CurrentDialect();
    if (!BuildPrograms({{&ui, "ui"}, {&present, "present"}}, dialect, error)) return false;
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    samples = std::clamp(int(maxSamples), 1, 4);
    particleBuffer.Init(9, {{kAttribPosition, 3}, {kAttribUv, 2}, {kAttribColor, 4}});
    uiBuffer.Init(8, {{kAttribPosition, 2}, {kAttribUv, 2}, {kAttribColor, 4}});
    glGenVertexArrays(1, &emptyVao);
    RegisterProceduralMeshes();
    ready = true;
    return true;
}

void Renderer::Impl::Release() {
    if (!ready) return;
    for (gpu::Program* p : {&lit, &depth, &particle, &ui, &present}) p->Destroy();
    meshes.Clear();
    textures.Clear();
    view.Destroy();
    capture.Destroy();
    shadow.Destroy();
    particleBuffer.Destroy();
    uiBuffer.Destroy();
    if (emptyVao) glDeleteVertexArrays(1, &emptyVao);
    if (fontTex) glDeleteTextures(1, &fontTex);
    emptyVao = fontTex = 0;
    fontVersion = 0;
    fontRows = 0;
    framesDrawn = 0;
    sceneDrawn = false;
    sceneProgramsFailed = false;
    warmStep = 0;
    ready = false;
}

void InstallRendererHooks(Renderer& r) {
    Engine& e = Engine::Get();
    e.AddSystem(&r, Phase::Render);
    // Captures (the game's share screenshot, the script's `screenshot`) show the frame as it stands.
    ScreenCapture::SetFrameGrabber([&r](std::vector<uint8_t>& rgba, int& w, int& h) { return r.RenderToPixels(rgba, w, h); });
}

bool IsSoftwareRenderer(const std::string& glRenderer) {
    std::string r = glRenderer;
    std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* name : {"llvmpipe", "softpipe", "swiftshader", "software rasterizer", "gdi generic"})
        if (r.find(name) != std::string::npos) return true;
    return false;
}

bool Renderer::InitWithCurrentContext() {
    if (impl_->ready) return true;
    impl_->error.clear();
    if (!impl_->Init()) {
        impl_->Release();
        return false;
    }
    // A window on a CPU rasteriser draws without multisampling: there the resolve's first use compiles
    // shaders in the first frame, and every frame shades four samples a pixel. Offscreen pictures keep
    // it, so screenshots look the same on every machine.
    if (const GLubyte* name = glGetString(GL_RENDERER); name && IsSoftwareRenderer(reinterpret_cast<const char*>(name)))
        impl_->samples = 1;
    impl_->onDemand = false;
    InstallRendererHooks(*this);
    return true;
}

void Renderer::SetDrawable(int w, int h) {
    impl_->drawableW = w;
    impl_->drawableH = h;
    impl_->box = Letterbox::Fit(w, h, Screen::width, Screen::height);
}

bool Renderer::Impl::DrawFrame(gpu::RenderTarget& t, int w, int h) {
    if (!t.Ensure(w, h, samples, error)) return false;
    stats = {};
    GLuint target = t.msFbo ? t.msFbo : t.fbo;
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    glViewport(0, 0, w, h);
    Camera* cam = Camera::main();
    Color bg = cam ? cam->backgroundColor : Color{0, 0, 0, 1};
    glClearColor(bg.r, bg.g, bg.b, 1);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    std::vector<ParticleEffect*> inScene, overUI;
    for (ParticleEffect* fx : World::Get().FindObjectsOfType<ParticleEffect>())
        if (!fx->particles().empty()) (fx->drawOverUI ? overUI : inScene).push_back(fx);
    std::stable_sort(overUI.begin(), overUI.end(),
                     [](const ParticleEffect* a, const ParticleEffect* b) { return a->uiSortingOrder < b->uiSortingOrder; });
    const Mat4 viewProj = cam ? cam->ProjectionMatrix(cam->aspect()) * cam->ViewMatrix() : Mat4{};
    const size_t uploadedBefore = meshes.size() + textures.size();
    // Under an opaque screen (the menus, the loading screen) the 3D pass is left out: on a CPU
    // rasteriser it is most of a frame, and its first run also builds the driver's shaders and the
    // shadow map. Those are built anyway from the second such frame on, one step a frame, and again
    // after a scene brings meshes not yet uploaded, so neither the first frame nor the one that
    // uncovers the scene (the level's first, as the loading screen slides away) pays for them.
    const bool hidden = UiHidesScene(UI::DrawList(), Screen::width, Screen::height);
    if (cam && !hidden) {
        if (BuildScenePrograms()) {
            DrawScene(*cam, target, w, h);
            DrawParticles(*cam, viewProj, inScene, true);
        }
        sceneDrawn = true;
        warmStep = 0;
    } else if (cam && framesDrawn > 0 && !sceneProgramsFailed && (warmStep > 0 || !sceneDrawn || SceneHasNewParts())) {
        WarmUpStep(*cam, target, w, h, viewProj, inScene);
    }
    ++framesDrawn;
    DrawUI(cam, viewProj, overUI);
    stats.uploads = static_cast<int>(meshes.size() + textures.size() - uploadedBefore);
    t.Resolve();
    return true;
}

void Renderer::Impl::WarmUpStep(Camera& cam, GLuint target, int w, int h, const Mat4& viewProj,
                                const std::vector<ParticleEffect*>& inScene) {
    // Steps with nothing to do (programs built, the shadow map there: a scene loaded later) are passed
    // over in the same frame. What they draw lies under the screen's panel and never shows.
    switch (warmStep) {
        case 0:
        case 1:
            warmStep = 2;
            if (!lit.id() || !depth.id() || !particle.id()) {
                BuildScenePrograms();
                return;
            }
            [[fallthrough]];
        case 2:
            warmStep = 3;
            if (!sceneProgramsFailed && !shadow.fbo) {
                DrawScene(cam, target, w, h, kShadowMapPart);
                return;
            }
            [[fallthrough]];
        case 3:
            warmStep = 4;
            if (!sceneProgramsFailed) {
                DrawScene(cam, target, w, h, kShadowDrawPart);
                return;
            }
            [[fallthrough]];
        default:
            warmStep = 0;
            sceneDrawn = true;
            if (sceneProgramsFailed) return;
            DrawScene(cam, target, w, h, kLitPart);
            DrawParticles(cam, viewProj, inScene, true);
    }
}

void Renderer::Render() {
    Impl& m = *impl_;
    if (!m.ready || m.onDemand) return;
    if (m.box.width <= 0) SetDrawable(m.drawableW > 0 ? m.drawableW : Screen::width, m.drawableH > 0 ? m.drawableH : Screen::height);
    m.framePending = m.DrawFrame(m.view, m.box.width, m.box.height);
}

void Renderer::Present() {
    Impl& m = *impl_;
    if (!m.ready) return;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, m.drawableW, m.drawableH);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.04f, 0.04f, 0.05f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    if (!m.view.colorTex) return;
    glViewport(m.box.x, m.box.y, m.box.width, m.box.height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    m.present.Use();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m.view.colorTex);
    glUniform1i(m.present.U("uTexture"), 0);
    glBindVertexArray(m.emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    m.framePending = false;
}

bool Renderer::RenderToPixels(std::vector<uint8_t>& rgba, int& w, int& h) {
    Impl& m = *impl_;
    if (!m.ready) {
        m.error = "the renderer is not running";
        return false;
    }
    w = Screen::width;
    h = Screen::height;
    if (!m.DrawFrame(m.capture, w, h)) return false;
    std::vector<uint8_t> raw(static_cast<size_t>(w) * h * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m.capture.fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // GL rows run bottom to top.
    rgba.resize(raw.size());
    const size_t row = static_cast<size_t>(w) * 4;
    for (int y = 0; y < h; ++y) std::copy_n(&raw[(h - 1 - y) * row], row, &rgba[y * row]);
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    return true;
}

bool Renderer::SavePng(const std::string& path, std::string* err) {
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    if (!RenderToPixels(px, w, h)) {
        if (err) *err = impl_->error;
        return false;
    }
    std::error_code ec;
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    if (!stbi_write_png(path.c_str(), w, h, 4, px.data(), w * 4)) {
        if (err) *err = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace orb
