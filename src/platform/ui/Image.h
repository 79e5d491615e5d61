#pragma once
// A sprite drawn over a UI rectangle, optionally cut by a fill amount. Headless, nothing is drawn,
// but geometry (the fill polygon, the aspect-kept rectangle, the nine slices) is computed here so the
// renderer and the tests see the same shapes.
//
// A Sliced image keeps its sprite's border unstretched: the four corners are drawn at their own size,
// the edges stretch along one axis and the centre along both. The border is in sprite pixels; the
// sprite's own border comes from assets/sprites/borders.json (written by tools/gen_sprites), and an
// image may give its own instead. A rectangle smaller than the two borders of an axis shrinks both
// borders of that axis in proportion, so nothing overlaps. A fill cuts the sliced picture as it cuts a
// simple one.
#include <vector>

#include "platform/Component.h"
#include "platform/GameObject.h"  // GetComponent<T> of components is defined there
#include "platform/Math.h"
#include "platform/Reflect.h"
#include "platform/NamedEnum.h"
#include "platform/ui/RectTransform.h"

namespace orb {

enum class FillMethod { Horizontal, Vertical, Radial360 };
ORB_NAMED_ENUM_CODEC(FillMethod, "Horizontal", "Vertical", "Radial360")

enum class ImageType { Simple, Sliced };
ORB_NAMED_ENUM_CODEC(ImageType, "Simple", "Sliced")

// Sprite pixels kept unstretched at each side of a sliced sprite. Written [left, top, right, bottom].
struct SpriteBorder {
    float left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return !(left > 0 || top > 0 || right > 0 || bottom > 0); }
    bool operator==(const SpriteBorder&) const = default;
};
template <>
struct Codec<SpriteBorder> {
    static void Read(const Json& j, SpriteBorder& v, ReadCtx& c);
    static Json Write(const SpriteBorder& v, WriteCtx&) { return Json::array({v.left, v.top, v.right, v.bottom}); }
    static const char* Name() { return "border"; }
};

// One of the nine pieces of a sliced image: where it goes in rect space and the part of the sprite
// it shows (uv0 its top-left, uv1 its bottom-right).
struct SliceQuad {
    Rect rect;
    Vec2 uv0, uv1;
};

// A vertex of UI geometry: position in rect space (canvas units, top-left origin, y down) and the
// texture coordinate (0,0 = the sprite's top-left, 1,1 = bottom-right).
struct UIVertex {
    Vec2 pos;
    Vec2 uv;
};

class Image : public Component {
    ORB_COMPONENT(Image)
public:
    Sprite sprite;                 // assets/sprites/<name>.png; empty draws a plain quad in `color`
    Color color{1, 1, 1, 1};
    float fillAmount = 1;          // 0..1; 1 draws the whole sprite
    FillMethod fillMethod = FillMethod::Horizontal;
    // Where the fill starts. Horizontal: 0 left, 1 right. Vertical: 0 bottom, 1 top.
    // Radial360: 0 bottom, 1 right, 2 top, 3 left.
    int fillOrigin = 0;
    bool fillClockwise = true;     // Radial360 only
    bool raycastTarget = true;     // takes taps (and so hides them from what lies below)
    bool preserveAspect = false;   // letterbox the sprite inside the rectangle (Simple only)
    ImageType type = ImageType::Simple;
    SpriteBorder border;           // Sliced: sprite pixels; all zero takes the sprite's own border
    // Sliced: sprite pixels per canvas unit at the border; 2 draws the border at half size. Lets one
    // sprite serve big panels and small buttons without squashing its corners.
    float pixelsPerUnitMultiplier = 1;

    RectTransform* rectTransform() const;
    // The rectangle the sprite covers, in rect space (the whole rect unless preserveAspect).
    Rect DrawRect() const;
    // Triangles (3 vertices each) of the visible part after the fill, in rect space.
    void BuildFillMesh(std::vector<UIVertex>& triangles) const;

    // The border a Sliced image keeps: its own, else its sprite's (empty when neither has one, and
    // the image then draws as a simple one).
    SpriteBorder SliceBorder() const;

    // Pixel size of a sprite's picture; false when it has none (the size is then 0 x 0).
    static bool SpriteSize(const Sprite& s, int& w, int& h);
    // A sprite's border from assets/sprites/borders.json; empty when it has none.
    static SpriteBorder SpriteBorderOf(const Sprite& s);
    // The nine slices of rectangle r for a sprite of spritePx pixels with the given border, at
    // pixelsPerUnit sprite pixels per rect unit. Pieces of zero area are left out.
    static void BuildSlices(const Rect& r, const SpriteBorder& borderPx, Vec2 spritePx, float pixelsPerUnit,
                            std::vector<SliceQuad>& out);

private:
    // The fill over DrawRect(), the sprite stretched whole.
    void BuildSimpleFill(std::vector<UIVertex>& triangles) const;
};

}  // namespace orb
