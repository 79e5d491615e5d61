#pragma once
// The renderer's insides, shared by its files (Renderer.cpp: frame and targets; Renderer_Scene.cpp:
// meshes and shadows; Renderer_Particles.cpp; Renderer_UI.cpp; WindowLoop.cpp: contexts and windows).
#include <string>
#include <vector>

#include "platform/render/GpuResources.h"
#include "platform/render/Renderer.h"

namespace orb {

class Camera;
class ParticleEffect;
struct UIDrawItem;

struct Renderer::Impl {
    bool ready = false;
    bool onDemand = false;     // offscreen: draw only when a picture is asked for
    void* ownWindow = nullptr;  // SDL_Window* made by InitOffscreen
    void* ownContext = nullptr;  // SDL_GLContext made by InitOffscreen
    std::string error;
    GlslDialect dialect = GlslDialect::Desktop330;
    int samples = 4;

    // ui and present draw the first frame and are built at start; the scene's programs (lit's GLSL
    // front end alone takes most of a start's shader work) wait for the warm-up or their first use.
    gpu::Program lit, depth, particle, ui, present;
    bool sceneProgramsFailed = false;  // said once on stderr; the 3D pass is then left out
    gpu::MeshCache meshes;
    gpu::TextureCache textures;
    gpu::RenderTarget view, capture;
    gpu::ShadowMap shadow;
    gpu::DynamicBuffer particleBuffer, uiBuffer;
    GLuint emptyVao = 0;
    GLuint fontTex = 0;
    uint64_t fontVersion = 0;
    int fontRows = 0;  // rows of the atlas sent so far: the texture matches it above, is never sampled below

    int drawableW = 0, drawableH = 0;
    Letterbox box;
    int offscreenW = 0, offscreenH = 0;
    bool framePending = false;  // view holds a frame not yet presented
    int framesDrawn = 0;
    bool sceneDrawn = false;  // the 3D pass has run once in this context (its shaders and shadow map exist)
    // The hidden warm-up runs one step a frame, each one first use the driver pays for on a CPU
    // rasteriser: 1 the scene's programs, 2 the shadow map's storage (and the meshes' uploads), 3 the
    // first shadow draw, 4 the first lit draw. 0: none under way.
    int warmStep = 0;
    FrameStats stats;

    bool Init();  // with a current context
    void Release();
    // Draws the whole frame into t at w x h and resolves it; leaves t's resolved framebuffer bound.
    bool DrawFrame(gpu::RenderTarget& t, int w, int h);
    // The 3D pass into the bound target (shadow map first, which rebinds and restores it), or some of
    // its parts, for the warm-up.
    enum ScenePart : unsigned { kShadowMapPart = 1, kShadowDrawPart = 2, kLitPart = 4, kWholeScene = 7 };
    void DrawScene(Camera& cam, GLuint targetFbo, int w, int h, unsigned parts = kWholeScene);
    // False when they cannot be built (said once; the 3D pass is then left out).
    bool BuildScenePrograms();
    // The next step of the hidden warm-up (see warmStep).
    void WarmUpStep(Camera& cam, GLuint targetFbo, int w, int h, const Mat4& viewProj, const std::vector<ParticleEffect*>& inScene);
    // Some mesh of the scene is not on the GPU yet (a scene loaded since the last 3D pass). Every pass
    // uploads every renderer's mesh, seen or not, so one pass settles it.
    bool SceneHasNewParts() const;
    // The effects' particles as camera-facing quads, depth-tested against the meshes or not at all.
    void DrawParticles(const Camera& cam, const Mat4& viewProj, const std::vector<ParticleEffect*>& effects, bool depthTest);
    // Over whatever is in the bound target, at the canvas's scale. overUI: effects drawn within the UI,
    // each after the canvases up to its uiSortingOrder, in that order (needs cam).
    void DrawUI(const Camera* cam, const Mat4& viewProj, const std::vector<ParticleEffect*>& overUI);
    void UploadFontAtlas();
};

// Whether the UI's draw list holds an opaque plain panel over the whole w x h screen (UI pixels), so
// nothing drawn before the UI can show.
bool UiHidesScene(const std::vector<UIDrawItem>& items, int w, int h);

// Joins the engine's systems and becomes the screen capture's source of pictures.
void InstallRendererHooks(Renderer& r);

}  // namespace orb
