#pragma once
// UI rectangles.
//
// Coordinates, written down once:
// - Fields follow the mainstream convention: anchorMin/anchorMax/pivot are fractions of the parent
//   rectangle with (0,0) at its bottom-left and (1,1) at its top-right; anchoredPosition and sizeDelta
//   are canvas units (reference pixels) with y up. anchoredPosition is the pivot's offset from the
//   anchor reference point (the anchors' box interpolated at the pivot).
// - Local position, rotation (about z) and scale are the Transform's and apply around the pivot, so
//   tweens of scale, rotation or local position animate UI as they animate 3D objects. localPosition
//   stays in step with anchoredPosition: moving the transform moves the anchored position by the same
//   amount, and a change of the parent's size re-places the child from its anchored position.
//   A "position" key in a UI node therefore acts as the anchored position.
// - Everything handed out for drawing and hit testing is in pixels with the origin at the top-left
//   and y down: "canvas pixels" (reference units of the canvas) or "screen pixels" (Screen::width x
//   Screen::height; canvas pixels times the canvas scale factor).
// - A root canvas's transform maps its children to the screen (world x, y = screen pixels from the
//   bottom-left), so Transform::position() of a UI object is its pivot in that space.
#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/Transform.h"

namespace orb {

class Canvas;

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    Vec2 min() const { return {x, y}; }
    Vec2 max() const { return {x + width, y + height}; }
    Vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    Vec2 size() const { return {width, height}; }
    bool Contains(Vec2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
    bool operator==(const Rect&) const = default;
};

class RectTransform : public Transform {
    ORB_COMPONENT(RectTransform)
public:
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 sizeDelta{100, 100};  // canvas units; the size itself when both anchors coincide

    Vec2 anchoredPosition() const;
    void SetAnchoredPosition(Vec2 p);
    // Width and height in canvas units (the parent's anchored span plus sizeDelta).
    Vec2 size() const;
    // The rectangle in this object's own space: pivot at the origin, y up (mainstream `rect`).
    Rect rect() const;

    // Axis-aligned bounds after rotation and scale, canvas pixels (top-left origin, y down).
    Rect GetWorldRect() const;
    // The same in screen pixels.
    Rect GetScreenRect() const;
    // Corners in screen pixels (top-left origin, y down): top-left, top-right, bottom-right, bottom-left.
    void GetScreenCorners(Vec2 out[4]) const;
    // Maps "rect space" (origin at this rectangle's top-left corner, x right, y down, canvas units;
    // z ignored) to screen pixels (top-left origin, y down). The renderer draws every UI quad through it.
    Mat4 RectToScreen() const;
    // The same from a given localToWorldMatrix(), without syncing the layout first.
    Mat4 RectToScreen(const Mat4& localToWorld) const;
    // Screen pixel (top-left origin, y down) to rect space; false when the rectangle has no area.
    bool ScreenToRect(Vec2 screen, Vec2& rectSpace) const;
    bool ContainsScreenPoint(Vec2 screen) const;
    // The same given this rectangle's RectToScreen().
    bool ContainsScreenPoint(Vec2 screen, const Mat4& rectToScreen) const;

    // The canvas this rectangle is drawn on (nearest Canvas at or above it), or null.
    Canvas* canvas() const;
    // Brings localPosition in step with anchoredPosition for this object and its ancestors.
    void SyncLayout() const;
    // SyncLayout of each, in order, with the same outcome; an ancestor shared by several is synced once.
    static void SyncLayoutAll(const std::vector<RectTransform*>& rects);
    // While one lives, SyncLayout leaves alone what the last SyncLayoutAll synced: for a caller that
    // knows nothing has changed since (no game code has run).
    struct TrustLastSync {
        TrustLastSync();
        ~TrustLastSync();
        TrustLastSync(const TrustLastSync&) = delete;
        TrustLastSync& operator=(const TrustLastSync&) = delete;
    };
    // A TrustLastSync lives and this rectangle was synced by the last SyncLayoutAll.
    bool layoutTrusted() const;

private:
    Vec2 ParentSize() const;
    Vec2 AnchorReference() const;  // in the parent's local space (parent pivot at the origin)
    void SyncChain(uint32_t pass) const;
    mutable uint32_t layoutPass_ = 0;    // the SyncLayoutAll that last synced it
    mutable bool layoutRedrive_ = false; // its chain's top sits below another rectangle: always redo it
    mutable Vec2 layoutSize_{};          // size() as that pass found it (sizes do not change during one)
    mutable uint64_t canvasCheckedAt_ = 0;  // World::componentsVersion() when hasCanvas_ was found
    mutable bool hasCanvas_ = false;        // the object carries a Canvas (destroying or not)
    friend bool IsDrivenRoot(const RectTransform* r);
    mutable Vec2 anchored_{};
    mutable Vec2 lastLocal_{};
    mutable ObjectId lastParent_{};
    mutable bool synced_ = false;
};

}  // namespace orb
