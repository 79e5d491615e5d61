#include "platform/ui/RectTransform.h"

#include <algorithm>
#include <cmath>

#include "platform/GameObject.h"
#include "platform/Screen.h"
#include "platform/World.h"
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
const RectTransform* RectParent(const RectTransform* r) { return ComponentCast<RectTransform>(r->parent()); }

}  // namespace

// Every rectangle asks, every layout pass; the answer for the many without a canvas is kept until a
// component comes or goes.
bool IsDrivenRoot(const RectTransform* r) {
    static const TypeInfo& canvasType = Canvas::StaticType();
    GameObject* g = r->gameObject();
    if (!g) return false;
    uint64_t version = World::Get().componentsVersion();
    if (r->canvasCheckedAt_ != version) {
        r->hasCanvas_ = false;
        for (const auto& c : g->components())
            if (c->Type().IsA(canvasType)) r->hasCanvas_ = true;
        r->canvasCheckedAt_ = version;
    }
    if (!r->hasCanvas_) return false;
    Component* c = g->GetComponent(canvasType);
    return c && static_cast<Canvas*>(c)->isRootCanvas();
}

static Vec2 SizeIn(const RectTransform* self, Vec2 ps) {
    return {(self->anchorMax.x - self->anchorMin.x) * ps.x + self->sizeDelta.x,
            (self->anchorMax.y - self->anchorMin.y) * ps.y + self->sizeDelta.y};
}

Vec2 RectTransform::ParentSize() const {
    const RectTransform* p = RectParent(this);
    return p ? p->size() : Vec2{};
}

Vec2 RectTransform::size() const { return SizeIn(this, ParentSize()); }

Rect RectTransform::rect() const {
    Vec2 s = size();
    return {-pivot.x * s.x, -pivot.y * s.y, s.x, s.y};
}

// In the parent's local space, given the parent and its size.
static Vec2 AnchorReferenceIn(const RectTransform* self, const RectTransform* p, Vec2 ps) {
    if (!p) return {};
    Vec2 pmin{-p->pivot.x * ps.x, -p->pivot.y * ps.y};
    Vec2 amin{pmin.x + self->anchorMin.x * ps.x, pmin.y + self->anchorMin.y * ps.y};
    Vec2 amax{pmin.x + self->anchorMax.x * ps.x, pmin.y + self->anchorMax.y * ps.y};
    return {amin.x + (amax.x - amin.x) * self->pivot.x, amin.y + (amax.y - amin.y) * self->pivot.y};
}

Vec2 RectTransform::AnchorReference() const {
    const RectTransform* p = RectParent(this);
    return p ? AnchorReferenceIn(this, p, p->size()) : Vec2{};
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

namespace {
uint32_t passes = 0;  // SyncLayoutAll calls so far; 0 stands for "no pass"
int trusting = 0;     // live TrustLastSync scopes
}  // namespace

RectTransform::TrustLastSync::TrustLastSync() { ++trusting; }
RectTransform::TrustLastSync::~TrustLastSync() { --trusting; }

bool RectTransform::layoutTrusted() const { return trusting > 0 && passes != 0 && layoutPass_ == passes && !layoutRedrive_; }

void RectTransform::SyncLayout() const {
    if (!layoutTrusted()) SyncChain(0);
}

void RectTransform::SyncLayoutAll(const std::vector<RectTransform*>& rects) {
    if (++passes == 0) passes = 1;
    for (const RectTransform* r : rects) r->SyncChain(passes);
}

// Ancestors first: a child's reference point depends on its parent's size only, but its world pose
// depends on every ancestor's local position. Within a pass, a rectangle already synced is left alone:
// syncing moves only the rectangle itself and reads only its ancestors, so doing it again changes
// nothing, and the canvas at the top of its chain was driven already. Not so when that canvas sits
// below another rectangle, which the pass may have moved since: such chains are redone whole.
void RectTransform::SyncChain(uint32_t pass) const {
    constexpr int kInline = 24;
    const RectTransform* inlineChain[kInline];
    std::vector<const RectTransform*> deep;
    int n = 0;
    auto at = [&](int k) { return k < kInline ? inlineChain[k] : deep[k - kInline]; };
    const RectTransform* r = this;
    for (; r && !(pass && r->layoutPass_ == pass); r = RectParent(r)) {
        if (n < kInline) inlineChain[n] = r;
        else deep.push_back(r);
        ++n;
    }
    const RectTransform* done = r;  // synced earlier in this pass, or null
    if (done && done->layoutRedrive_) {
        SyncChain(0);
        for (int k = 0; k < n; ++k) {
            at(k)->layoutPass_ = pass;
            at(k)->layoutRedrive_ = true;
            at(k)->layoutSize_ = at(k)->size();
        }
        return;
    }
    bool redrive = false;  // a chain that reaches a synced rectangle shares its top
    if (!done) {
        const RectTransform* top = at(n - 1);
        if (Canvas* c = top->gameObject() ? top->gameObject()->GetComponent<Canvas>() : nullptr) c->Drive();
        for (const Transform* t = top->parent(); t && !redrive; t = t->parent())
            redrive = ComponentCast<RectTransform>(t) != nullptr;
    }
    Vec2 ps = done ? done->layoutSize_ : Vec2{};
    const RectTransform* parent = done;
    for (int k = n - 1; k >= 0; --k) {
        const RectTransform* c = at(k);
        SyncOne(c, c->anchored_, c->lastLocal_, c->lastParent_, c->synced_, AnchorReferenceIn(c, parent, ps));
        ps = SizeIn(c, ps);
        parent = c;
        if (pass) {
            c->layoutPass_ = pass;
            c->layoutRedrive_ = redrive;
            c->layoutSize_ = ps;
        }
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
    return RectToScreen(localToWorldMatrix());
}

Mat4 RectTransform::RectToScreen(const Mat4& localToWorld) const {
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
    return flip * localToWorld * toLocal;
}

static bool ScreenToRectWith(const Mat4& m, Vec2 screen, Vec2& out) {
    float a = m.at(0, 0), b = m.at(0, 1), c = m.at(1, 0), d = m.at(1, 1);
    float det = a * d - b * c;
    if (!(std::fabs(det) > 1e-9f)) return false;
    float x = screen.x - m.at(0, 3), y = screen.y - m.at(1, 3);
    out = {(d * x - b * y) / det, (-c * x + a * y) / det};
    return true;
}

bool RectTransform::ScreenToRect(Vec2 screen, Vec2& out) const { return ScreenToRectWith(RectToScreen(), screen, out); }

bool RectTransform::ContainsScreenPoint(Vec2 screen) const { return ContainsScreenPoint(screen, RectToScreen()); }

bool RectTransform::ContainsScreenPoint(Vec2 screen, const Mat4& rectToScreen) const {
    Vec2 p;
    if (!ScreenToRectWith(rectToScreen, screen, p)) return false;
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
