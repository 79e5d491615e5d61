#pragma once
// The GL renderer (OpenGL 3.3 core or OpenGL ES 3.0). Each frame, at the engine's Render step, it draws
// the main camera's view of the scene, then particles, then the UI over it, into a 4x multisampled
// target that is resolved and shown letterboxed in the window.
//
// 3D pass: every active MeshRenderer whose object has a MeshFilter, lit by the key Light (Lambert and
// Blinn specular, hemispheric ambient from RenderSettings) with one PCF shadow map fitted to the visible
// shadow receivers. Background: the main camera's backgroundColor. Particles: camera-facing quads
// showing each effect's sprite (soft round sparks when it has none), depth-tested among the meshes.
// UI pass: the UI system's draw list, in its order, over the whole canvas; effects drawn over the UI
// come in it after the canvases up to their uiSortingOrder, not depth-tested.
//
// The canvas is Screen::width x Screen::height whatever the window: projections use its aspect, and
// the frame is drawn at the letterbox's size in the window, or at the canvas size for captures.
#include <memory>
#include <string>
#include <vector>

#include "platform/Engine.h"
#include "platform/Math.h"

namespace orb {

// Where the canvas sits inside a drawable: centred, as large as fits, aspect kept.
struct Letterbox {
    int x = 0, y = 0, width = 0, height = 0;  // drawable pixels; y from the BOTTOM (GL viewport)
    float scale = 1;                           // drawable pixels per canvas pixel
    static Letterbox Fit(int drawableW, int drawableH, int canvasW, int canvasH);
    // Drawable pixel (top-left origin) to canvas pixel (top-left origin); points in the bars map
    // outside [0, canvas size).
    Vec2 ToCanvas(Vec2 drawablePx, int drawableH) const;
};

// Whether a GL_RENDERER string names a driver that rasterises on the CPU (Mesa's llvmpipe and
// softpipe, SwiftShader, Microsoft's GDI fallback).
bool IsSoftwareRenderer(const std::string& glRenderer);

// Whether a triangle list (screen points, three a triangle) has any triangle of non-zero area, so
// that a rasteriser may shade a pixel of it.
bool CoversPixels(const std::vector<Vec3>& triangles);

class Renderer : public EngineSystem {
public:
    static Renderer& Get();

    // Makes a hidden window with a GL context of its own (SDL's offscreen driver when there is no
    // display) and renders only on demand, at w x h. For headless --render runs and tests. False, with
    // the reason in lastError(), when no GL context can be had.
    bool InitOffscreen(int w, int h);
    // Adopts the GL context current on this thread (made by the window loop) and renders every frame.
    bool InitWithCurrentContext();
    void Shutdown();
    bool ready() const;
    const std::string& lastError() const;
    // "OpenGL ES 3.2 Mesa ... / llvmpipe ...", for logs.
    std::string DescribeContext() const;

    // Window size in drawable pixels; frames are rendered at the letterbox size inside it.
    void SetDrawable(int w, int h);
    const Letterbox& letterbox() const;
    // Shows the last rendered frame in the default framebuffer, bars around it; the caller swaps.
    void Present();

    // Renders the world as it stands now at the canvas size and reads it back: RGBA8, rows top to
    // bottom, alpha 255. Used for screenshots, so it does not wait for the next frame.
    bool RenderToPixels(std::vector<uint8_t>& rgba, int& w, int& h);
    bool SavePng(const std::string& path, std::string* err = nullptr);

    // Engine hook; does nothing until initialised, or in the on-demand (offscreen) mode.
    void Render() override;

    struct FrameStats {
        int meshes = 0;         // drawn
        int culled = 0;         // outside the view
        int shadowCasters = 0;  // drawn into the shadow map
        int particles = 0;
        int uiItems = 0;
        int uiEmpty = 0;  // images of no area on screen (scaled to nothing): neither drawn nor their sprites read
        int programsBuilt = 0;
        int uploads = 0;  // meshes and sprites sent to the GPU
    };
    const FrameStats& stats() const;

    struct Impl;

private:
    Renderer();
    ~Renderer() override;
    std::unique_ptr<Impl> impl_;
};

}  // namespace orb
