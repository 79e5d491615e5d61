/*
 * Lays out a label's text for its rectangle and keeps the last result. Layout() gathers the
 * settings, asking RasterScale() when the caller gives no positive scale, and packs them into a
 * byte key. The font lays the text out again only when that key differs from the stored one.
 */
#include "platform/ui/Text.h"

#include <cmath>
#include <cstring>

#include "platform/GameObject.h"
#include "platform/ui/Canvas.h"

namespace orb {

ORB_IMPLEMENT_COMPONENT(Text, Component)
void Text::Reflect(TypeBuilder<Text>& t) {
    t.Field("text", &Text::text)
        .Field("font", &Text::font)
        .Field("fontStyle", &Text::fontStyle)
        .Field("fontSize", &Text::fontSize)
        .Field("alignment", &Text::alignment)
        .Field("color", &Text::color)
        .Field("wrap", &Text::wrap)
        .Field("bestFit", &Text::bestFit)
        .Field("minFontSize", &Text::minFontSize)
        .Field("lineSpacing", &Text::lineSpacing)
        .Field("raycastTarget", &Text::raycastTarget);
}

RectTransform* Text::rectTransform() const { return ComponentCast<RectTransform>(transform()); }

float Text::RasterScale() const {
    RectTransform* rt = rectTransform();
    if (!rt || !rt->canvas()) return 1;
    // The root canvas's scale is its scale factor, so the lossy scale is screen pixels per canvas unit.
    float k = std::fabs(rt->lossyScale().y);
    // A mirrored label at scale -2 gives 2; a scale of 0 or NaN gives 1, so the result is always
    // positive.
    return k > 0 ? k : 1;
}

// The returned reference is to the one cached layout, which a later call with other inputs
// overwrites. Colour is left out of the key, so recolouring costs no layout.
const TextLayout& Text::Layout(float rasterScale) const {
    TextSettings st;
    RectTransform* rt = rectTransform();
    st.rectSize = rt ? rt->size() : Vec2{};
    st.fontSize = fontSize;
    st.alignment = alignment;
    st.wrap = wrap;
    st.bestFit = bestFit;
    st.minFontSize = minFontSize;
    st.lineSpacing = lineSpacing;
    st.rasterScale = rasterScale > 0 ? rasterScale : RasterScale();
    Font* f = Font::Get(font.name, fontStyle == FontStyle::Bold);
    // Everything that changes the result, as bytes, with the text last.
    std::string key;
    auto put = [&](const void* p, size_t n) { key.append(static_cast<const char*>(p), n); };
    put(&st.rectSize, sizeof st.rectSize);
    put(&st.fontSize, sizeof st.fontSize);
    put(&st.alignment, sizeof st.alignment);
    put(&st.wrap, sizeof st.wrap);
    put(&st.bestFit, sizeof st.bestFit);
    put(&st.minFontSize, sizeof st.minFontSize);
    put(&st.lineSpacing, sizeof st.lineSpacing);
    put(&st.rasterScale, sizeof st.rasterScale);
    put(&f, sizeof f);
    // Read before the layout runs, so a generation that moves during it makes the next call lay
    // out again.
    uint64_t gen = FontAtlas::generation();
    put(&gen, sizeof gen);
    // Everything before the text has a fixed size, so text of any length cannot blur into it.
    key += text;
    if (key != cacheKey_) {
        cache_ = f->Layout(text, st);
        cacheKey_ = std::move(key);
    }
    return cache_;
}

}  // namespace orb
