/*
 * Builds the triangles that draw an image in its rectangle. DrawRect gives the area, SliceBorder
 * and BuildSlices divide it into up to nine pieces for a sliced sprite, and BuildSimpleFill makes
 * the shape that fillAmount leaves visible. BuildFillMesh joins them by clipping the fill shape to
 * each slice, or uses the plain fill when there are no slices. Sprite sizes and borders are read
 * from the assets on first use and kept in static tables, so later changes to those files go
 * unnoticed.
 */
#include "platform/ui/Image.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "platform/Assets.h"
#include "platform/GameObject.h"
#include "platform/SafeFile.h"
#include "platform/ui/UI.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"  // GCC only; clang has no such group
#endif
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>
#pragma GCC diagnostic pop

namespace orb {

ORB_IMPLEMENT_COMPONENT(Image, Component)
void Image::Reflect(TypeBuilder<Image>& t) {
    t.Field("sprite", &Image::sprite)
        .Field("color", &Image::color)
        .Field("fillAmount", &Image::fillAmount)
        .Field("fillMethod", &Image::fillMethod)
        .Field("fillOrigin", &Image::fillOrigin)
        .Field("fillClockwise", &Image::fillClockwise)
        .Field("raycastTarget", &Image::raycastTarget)
        .Field("preserveAspect", &Image::preserveAspect)
        .Field("type", &Image::type)
        .Field("border", &Image::border)
        .Field("pixelsPerUnitMultiplier", &Image::pixelsPerUnitMultiplier);
}

void Codec<SpriteBorder>::Read(const Json& j, SpriteBorder& v, ReadCtx& c) {
    // Starts from the current values and writes v only after all four sides pass, so a refused
    // border leaves v as it was. The negated test also refuses NaN.
    float f[4] = {v.left, v.top, v.right, v.bottom};
    ReadFloats(j, f, 4, c);
    for (float x : f)
        if (!(x >= 0)) {
            c.Error("border sides are sprite pixels, 0 or more; got " + j.dump());
            return;
        }
    v = {f[0], f[1], f[2], f[3]};
}

// Null when the object's transform is not a RectTransform; DrawRect then works with a zero size.
RectTransform* Image::rectTransform() const { return dynamic_cast<RectTransform*>(transform()); }

// Gives the sprite's pixel size, or 0 x 0 and false. Failures are cached as 0 x 0 too, so a
// missing file is looked for once.
bool Image::SpriteSize(const Sprite& s, int& w, int& h) {
    static std::map<std::string, std::pair<int, int>> cache;
    w = h = 0;
    // Only plain file names are accepted, as the name becomes part of a path below.
    if (s.name.empty() || s.name.find_first_of("/\\") != std::string::npos || s.name[0] == '.') return false;
    auto it = cache.find(s.name);
    if (it == cache.end()) {
        int x = 0, y = 0, comp = 0;
        std::string path = AssetPath("sprites/" + s.name + ".png");
        // Through the safe reader: a pipe under a sprite's name is refused rather than waited on. The
        // size is in the header (the signature and IHDR, 33 bytes); the renderer reads the rest.
        constexpr size_t kHeader = 64;
        std::vector<uint8_t> png;
        if (!SafeFile::ReadHead(path, png, kHeader, nullptr, true) ||
            !stbi_info_from_memory(png.data(), static_cast<int>(png.size()), &x, &y, &comp))
            x = y = 0;
        it = cache.emplace(s.name, std::make_pair(x, y)).first;
    }
    w = it->second.first;
    h = it->second.second;
    return w > 0 && h > 0;
}

SpriteBorder Image::SpriteBorderOf(const Sprite& s) {
    // One table for every sprite, read once per assets folder (tests may point elsewhere).
    static std::map<std::string, std::map<std::string, SpriteBorder>> tables;
    const std::string path = AssetPath("sprites/borders.json");
    auto it = tables.find(path);
    if (it == tables.end()) {
        std::map<std::string, SpriteBorder> table;
        std::vector<uint8_t> text;
        if (ReadWholeFile(path, text)) {
            // Parsing does not throw here: text that is not valid JSON gives a value that is not
            // an object and lands in the error branch.
            Json j = Json::parse(text.begin(), text.end(), nullptr, false);
            std::vector<std::string> errors;
            ReadCtx ctx;
            ctx.file = path;
            ctx.errors = &errors;
            if (j.is_object()) {
                for (auto& [name, value] : j.items()) {
                    ReadCtx::Scope scope(ctx, name);
                    Codec<SpriteBorder>::Read(value, table[name], ctx);
                }
            } else {
                ctx.Error("expected an object of sprite name: [left, top, right, bottom]");
            }
            for (const std::string& e : errors) std::fprintf(stderr, "sprites: %s\n", e.c_str());
            // One bad entry discards the whole table, so all sprites then have no border from it,
            // rather than some of them.
            if (!errors.empty()) table.clear();
        }
        it = tables.emplace(path, std::move(table)).first;
    }
    auto b = it->second.find(s.name);
    return b == it->second.end() ? SpriteBorder{} : b->second;
}

SpriteBorder Image::SliceBorder() const {
    // Other image types get an empty border, which sends BuildFillMesh to the plain fill. For a
    // sliced image its own border, if set, wins over the shared table.
    if (type != ImageType::Sliced) return {};
    return border.empty() ? SpriteBorderOf(sprite) : border;
}

// Corners keep their size while edges and centre stretch. Borders of 20 on a 100 pixel sprite, in
// a rectangle 200 wide at 1 pixel per unit, cut at 0, 20, 180, 200 with texture positions 0, 0.2,
// 0.8, 1.
void Image::BuildSlices(const Rect& r, const SpriteBorder& b, Vec2 px, float pixelsPerUnit, std::vector<SliceQuad>& out) {
    out.clear();
    if (!(r.width > 0) || !(r.height > 0) || !(px.x > 0) || !(px.y > 0)) return;
    const float unitsPerPixel = pixelsPerUnit > 0 ? 1 / pixelsPerUnit : 1;
    // One axis: the border in sprite pixels (never more than the sprite), then in rect units, shrunk
    // together when the two do not fit.
    auto axis = [&](float lo, float hi, float spritePx, float start, float length, float (&pos)[4], float (&uv)[4]) {
        lo = std::clamp(lo, 0.0f, spritePx);
        // The second border gets at most what the first has left, so the two never overlap inside
        // the sprite.
        hi = std::clamp(hi, 0.0f, spritePx - lo);
        float a = lo * unitsPerPixel, c = hi * unitsPerPixel;
        // Borders of 30 and 30 in a length of 40 are scaled by 2/3 to 20 and 20, leaving no
        // middle. The texture cuts stay the same, so the corners are squeezed, not cropped.
        if (a + c > length) {
            const float k = length / (a + c);
            a *= k;
            c *= k;
        }
        pos[0] = start;
        pos[1] = start + a;
        // Rounding could put the second cut slightly before the first; max keeps the positions in
        // order.
        pos[2] = std::max(pos[1], start + length - c);
        pos[3] = start + length;
        uv[0] = 0;
        uv[1] = lo / spritePx;
        uv[2] = 1 - hi / spritePx;
        uv[3] = 1;
    };
    float xs[4], us[4], ys[4], vs[4];
    axis(b.left, b.right, px.x, r.x, r.width, xs, us);
    axis(b.top, b.bottom, px.y, r.y, r.height, ys, vs);
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            const float w = xs[i + 1] - xs[i], h = ys[j + 1] - ys[j];
            // Pieces without area are dropped, so a sprite with only left and right borders gives
            // three quads, not nine.
            if (w > 0 && h > 0) out.push_back({{xs[i], ys[j], w, h}, {us[i], vs[j]}, {us[i + 1], vs[j + 1]}});
        }
}

Rect Image::DrawRect() const {
    RectTransform* rt = rectTransform();
    Vec2 size = rt ? rt->size() : Vec2{};
    Rect r{0, 0, size.x, size.y};
    int sw = 0, sh = 0;
    if (preserveAspect && type == ImageType::Simple && size.x > 0 && size.y > 0 && SpriteSize(sprite, sw, sh)) {
        float aspect = float(sw) / float(sh);
        // The rectangle is wider than the sprite, so height decides: a square sprite in 200 x 100
        // becomes 100 x 100 at x = 50.
        if (size.x / size.y > aspect) {
            float w = size.y * aspect;
            r = {(size.x - w) * 0.5f, 0, w, size.y};
        } else {
            float h = size.x / aspect;
            r = {0, (size.y - h) * 0.5f, size.x, h};
        }
    }
    return r;
}

namespace {

void Quad(std::vector<UIVertex>& out, const Rect& full, float x0, float y0, float x1, float y1) {
    // Texture positions are relative to the full rectangle, so a partial quad shows a cropped
    // sprite and not a squeezed one.
    auto v = [&](float x, float y) {
        return UIVertex{{x, y}, {full.width > 0 ? (x - full.x) / full.width : 0, full.height > 0 ? (y - full.y) / full.height : 0}};
    };
    UIVertex a = v(x0, y0), b = v(x1, y0), c = v(x1, y1), d = v(x0, y1);
    out.insert(out.end(), {a, b, c, a, c, d});
}

// Where a ray from the rectangle's centre leaves it.
Vec2 Exit(const Rect& r, Vec2 c, Vec2 d) {
    float hx = r.width * 0.5f, hy = r.height * 0.5f;
    // A direction almost parallel to a side would divide by nearly zero; the huge value lets the
    // other axis decide.
    float tx = std::fabs(d.x) > 1e-9f ? hx / std::fabs(d.x) : 1e30f;
    float ty = std::fabs(d.y) > 1e-9f ? hy / std::fabs(d.y) : 1e30f;
    float t = std::min(tx, ty);
    return {c.x + d.x * t, c.y + d.y * t};
}

// Keeps the part of a convex polygon inside an axis-aligned rectangle (Sutherland-Hodgman).
void ClipToRect(std::vector<Vec2>& poly, const Rect& r) {
    std::vector<Vec2> in;
    // Each side as (axis, bound, keep the side below the bound?).
    const struct {
        int axis;
        float bound;
        bool below;
    } sides[4] = {{0, r.x, false}, {0, r.x + r.width, true}, {1, r.y, false}, {1, r.y + r.height, true}};
    for (const auto& side : sides) {
        // Each side works on the polygon the previous side left, so the four cuts add up.
        in.swap(poly);
        poly.clear();
        auto coord = [&](Vec2 p) { return side.axis == 0 ? p.x : p.y; };
        auto inside = [&](Vec2 p) { return side.below ? coord(p) <= side.bound : coord(p) >= side.bound; };
        for (size_t k = 0; k < in.size(); ++k) {
            // The last point pairs with the first, which closes the polygon.
            const Vec2 a = in[k], b = in[(k + 1) % in.size()];
            if (inside(a)) poly.push_back(a);
            if (inside(a) != inside(b)) {
                // The end points lie on different sides of the bound, so their coordinates differ
                // and the divisor is not zero.
                const float t = (side.bound - coord(a)) / (coord(b) - coord(a));
                poly.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t});
            }
        }
        if (poly.empty()) return;
    }
}

}  // namespace

void Image::BuildFillMesh(std::vector<UIVertex>& tris) const {
    tris.clear();
    std::vector<SliceQuad> slices;
    const SpriteBorder b = SliceBorder();
    int sw = 0, sh = 0;
    // Slices stay empty for an image without a border, an unreadable sprite or an empty rectangle,
    // and the plain fill takes over.
    if (!b.empty() && SpriteSize(sprite, sw, sh)) BuildSlices(DrawRect(), b, {float(sw), float(sh)}, pixelsPerUnitMultiplier, slices);
    if (slices.empty()) {
        BuildSimpleFill(tris);
        return;
    }
    // The simple fill of the whole rectangle says what is visible; each slice shows its share of it.
    const bool whole = Clamp01(fillAmount) >= 1;
    std::vector<UIVertex> cut;
    if (!whole) BuildSimpleFill(cut);
    std::vector<Vec2> poly;
    for (const SliceQuad& s : slices) {
        // Maps a point to the texture by its place within the slice, so points made by clipping
        // still show the right part of the sprite.
        auto vert = [&](Vec2 p) {
            const float tx = (p.x - s.rect.x) / s.rect.width, ty = (p.y - s.rect.y) / s.rect.height;
            return UIVertex{p, {s.uv0.x + (s.uv1.x - s.uv0.x) * tx, s.uv0.y + (s.uv1.y - s.uv0.y) * ty}};
        };
        if (whole) {
            const Vec2 p0 = s.rect.min(), p1 = s.rect.max();
            tris.insert(tris.end(), {vert(p0), vert({p1.x, p0.y}), vert(p1), vert(p0), vert(p1), vert({p0.x, p1.y})});
            continue;
        }
        // The cut list holds three vertices per triangle. A triangle clipped to a rectangle stays
        // convex, so a fan from its first point covers it.
        for (size_t k = 0; k + 2 < cut.size(); k += 3) {
            poly.assign({cut[k].pos, cut[k + 1].pos, cut[k + 2].pos});
            ClipToRect(poly, s.rect);
            // Fewer than three points left means the triangle misses this slice, and the loop adds
            // nothing.
            for (size_t n = 1; n + 1 < poly.size(); ++n) tris.insert(tris.end(), {vert(poly[0]), vert(poly[n]), vert(poly[n + 1])});
        }
    }
}

void Image::BuildSimpleFill(std::vector<UIVertex>& tris) const {
    tris.clear();
    Rect r = DrawRect();
    float f = Clamp01(fillAmount);
    // Nothing is drawn at zero fill; the size checks also protect the divisions by width and
    // height further down.
    if (!(f > 0) || !(r.width > 0) || !(r.height > 0)) return;
    if (f >= 1) {
        Quad(tris, r, r.x, r.y, r.x + r.width, r.y + r.height);
        return;
    }
    switch (fillMethod) {
        case FillMethod::Horizontal:
            if (fillOrigin == 1) Quad(tris, r, r.x + r.width * (1 - f), r.y, r.x + r.width, r.y + r.height);
            else Quad(tris, r, r.x, r.y, r.x + r.width * f, r.y + r.height);
            return;
        case FillMethod::Vertical:
            // With y down, origin 1 fills from the top edge. Otherwise the fill rises from the
            // bottom: 0.3 of a height of 100 covers y 70 to 100.
            if (fillOrigin == 1) Quad(tris, r, r.x, r.y, r.x + r.width, r.y + r.height * f);
            else Quad(tris, r, r.x, r.y + r.height * (1 - f), r.x + r.width, r.y + r.height);
            return;
        case FillMethod::Radial360: break;
    }
    // Angles are measured in rect space (y down), where a positive rotation turns clockwise on screen.
    static const float kStart[4] = {90, 0, 270, 180};  // bottom, right, top, left
    // The double modulo maps negative origins into range as well: -1 becomes 3, which is 180
    // degrees.
    float start = kStart[((fillOrigin % 4) + 4) % 4];
    float dirSign = fillClockwise ? 1.0f : -1.0f;
    float sweep = 360 * f;
    Vec2 c = r.center();
    auto dir = [&](float a) { return Vec2{std::cos(a * kDeg2Rad), std::sin(a * kDeg2Rad)}; };
    // Angles from the start, in the fill direction, where the outline needs a point. Corners
    // inside the sweep must be among them, or a triangle would cut straight across the corner.
    std::vector<float> stops{0};
    const Vec2 corners[4] = {{r.x, r.y}, {r.x + r.width, r.y}, {r.x + r.width, r.y + r.height}, {r.x, r.y + r.height}};
    for (Vec2 k : corners) {
        float a = std::atan2(k.y - c.y, k.x - c.x) * kRad2Deg;
        // Adding 720 keeps the value positive, as fmod keeps the sign of its input. In a square
        // filled clockwise from the bottom, the lower left corner at 135 degrees is 45 past the
        // start at 90.
        float rel = std::fmod((a - start) * dirSign + 720.0f, 360.0f);
        if (rel > 0 && rel < sweep) stops.push_back(rel);
    }
    stops.push_back(sweep);
    // The corners were added in a fixed order, not by angle, and the loop below needs neighbours.
    std::sort(stops.begin(), stops.end());
    auto vert = [&](Vec2 p) { return UIVertex{p, {(p.x - r.x) / r.width, (p.y - r.y) / r.height}}; };
    // One triangle from the centre for each pair of stops: a quarter fill of that square has stops
    // 0, 45 and 90, so two triangles.
    for (size_t k = 0; k + 1 < stops.size(); ++k) {
        if (stops[k + 1] - stops[k] <= 0) continue;
        Vec2 p0 = Exit(r, c, dir(start + dirSign * stops[k]));
        Vec2 p1 = Exit(r, c, dir(start + dirSign * stops[k + 1]));
        tris.insert(tris.end(), {vert(c), vert(p0), vert(p1)});
    }
}

}  // namespace orb
