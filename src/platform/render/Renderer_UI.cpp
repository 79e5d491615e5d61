// The UI pass: the UI system's draw list over the finished 3D picture, in its order, with the
// particle effects drawn over the UI slotted in by canvas order.
#include <algorithm>

#include "platform/Screen.h"
#include "platform/fx/ParticleEffect.h"
#include "platform/render/RendererImpl.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "platform/ui/UI.h"

namespace orb {

namespace {

enum Mode { kPlain = 0, kSprite = 1, kGlyphs = 2 };

struct Batch {
    int mode;
    GLuint tex;
    int canvasOrder;
    int first, count;  // vertices
};

struct Builder {
    std::vector<float> v;
    std::vector<Batch> batches;
    void Vertex(Vec3 screen, Vec2 uv, const Color& c) { v.insert(v.end(), {screen.x, screen.y, uv.x, uv.y, c.r, c.g, c.b, c.a}); }
    void Vertex(const Mat4& toScreen, Vec2 rectPos, Vec2 uv, const Color& c) {
        Vertex(toScreen.MultiplyPoint({rectPos.x, rectPos.y, 0}), uv, c);
    }
    void Begin(int mode, GLuint tex, int canvasOrder) {
        const int at = static_cast<int>(v.size() / 8);
        const Batch* last = batches.empty() ? nullptr : &batches.back();
        if (last && last->mode == mode && last->tex == tex && last->canvasOrder == canvasOrder) return;
        batches.push_back({mode, tex, canvasOrder, at, 0});
    }
    void End() { batches.back().count = static_cast<int>(v.size() / 8) - batches.back().first; }
    void Quad(const Mat4& m, Vec2 p0, Vec2 p1, Vec2 uv0, Vec2 uv1, const Color& c) {
        Vertex(m, p0, uv0, c);
        Vertex(m, {p1.x, p0.y}, {uv1.x, uv0.y}, c);
        Vertex(m, p1, uv1, c);
        Vertex(m, p0, uv0, c);
        Vertex(m, p1, uv1, c);
        Vertex(m, {p0.x, p1.y}, {uv0.x, uv1.y}, c);
    }
};

}  // namespace

bool CoversPixels(const std::vector<Vec3>& triangles) {
    // Exactly zero only: a sliver a rounding error wide is drawn as before, whatever the rasteriser
    // makes of it.
    for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
        const Vec3 a = triangles[i], b = triangles[i + 1], c = triangles[i + 2];
        if ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x) != 0) return true;
    }
    return false;
}

bool UiHidesScene(const std::vector<UIDrawItem>& items, int w, int h) {
    for (const UIDrawItem& it : items) {
        if (it.kind != UIDrawItem::Kind::Image || it.color.a < 1) continue;
        const auto* img = static_cast<const Image*>(it.source);
        // A plain, whole, unrotated rectangle of full alpha: its pixels are its own colour whatever
        // lay below (blended as one times it plus zero times the rest).
        if (!img->sprite.empty() || img->type != ImageType::Simple || img->fillAmount < 1) continue;
        const Mat4& m = it.rectToScreen;
        if (m.at(0, 1) != 0 || m.at(1, 0) != 0) continue;
        const Rect r = img->DrawRect();
        const Vec3 a = m.MultiplyPoint({r.x, r.y, 0}), b = m.MultiplyPoint({r.x + r.width, r.y + r.height, 0});
        if (std::min(a.x, b.x) <= 0 && std::min(a.y, b.y) <= 0 && std::max(a.x, b.x) >= float(w) && std::max(a.y, b.y) >= float(h))
            return true;
    }
    return false;
}

void Renderer::Impl::UploadFontAtlas() {
    if (fontTex && fontVersion == FontAtlas::version()) return;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (!fontTex) {
        glGenTextures(1, &fontTex);
        glBindTexture(GL_TEXTURE_2D, fontTex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, FontAtlas::width(), FontAtlas::height(), 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    glBindTexture(GL_TEXTURE_2D, fontTex);
    // Only the rows glyphs have used (a few hundred of its 2048 at first): a whole upload is 4 MB, a
    // few milliseconds on a CPU rasteriser each time a glyph is added. Rows once sent are sent again,
    // so those an atlas started over has emptied read as zeros too.
    fontRows = std::max(fontRows, FontAtlas::usedRows());
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, FontAtlas::width(), fontRows, GL_RED, GL_UNSIGNED_BYTE, FontAtlas::pixels().data());
    fontVersion = FontAtlas::version();
}

void Renderer::Impl::DrawUI(const Camera* cam, const Mat4& viewProj, const std::vector<ParticleEffect*>& overUI) {
    const std::vector<UIDrawItem>& items = UI::DrawList();
    Builder b;
    std::vector<UIVertex> fill;
    std::vector<Vec3> onScreen;
    // Laying out text may bake glyphs; a full atlas starts over, and layouts made before then are
    // stale. One more pass then sees every glyph in the new atlas.
    for (int attempt = 0; attempt < 2; ++attempt) {
        b.v.clear();
        b.batches.clear();
        const uint64_t generation = FontAtlas::generation();
        for (const UIDrawItem& it : items) {
            if (it.color.a <= 0) continue;
            switch (it.kind) {
                case UIDrawItem::Kind::Image: {
                    const auto* img = static_cast<const Image*>(it.source);
                    fill.clear();
                    img->BuildFillMesh(fill);
                    if (fill.empty()) break;
                    onScreen.clear();
                    for (const UIVertex& u : fill) onScreen.push_back(it.rectToScreen.MultiplyPoint({u.pos.x, u.pos.y, 0}));
                    // A panel scaled to nothing (closed popups, screens waiting to open) shades no
                    // pixel; leaving it out keeps its sprite unread until it opens, off the first frame.
                    if (!CoversPixels(onScreen)) {
                        ++stats.uiEmpty;
                        break;
                    }
                    const gpu::Texture* tex = textures.Get(img->sprite.name);
                    b.Begin(tex ? kSprite : kPlain, tex ? tex->id : 0, it.canvasOrder);
                    for (size_t k = 0; k < fill.size(); ++k) b.Vertex(onScreen[k], fill[k].uv, it.color);
                    b.End();
                    break;
                }
                case UIDrawItem::Kind::Text: {
                    const auto* txt = static_cast<const Text*>(it.source);
                    const TextLayout& lay = txt->Layout(it.rasterScale);
                    if (lay.quads.empty()) break;
                    b.Begin(kGlyphs, 0, it.canvasOrder);
                    for (const GlyphQuad& q : lay.quads) b.Quad(it.rectToScreen, q.p0, q.p1, q.uv0, q.uv1, it.color);
                    b.End();
                    break;
                }
                case UIDrawItem::Kind::Caret: {
                    const auto* field = static_cast<const InputField*>(it.source);
                    if (!field->caretVisible()) break;
                    Rect r = field->caretRect();
                    b.Begin(kPlain, 0, it.canvasOrder);
                    b.Quad(it.rectToScreen, r.min(), r.max(), {0, 0}, {1, 1}, it.color);
                    b.End();
                    break;
                }
            }
        }
        if (FontAtlas::generation() == generation) break;
    }
    stats.uiItems = static_cast<int>(items.size());
    if (b.v.empty() && (overUI.empty() || !cam)) return;
    UploadFontAtlas();

    // Effects over the UI come between the batches: each after the last batch of a canvas at or below
    // its order. Drawing one switches programs, so the UI's state is set again after it.
    size_t nextFx = 0;
    auto effectsBefore = [&](const Batch* k) {
        std::vector<ParticleEffect*> due;
        while (nextFx < overUI.size() && (!k || overUI[nextFx]->uiSortingOrder < k->canvasOrder)) due.push_back(overUI[nextFx++]);
        if (due.empty() || !cam) return false;
        DrawParticles(*cam, viewProj, due, false);
        return true;
    };
    const GLint uMode = ui.U("uMode");
    auto uiState = [&] {
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        ui.Use();
        glUniform2f(ui.U("uScreen"), float(Screen::width), float(Screen::height));
        glUniform1i(ui.U("uTexture"), 0);
        glActiveTexture(GL_TEXTURE0);
    };
    uiState();
    uiBuffer.Upload(b.v);
    for (const Batch& k : b.batches) {
        if (k.count <= 0) continue;
        if (effectsBefore(&k)) uiState();
        glUniform1i(uMode, k.mode);
        // Plain colour binds no texture: it would save a CPU rasteriser one shader build in the first
        // frame, but then shades every plain quad (the menus' full-screen panel) the slower textured
        // way, 1.19x the CPU over a start and 30 menu frames.
        glBindTexture(GL_TEXTURE_2D, k.mode == kGlyphs ? fontTex : k.tex);
        uiBuffer.DrawRange(k.first, k.count);
    }
    effectsBefore(nullptr);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
}

}  // namespace orb
