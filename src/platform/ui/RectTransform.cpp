#include "platform/ui/RectTransform.h"

#include <algorithm>
#include <cmath>

#include "platform/GameObject.h"
#include "platform/Screen.h"
#include "platform/ui/Canvas.h"

namespace orb {

ORB_IMPLEMENT_COMPONENT(RectTransform, Transform)
void RectTransform::Reflect(TypeBuilder<RectTransform>& t) {
    t.Field("anchorMin", &RectTransform::anchorMin)
        .Field("anchorMax", &RectTransform::anchorMax)
        .Field("pivot", &RectTransform::pivot)
        .Property("anchoredPosition", &RectTransform::anchoredPosition, &RectTransform::SetAnchoredPosition)
        .Field("sizeDelta", &RectTransform::sizeDelta);
}

namespace {
const RectTransform* RectParent(const RectTransform* r) { return dynamic_cast<const RectTransform*>(r->parent()); }

bool IsDrivenRoot(const RectTransform* r) {
    Canvas* c = r->gameObject() ? r->gameObject()->GetComponent<Canvas>() : nullptr;
    return c && c->isRootCanvas();
}
}  // namespace

Vec2 RectTransform::ParentSize() const {
    const RectTransform* p = RectParent(this);
    return p ? p->size() : Vec2{};
}

Vec2 RectTransform::size() const {
    Vec2 ps = ParentSize();
    return {(anchorMax.x - anchorMin.x) * ps.x + sizeDelta.x, (anchorMax.y - anchorMin.y) * ps.y + sizeDelta.y};
}

Rect RectTransform::rect() const {
    Vec2 s = size();
    return {-pivot.x * s.x, -pivot.y * s.y, s.x, s.y};
}

Vec2 RectTransform::AnchorReference() const {
    const RectTransform* p = RectParent(this);
    if (!p) return {};
    Vec2 ps = p->size();
    Vec2 pmin{-p->pivot.x * ps.x, -p->pivot.y * ps.y};
    Vec2 amin{pmin.x + anchorMin.x * ps.x, pmin.y + anchorMin.y * ps.y};
    Vec2 amax{pmin.x + anchorMax.x * ps.x, pmin.y + anchorMax.y * ps.y};
    return {amin.x + (amax.x - amin.x) * pivot.x, amin.y + (amax.y - amin.y) * pivot.y};
}

// The anchored position is the truth for layout; the transform's local position follows it. Moves made
// through the Transform API since the last sync are folded into the anchored position first, and a new
// parent re-derives it from where the object now is.
static void SyncOne(const RectTransform* self, Vec2& anchored, Vec2& lastLocal, ObjectId& lastParent, bool& synced,
                    Vec2 reference) {
    auto* me = const_cast<RectTransform*>(self);
    Vec3 lp = me->localPosition();
    ObjectId pid = me->parent() ? me->parent()->Id() : ObjectId{};
    if (IsDrivenRoot(self)) {
        lastLocal = {lp.x, lp.y};
        lastParent = pid;
        synced = true;
        return;
    }
    if (synced && !(pid == lastParent)) {
        anchored = Vec2{lp.x, lp.y} - reference;
    } else if (lp.x != lastLocal.x || lp.y != lastLocal.y) {
        anchored = anchored + (Vec2{lp.x, lp.y} - lastLocal);
    }
    Vec2 want = reference + anchored;
    if (want.x != lp.x || want.y != lp.y) me->SetLocalPosition({want.x, want.y, lp.z});
    lastLocal = want;
    lastParent = pid;
    synced = true;
}

void RectTransform::SyncLayout() const {
    // Ancestors first: a child's reference point depends on its parent's size only, but its world pose
    // depends on every ancestor's local position.
    std::vector<const RectTransform*> chain;
    for (const RectTransform* r = this; r; r = RectParent(r)) chain.push_back(r);
    const RectTransform* top = chain.back();
    if (Canvas* c = top->gameObject() ? top->gameObject()->GetComponent<Canvas>() : nullptr) c->Drive();
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const RectTransform* r = *it;
        SyncOne(r, r->anchored_, r->lastLocal_, r->lastParent_, r->synced_, r->AnchorReference());
    }
}

Vec2 RectTransform::anchoredPosition() const {
    SyncOne(this, anchored_, lastLocal_, lastParent_, synced_, AnchorReference());
    return anchored_;
}

void RectTransform::SetAnchoredPosition(Vec2 p) {
    SyncOne(this, anchored_, lastLocal_, lastParent_, synced_, AnchorReference());
    anchored_ = p;
    SyncOne(this, anchored_, lastLocal_, lastParent_, synced_, AnchorReference());
}

Mat4 RectTransform::RectToScreen() const {
    SyncLayout();
    Vec2 s = size();
    // rect space (top-left origin, y down) -> local (pivot origin, y up)
    Mat4 toLocal;
    toLocal.at(1, 1) = -1;
    toLocal.at(0, 3) = -pivot.x * s.x;
    toLocal.at(1, 3) = (1 - pivot.y) * s.y;
    // world (screen pixels, bottom-left origin, y up) -> screen pixels (top-left origin, y down)
    Mat4 flip;
    flip.at(1, 1) = -1;
    flip.at(1, 3) = static_cast<float>(Screen::height);
    return flip * localToWorldMatrix() * toLocal;
}

bool RectTransform::ScreenToRect(Vec2 screen, Vec2& out) const {
    Mat4 m = RectToScreen();
    float a = m.at(0, 0), b = m.at(0, 1), c = m.at(1, 0), d = m.at(1, 1);
    float det = a * d - b * c;
    if (!(std::fabs(det) > 1e-9f)) return false;
    float x = screen.x - m.at(0, 3), y = screen.y - m.at(1, 3);
    out = {(d * x - b * y) / det, (-c * x + a * y) / det};
    return true;
}

bool RectTransform::ContainsScreenPoint(Vec2 screen) const {
    Vec2 p;
    if (!ScreenToRect(screen, p)) return false;
    Vec2 s = size();
    return p.x >= 0 && p.y >= 0 && p.x <= s.x && p.y <= s.y;
}

void RectTransform::GetScreenCorners(Vec2 out[4]) const {
    Mat4 m = RectToScreen();
    Vec2 s = size();
    const Vec2 c[4] = {{0, 0}, {s.x, 0}, {s.x, s.y}, {0, s.y}};
    for (int k = 0; k < 4; ++k) {
        Vec3 p = m.MultiplyPoint({c[k].x, c[k].y, 0});
        out[k] = {p.x, p.y};
    }
}

Rect RectTransform::GetScreenRect() const {
    Vec2 c[4];
    GetScreenCorners(c);
    float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (int k = 1; k < 4; ++k) {
        x0 = std::min(x0, c[k].x);
        x1 = std::max(x1, c[k].x);
        y0 = std::min(y0, c[k].y);
        y1 = std::max(y1, c[k].y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect RectTransform::GetWorldRect() const {
    Rect r = GetScreenRect();
    Canvas* c = canvas();
    float s = c ? c->scaleFactor() : 1;
    if (!(s > 0)) s = 1;
    return {r.x / s, r.y / s, r.width / s, r.height / s};
}

Canvas* RectTransform::canvas() const {
    for (const Transform* t = this; t; t = t->parent())
        if (Canvas* c = t->gameObject()->GetComponent<Canvas>()) return c;
    return nullptr;
}

}  // namespace orb
