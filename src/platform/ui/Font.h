#pragma once
// The CPU side of text: TrueType fonts (DejaVu Sans by default, loaded at run time), one shared glyph
// atlas the renderer uploads, UTF-8 decoding and the layout of a string into positioned glyph quads.
//
// Layout rules (the same for every label):
// - invalid UTF-8 shows as U+FFFD, one per bad byte sequence; control characters are not drawn, and
//   '\n' breaks the line;
// - with wrap on, lines break at spaces, and a word longer than a line breaks between characters;
// - text that does not fit the rectangle stops at the last line that fits, which ends in "…"; without
//   wrap, the single line is cut to the width with "…". One line is always shown, even in a rectangle
//   lower than a line. Nothing ever leaves the rectangle sideways.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Math.h"

namespace orb {

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };

// Decodes UTF-8; each invalid sequence (stray continuation byte, truncated, overlong, surrogate, beyond
// U+10FFFF) becomes one U+FFFD.
std::u32string DecodeUtf8(std::string_view s);
std::string EncodeUtf8(std::u32string_view s);

struct GlyphQuad {
    Vec2 p0, p1;        // top-left and bottom-right, rect space (canvas units, top-left origin, y down)
    Vec2 uv0, uv1;      // in the atlas, 0..1
    char32_t codepoint;
    int sourceIndex;    // index of the codepoint in the decoded string; -1 for the ellipsis
};

struct TextLine {
    int firstQuad = 0, quadCount = 0;
    float x = 0;         // left end of the line after alignment
    float width = 0;
    float baseline = 0;  // y of the baseline, rect space
    int firstSource = 0, endSource = 0;  // the codepoints [first, end) laid out on this line
};

struct TextLayout {
    std::vector<GlyphQuad> quads;
    std::vector<TextLine> lines;
    float fontSize = 0;     // after best fit
    float lineHeight = 0;
    bool elided = false;    // the text did not fit and ends in "…"
    int missingGlyphs = 0;  // characters no font has, drawn as the replacement glyph
    uint64_t atlasGeneration = 0;  // quads' uvs are valid while FontAtlas::generation() equals this
};

struct TextSettings {
    float fontSize = 40;       // canvas units (em height)
    Vec2 rectSize{100, 100};   // canvas units
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool wrap = true;
    bool bestFit = false;      // shrink down to minFontSize until it fits without "…"
    float minFontSize = 10;
    float lineSpacing = 1;
    float rasterScale = 1;     // screen pixels per canvas unit: picks the atlas resolution only
};

class Font {
public:
    // "" and "DejaVuSans" are DejaVu Sans, "DejaVuSans-Bold" its bold. Looked up in assets/fonts/ first,
    // then in the system's DejaVu folder. Never null: without any font file a fallback with fixed
    // metrics and no bitmaps is used (one line on stderr). A character the font lacks comes from the
    // fallback faces at the same em size: assets/fonts/fallback.ttf, else Droid Sans Fallback from
    // fonts-droid-fallback (Chinese, Japanese), then Lexi Gulim from fonts-lexi-gulim (Korean). Only
    // what no face has is the replacement glyph.
    static Font* Get(const std::string& name, bool bold = false);

    TextLayout Layout(std::string_view utf8, const TextSettings& s);
    float Advance(char32_t cp, float fontSize);
    float LineHeight(float fontSize) const;
    float Ascent(float fontSize) const;
    bool hasGlyphs() const;
    const std::string& file() const;

    struct Impl;
    explicit Font(std::unique_ptr<Impl> impl);
    ~Font();

private:
    std::unique_ptr<Impl> impl_;
};

// One 8-bit coverage texture holding every glyph baked so far (all fonts, a few pixel sizes).
// When it is full it is cleared and the generation goes up: layouts made before must be redone.
class FontAtlas {
public:
    static int width();
    static int height();
    static const std::vector<uint8_t>& pixels();  // width*height bytes, row 0 at the top
    static int usedRows();  // rows from the top that glyphs (and their padding) have used; below, zeros
    static uint64_t generation();  // bumped when cleared
    static uint64_t version();     // bumped whenever pixels change (re-upload when it moves)
};

}  // namespace orb
