#pragma once
// A sprite drawn over a UI rectangle, optionally cut by a fill amount. Headless, nothing is drawn,
// but geometry (the fill polygon, the aspect-kept rectangle) is computed here so the renderer and the
// tests see the same shapes.
#include <vector>

#include "platform/Component.h"
#include "platform/GameObject.h"  // GetComponent<T> of components is defined there
#include "platform/Math.h"
#include "platform/Reflect.h"
#include "platform/ui/NamedEnum.h"
#include "platform/ui/RectTransform.h"

namespace orb {

enum class FillMethod { Horizontal, Vertical, Radial360 };
ORB_NAMED_ENUM_CODEC(FillMethod, "Horizontal", "Vertical", "Radial360")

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
    bool preserveAspect = false;   // letterbox the sprite inside the rectangle

    RectTransform* rectTransform() const;
    // The rectangle the sprite covers, in rect space (the whole rect unless preserveAspect).
    Rect DrawRect() const;
    // Triangles (3 vertices each) of the visible part after the fill, in rect space.
    void BuildFillMesh(std::vector<UIVertex>& triangles) const;

    // Pixel size of a sprite's picture; false when it has none (the size is then 0 x 0).
    static bool SpriteSize(const Sprite& s, int& w, int& h);
};

}  // namespace orb
