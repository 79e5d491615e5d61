#include "platform/ui/Image.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/App.h"
#include "platform/GameObject.h"
#include "platform/ui/UI.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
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
        .Field("preserveAspect", &Image::preserveAspect);
}

RectTransform* Image::rectTransform() const { return dynamic_cast<RectTransform*>(transform()); }

bool Image::SpriteSize(const Sprite& s, int& w, int& h) {
    static std::map<std::string, std::pair<int, int>> cache;
    w = h = 0;
    if (s.name.empty() || s.name.find_first_of("/\\") != std::string::npos || s.name[0] == '.') return false;
    auto it = cache.find(s.name);
    if (it == cache.end()) {
        int x = 0, y = 0, comp = 0;
        std::string path = AssetPath("sprites/" + s.name + ".png");
        if (!stbi_info(path.c_str(), &x, &y, &comp)) x = y = 0;
        it = cache.emplace(s.name, std::make_pair(x, y)).first;
    }
    w = it->second.first;
    h = it->second.second;
    return w > 0 && h > 0;
}

Rect Image::DrawRect() const {
    RectTransform* rt = rectTransform();
    Vec2 size = rt ? rt->size() : Vec2{};
    Rect r{0, 0, size.x, size.y};
    int sw = 0, sh = 0;
    if (preserveAspect && size.x > 0 && size.y > 0 && SpriteSize(sprite, sw, sh)) {
        float aspect = float(sw) / float(sh);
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
    auto v = [&](float x, float y) {
        return UIVertex{{x, y}, {full.width > 0 ? (x - full.x) / full.width : 0, full.height > 0 ? (y - full.y) / full.height : 0}};
    };
    UIVertex a = v(x0, y0), b = v(x1, y0), c = v(x1, y1), d = v(x0, y1);
    out.insert(out.end(), {a, b, c, a, c, d});
}

// Where a ray from the rectangle's centre leaves it.
Vec2 Exit(const Rect& r, Vec2 c, Vec2 d) {
    float hx = r.width * 0.5f, hy = r.height * 0.5f;
    float tx = std::fabs(d.x) > 1e-9f ? hx / std::fabs(d.x) : 1e30f;
    float ty = std::fabs(d.y) > 1e-9f ? hy / std::fabs(d.y) : 1e30f;
    float t = std::min(tx, ty);
    return {c.x + d.x * t, c.y + d.y * t};
}

}  // namespace

void Image::BuildFillMesh(std::vector<UIVertex>& tris) const {
    tris.clear();
    Rect r = DrawRect();
    float f = Clamp01(fillAmount);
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
            if (fillOrigin == 1) Quad(tris, r, r.x, r.y, r.x + r.width, r.y + r.height * f);
            else Quad(tris, r, r.x, r.y + r.height * (1 - f), r.x + r.width, r.y + r.height);
            return;
        case FillMethod::Radial360: break;
    }
    // Angles are measured in rect space (y down), where a positive rotation turns clockwise on screen.
    static const float kStart[4] = {90, 0, 270, 180};  // bottom, right, top, left
    float start = kStart[((fillOrigin % 4) + 4) % 4];
    float dirSign = fillClockwise ? 1.0f : -1.0f;
    float sweep = 360 * f;
    Vec2 c = r.center();
    auto dir = [&](float a) { return Vec2{std::cos(a * kDeg2Rad), std::sin(a * kDeg2Rad)}; };
    std::vector<float> stops{0};
    const Vec2 corners[4] = {{r.x, r.y}, {r.x + r.width, r.y}, {r.x + r.width, r.y + r.height}, {r.x, r.y + r.height}};
    for (Vec2 k : corners) {
        float a = std::atan2(k.y - c.y, k.x - c.x) * kRad2Deg;
        float rel = std::fmod((a - start) * dirSign + 720.0f, 360.0f);
        if (rel > 0 && rel < sweep) stops.push_back(rel);
    }
    stops.push_back(sweep);
    std::sort(stops.begin(), stops.end());
    auto vert = [&](Vec2 p) { return UIVertex{p, {(p.x - r.x) / r.width, (p.y - r.y) / r.height}}; };
    for (size_t k = 0; k + 1 < stops.size(); ++k) {
        if (stops[k + 1] - stops[k] <= 0) continue;
        Vec2 p0 = Exit(r, c, dir(start + dirSign * stops[k]));
        Vec2 p1 = Exit(r, c, dir(start + dirSign * stops[k + 1]));
        tris.insert(tris.end(), {vert(c), vert(p0), vert(p1)});
    }
}

}  // namespace orb
