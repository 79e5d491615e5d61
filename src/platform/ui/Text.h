#pragma once
// A text label over a UI rectangle. See Font.h for the layout rules (wrap, "…", U+FFFD).
#include <string>

#include "platform/Component.h"
#include "platform/GameObject.h"  // GetComponent<T> of components is defined there
#include "platform/Math.h"
#include "platform/Reflect.h"
#include "platform/ui/Font.h"
#include "platform/NamedEnum.h"
#include "platform/ui/RectTransform.h"

namespace orb {

ORB_NAMED_ENUM_CODEC(TextAnchor, "UpperLeft", "UpperCenter", "UpperRight", "MiddleLeft", "MiddleCenter", "MiddleRight",
                     "LowerLeft", "LowerCenter", "LowerRight")

enum class FontStyle { Normal, Bold };
ORB_NAMED_ENUM_CODEC(FontStyle, "Normal", "Bold")

class Text : public Component {
    ORB_COMPONENT(Text)
public:
    std::string text;              // UTF-8
    FontName font;                 // empty = DejaVu Sans
    FontStyle fontStyle = FontStyle::Normal;
    float fontSize = 40;           // canvas units
    TextAnchor alignment = TextAnchor::UpperLeft;
    Color color{0.196f, 0.196f, 0.196f, 1};
    bool wrap = true;
    bool bestFit = false;
    float minFontSize = 10;
    float lineSpacing = 1;
    bool raycastTarget = false;    // labels let taps through to the button they sit on

    RectTransform* rectTransform() const;
    // Glyph quads in rect space. Cached; redone when the text, size or settings change.
    // rasterScale 0 means: the label's current scale on screen.
    const TextLayout& Layout(float rasterScale = 0) const;
    // Screen pixels per canvas unit for this label (canvas scale times the transform's scale).
    float RasterScale() const;

private:
    mutable TextLayout cache_;
    mutable std::string cacheKey_;
};

}  // namespace orb
