/*
 * Fits a canvas rectangle to the screen. One scale factor, in screen pixels per canvas unit, comes
 * from the current Screen size and the reference resolution; a nested canvas takes it from the
 * topmost canvas above it. Drive turns that factor into the root's size, scale, rotation and
 * position. Nothing is cached, so a change of screen size takes effect on the next call.
 */
#include "platform/ui/Canvas.h"

#include <cmath>

#include "platform/GameObject.h"
#include "platform/Screen.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UI.h"

namespace orb {

ORB_IMPLEMENT_COMPONENT(Canvas, Component)
void Canvas::Reflect(TypeBuilder<Canvas>& t) {
    t.Field("referenceResolution", &Canvas::referenceResolution)
        .Field("matchWidthOrHeight", &Canvas::matchWidthOrHeight)
        .Field("sortingOrder", &Canvas::sortingOrder);
}

void Canvas::Awake() {
    Drive();
}

bool Canvas::isRootCanvas() const {
    for (const Transform* t = transform() ? transform()->parent() : nullptr; t; t = t->parent())
        if (t->gameObject()->GetComponent<Canvas>()) return false;
    return true;
}

Canvas* Canvas::rootCanvas() {
    Canvas* root = this;
    // The walk goes on to the top of the hierarchy instead of stopping at the first hit, so the
    // topmost canvas wins.
    for (const Transform* t = transform() ? transform()->parent() : nullptr; t; t = t->parent())
        if (Canvas* c = t->gameObject()->GetComponent<Canvas>()) root = c;
    return root;
}

float Canvas::scaleFactor() const {
    if (!isRootCanvas()) return const_cast<Canvas*>(this)->rootCanvas()->scaleFactor();
    return RootScaleFactor();
}

float Canvas::RootScaleFactor() const {
    float sw = static_cast<float>(Screen::width), sh = static_cast<float>(Screen::height);
    // Written as negated comparisons so that NaN is caught too; 1 keeps the divisions by the
    // factor finite.
    if (!(referenceResolution.x > 0) || !(referenceResolution.y > 0) || !(sw > 0) || !(sh > 0)) return 1;
    float m = Clamp01(matchWidthOrHeight);
    // With reference 1080x2340 and a 2160x2340 screen the logs are 1 and 0; at m = 0.5 the factor
    // is 2^0.5, about 1.41.
    float lw = std::log2(sw / referenceResolution.x), lh = std::log2(sh / referenceResolution.y);
    return std::exp2(Lerp(lw, lh, m));
}

Vec2 Canvas::canvasSize() const {
    float s = scaleFactor();
    return {static_cast<float>(Screen::width) / s, static_cast<float>(Screen::height) / s};
}

void Canvas::Drive() {
    if (!isRootCanvas()) return;
    auto* rt = ComponentCast<RectTransform>(transform());
    if (!rt) return;
    // scaleFactor() and canvasSize() without asking again whether this is the root.
    float s = RootScaleFactor();
    Vec2 size{static_cast<float>(Screen::width) / s, static_cast<float>(Screen::height) / s};
    rt->anchorMin = rt->anchorMax = rt->pivot = {0.5f, 0.5f};
    rt->sizeDelta = size;
    // The canvas covers the screen whatever its parent does: world x, y are screen pixels, y up.
    Vec3 wantPos{static_cast<float>(Screen::width) * 0.5f, static_cast<float>(Screen::height) * 0.5f, 0};
    Transform* p = rt->parent();
    Vec3 ps = p ? p->lossyScale() : Vec3{1, 1, 1};
    // Divides out the parent's scale so the world scale is s; an axis the parent has flattened to
    // 0 cannot be divided.
    Vec3 wantScale{ps.x != 0 ? s / ps.x : s, ps.y != 0 ? s / ps.y : s, ps.z != 0 ? 1 / ps.z : 1};
    if (!(rt->localScale() == wantScale)) rt->SetLocalScale(wantScale);
    Quat wantRot = p ? p->rotation().Inverse() : Quat{};
    if (!(rt->localRotation() == wantRot)) rt->SetLocalRotation(wantRot);
    if (Vec3::Distance(rt->position(), wantPos) > 1e-3f) rt->SetPosition(wantPos);
}

}  // namespace orb
