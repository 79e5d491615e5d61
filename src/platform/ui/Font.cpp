/*
 * Turns strings into positioned glyph quads backed by one shared texture. Font::Get finds or loads
 * a font by name; Layout decodes the text, breaks it into lines in font units, cuts what does not
 * fit, then scales the result and bakes the glyphs it needs into the atlas. The atlas is shared by
 * every font and is wiped when full, which raises its generation; baked entries and finished
 * layouts carry the generation they were made in, and that is how stale ones are recognised. Glyph
 * ids carry their face in the high bits, so they must pass through FaceOf and kGlyphMask before
 * stb_truetype sees them.
 */
#include "platform/ui/Font.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>
#include <unordered_map>

#include "platform/Assets.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>
#pragma GCC diagnostic pop

namespace orb {

// ---- UTF-8 -------------------------------------------------------------------------------------

std::u32string DecodeUtf8(std::string_view s) {
    std::u32string out;
    // Each byte yields at most one code point, so the output never outgrows this.
    out.reserve(s.size());
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    size_t n = s.size(), i = 0;
    while (i < n) {
        unsigned char b = p[i];
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        int len;
        char32_t cp;
        unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the first continuation byte
        // C0 and C1 could only begin overlong forms, so they fall through to the last branch, as
        // do stray continuation bytes.
        if (b >= 0xC2 && b <= 0xDF) { len = 2; cp = b & 0x1F; }
        else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            cp = b & 0x0F;
            if (b == 0xE0) lo = 0xA0;  // overlong
            if (b == 0xED) hi = 0x9F;  // surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            cp = b & 0x07;
            if (b == 0xF0) lo = 0x90;  // overlong
            if (b == 0xF4) hi = 0x8F;  // beyond U+10FFFF
        } else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // One U+FFFD per maximal ill-formed prefix; the byte that broke it starts over.
        size_t k = 1;
        bool ok = true;
        for (; k < static_cast<size_t>(len); ++k) {
            if (i + k >= n) { ok = false; break; }
            unsigned char c = p[i + k];
            unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
            if (c < l || c > h) { ok = false; break; }
            cp = (cp << 6) | (c & 0x3F);
        }
        if (ok) {
            out.push_back(cp);
            i += len;
        } else {
            out.push_back(0xFFFD);
            // k counts the bytes accepted so far. For E2 82 41 the third byte fails at k = 2, so
            // one U+FFFD replaces two bytes and 41 is then decoded as 'A'.
            i += k;
        }
    }
    return out;
}

std::string EncodeUtf8(std::u32string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t c : s) {
        // Surrogates and values past the Unicode range have no UTF-8 form; replacing them first
        // keeps the output well formed.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        if (c < 0x80) out.push_back(static_cast<char>(c));
        else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

namespace {

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// ---- Atlas: shelf packing into one 8-bit texture --------------------------------------------------

constexpr int kAtlasW = 2048, kAtlasH = 2048, kPad = 1;

// Glyph boxes are placed left to right on a shelf as high as its tallest box, and a new shelf
// opens below when the row is full. Both counters start at 1 so that a Baked entry, whose
// generation starts at 0, is stale from the outset.
struct AtlasState {
    std::vector<uint8_t> pixels;
    int shelfX = kPad, shelfY = kPad, shelfH = 0;
    uint64_t generation = 1, version = 1;
    void Clear() {
        pixels.assign(size_t(kAtlasW) * kAtlasH, 0);
        shelfX = kPad;
        shelfY = kPad;
        shelfH = 0;
        ++generation;
        ++version;
    }
    // Top-left of a free w x h box, or false when full.
    bool Alloc(int w, int h, int& x, int& y) {
        // The texture is allocated on first use, so a process that draws no text does not pay for
        // it.
        if (pixels.empty()) pixels.assign(size_t(kAtlasW) * kAtlasH, 0);
        // A box too big for even an empty atlas is refused here; clearing would not help it.
        if (w + 2 * kPad > kAtlasW || h + 2 * kPad > kAtlasH) return false;
        // For example, a box 100 wide at shelfX 1950 would need column 2051 of 2048, so it opens
        // the next shelf.
        if (shelfX + w + kPad > kAtlasW) {
            shelfY += shelfH + kPad;
            shelfX = kPad;
            shelfH = 0;
        }
        if (shelfY + h + kPad > kAtlasH) return false;
        x = shelfX;
        y = shelfY;
        shelfX += w + kPad;
        shelfH = std::max(shelfH, h);
        return true;
    }
};

AtlasState& Atlas() {
    static AtlasState a;
    return a;
}

// Pixel sizes glyphs are baked at; a label uses the smallest not below its size on screen.
constexpr int kBuckets[] = {12, 16, 20, 24, 32, 40, 48, 64, 80, 96, 128};

// 13 px gives bucket 16. Anything above 128 gets 128, and the glyph is then drawn enlarged.
int BucketFor(float px) {
    for (int b : kBuckets)
        if (px <= b) return b;
    return kBuckets[std::size(kBuckets) - 1];
}

// An entry of the current generation with ok false is a settled answer, such as a blank glyph, and
// is not tried again.
struct Baked {
    bool ok = false;
    int x = 0, y = 0, w = 0, h = 0;  // atlas box
    int xoff = 0, yoff = 0;          // box offset from the pen at the baseline, bucket pixels
    uint64_t generation = 0;
};

// One TrueType file as stb_truetype reads it.
struct Face {
    std::string file;
    // info points into these bytes, so they must stay unchanged for as long as the face is in use.
    std::vector<unsigned char> data;
    stbtt_fontinfo info{};
    int unitsPerEm = 2048;

    bool Load(const std::string& path) {
        // LoadFont may call this again on the same Face after a failure; file is set only on
        // success.
        if (!ReadWholeFile(path, data) || data.empty()) return false;
        int offset = stbtt_GetFontOffsetForIndex(data.data(), 0);
        if (offset < 0 || !stbtt_InitFont(&info, data.data(), offset)) return false;
        file = path;
        // Em size from the head table, as stbtt_ScaleForMappingEmToPixels reads it.
        const unsigned char* head = data.data() + info.head;
        // A big-endian 16-bit value: bytes 8 and 0 give 2048. Zero would break later divisions,
        // hence the default below.
        unitsPerEm = head[18] * 256 + head[19];
        if (unitsPerEm <= 0) unitsPerEm = 2048;
        return true;
    }
};

// Faces asked for a character the font itself lacks, in order. DejaVu Sans already holds Latin,
// Greek, Cyrillic, Arabic and Hebrew; Droid Sans Fallback (fonts-droid-fallback) adds Chinese and
// Japanese but no Hangul, which Lexi Gulim (fonts-lexi-gulim) has in full. Each slot is the first of
// its files that loads; a slot with none is left out. Loaded on the first miss and kept for the process.
const std::vector<std::unique_ptr<Face>>& FallbackFaces() {
    // The order of this list must not change once built, since glyph ids store a position in it.
    static std::vector<std::unique_ptr<Face>> faces = [] {
        const std::vector<std::vector<std::string>> slots = {
            // The full and the short Droid files hold the same scripts.
            {AssetPath("fonts/fallback.ttf"), "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
             "/usr/share/fonts-droid-fallback/truetype/DroidSansFallback.ttf"},
            {"/usr/share/fonts/truetype/lexi/LexiGulim.ttf"},
        };
        std::vector<std::unique_ptr<Face>> v;
        for (const auto& slot : slots) {
            for (const std::string& path : slot) {
                auto f = std::make_unique<Face>();
                if (f->Load(path)) {
                    v.push_back(std::move(f));
                    break;
                }
            }
        }
        return v;
    }();
    return faces;
}

// A glyph names its face in the bits above kFaceShift: 0 the font's own, k the k-th fallback.
constexpr int kFaceShift = 20;
// TrueType glyph indices have 16 bits, so they fit below the face bits. Glyph 5 of the first
// fallback is (1 << 20) | 5 = 1048581.
constexpr int kGlyphMask = (1 << kFaceShift) - 1;

}  // namespace

struct Font::Impl {
    Face face;
    bool loaded = false;
    // These values serve when no font file loads: 800 + 200 + 0 units over 1000 per em make a line
    // exactly one em high.
    int ascent = 800, descent = -200, lineGap = 0, unitsPerEm = 1000;
    int fallbackGlyph = 0;
    int ellipsisGlyph = 0;
    std::unordered_map<uint64_t, Baked> baked;
    std::unordered_map<char32_t, int> glyphOf;

    float Scale(float px) const { return px / float(unitsPerEm); }

    const Face& FaceOf(int glyph) const {
        // The k-th fallback sits at index k - 1 because 0 is taken by the font itself.
        const int k = glyph >> kFaceShift;
        return k == 0 ? face : *FallbackFaces()[k - 1];
    }

    // The font's glyph for cp, else the first fallback face's that has one, else the font's
    // replacement glyph.
    int Glyph(char32_t cp) {
        // Without a font the id is 0 for every character, and the fallback files are not opened
        // either.
        if (!loaded) return 0;
        // Misses are remembered as well, so an unknown character searches all the faces once per
        // font.
        auto it = glyphOf.find(cp);
        if (it != glyphOf.end()) return it->second;
        int g = stbtt_FindGlyphIndex(&face.info, static_cast<int>(cp));
        // stb_truetype returns index 0 for a character the face does not have.
        if (g == 0) {
            const auto& faces = FallbackFaces();
            for (size_t k = 0; k < faces.size() && g == 0; ++k)
                if (int h = stbtt_FindGlyphIndex(&faces[k]->info, static_cast<int>(cp)))
                    g = static_cast<int>(k + 1) << kFaceShift | h;
        }
        if (g == 0) g = fallbackGlyph;
        glyphOf.emplace(cp, g);
        return g;
    }
    // A U+FFFD in the text, whether typed or put there by DecodeUtf8, asked for that glyph and so
    // does not count as missing.
    bool IsReplacement(int glyph, char32_t cp) const { return loaded && glyph == fallbackGlyph && cp != 0xFFFD; }

    // In this font's units, whichever face the glyph is from.
    float AdvanceUnits(int glyph, char32_t cp) {
        // With no font, a space is 0.3 em wide and any other character 0.55 em, so text still
        // wraps and measures.
        if (!loaded) return cp == 0x20 ? unitsPerEm * 0.3f : unitsPerEm * 0.55f;
        const Face& f = FaceOf(glyph);
        int adv = 0, lsb = 0;
        stbtt_GetGlyphHMetrics(&f.info, glyph & kGlyphMask, &adv, &lsb);
        // Rescales between em sizes: an advance of 1024 in a 2048-unit face becomes 500 in a
        // 1000-unit font.
        return float(adv) * float(unitsPerEm) / float(f.unitsPerEm);
    }

    float KernUnits(int a, int b) {
        // Kerning pairs exist only inside one face, so a pair that touches a fallback glyph or the
        // start of a line gets none.
        if (!loaded || !a || !b || (a >> kFaceShift) || (b >> kFaceShift)) return 0;
        return float(stbtt_GetGlyphKernAdvance(&face.info, a, b));
    }

    // Returns the atlas box of a glyph at a bucket size, rasterising it on first use and again
    // after the atlas has been cleared. The reference stays valid when the map grows, because
    // unordered_map does not move its elements.
    const Baked& Bake(int glyph, int bucket) {
        AtlasState& atlas = Atlas();
        // Buckets go no higher than 128, so they fit in the low 16 bits without touching the glyph
        // id.
        uint64_t key = (uint64_t(glyph) << 16) | uint64_t(bucket);
        Baked& b = baked[key];
        if (b.generation == atlas.generation) return b;
        b = Baked{};
        // Stamped before the early returns below, so that blank glyphs and a missing font are
        // cached too.
        b.generation = atlas.generation;
        if (!loaded) return b;
        const Face& f = FaceOf(glyph);
        const int index = glyph & kGlyphMask;
        float sc = stbtt_ScaleForMappingEmToPixels(&f.info, float(bucket));
        int x0, y0, x1, y1;
        stbtt_GetGlyphBitmapBox(&f.info, index, sc, sc, &x0, &y0, &x1, &y1);
        int w = x1 - x0, h = y1 - y0;
        if (w <= 0 || h <= 0) return b;  // blank glyph (space)
        int ax, ay;
        if (!atlas.Alloc(w, h, ax, ay)) {
            // Full: start over. Layouts made before see the generation change and are redone.
            atlas.Clear();
            // Clear has just raised the generation; without a new stamp this entry would look
            // stale at once. The other entries are left in the maps and fail the generation test
            // when next asked for.
            b.generation = atlas.generation;
            if (!atlas.Alloc(w, h, ax, ay)) return b;
        }
        // Rasterises straight into the atlas: the atlas width as stride makes each glyph row land
        // one texture row further down.
        stbtt_MakeGlyphBitmap(&f.info, &atlas.pixels[size_t(ay) * kAtlasW + ax], w, h, kAtlasW, sc, sc, index);
        // Lets the user of the pixels notice the new glyph, since adding one does not change the
        // generation.
        ++atlas.version;
        b.ok = true;
        b.x = ax;
        b.y = ay;
        b.w = w;
        b.h = h;
        b.xoff = x0;
        b.yoff = y0;
        return b;
    }
};

Font::Font(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Font::~Font() = default;

namespace {

// A name with a path separator or a leading dot gets no candidates and ends up as an unloaded
// Impl, like a name with no file. Otherwise the first candidate that loads wins, so an asset font
// overrides a system font of the same name.
std::unique_ptr<Font::Impl> LoadFont(const std::string& name) {
    auto impl = std::make_unique<Font::Impl>();
    bool safe = name.find_first_of("/\\") == std::string::npos && (name.empty() || name[0] != '.');
    std::vector<std::string> candidates;
    if (safe) {
        candidates.push_back(AssetPath("fonts/" + name + ".ttf"));
        candidates.push_back("/usr/share/fonts/truetype/dejavu/" + name + ".ttf");
    }
    for (const auto& path : candidates)
        if (impl->face.Load(path)) {
            impl->loaded = true;
            break;
        }
    if (impl->loaded) {
        stbtt_fontinfo& info = impl->face.info;
        stbtt_GetFontVMetrics(&info, &impl->ascent, &impl->descent, &impl->lineGap);
        impl->unitsPerEm = impl->face.unitsPerEm;
        impl->fallbackGlyph = stbtt_FindGlyphIndex(&info, 0xFFFD);
        // Index 0 means the font has no U+FFFD; a question mark then stands in for unknown
        // characters.
        if (!impl->fallbackGlyph) impl->fallbackGlyph = stbtt_FindGlyphIndex(&info, '?');
        impl->ellipsisGlyph = stbtt_FindGlyphIndex(&info, 0x2026);
    } else {
        std::fprintf(stderr, "font \"%s\" not found (assets/fonts or fonts-dejavu-core); text is laid out without glyphs\n",
                     name.c_str());
    }
    return impl;
}

}  // namespace

// Fonts are made once per name and owned by the static map, so the returned pointer stays valid
// until the process ends. A name that fails to load is kept as well, so its message is printed
// once. The bold flag changes only the default name; other names are used as given.
Font* Font::Get(const std::string& requested, bool bold) {
    static std::map<std::string, std::unique_ptr<Font>> fonts;
    std::string name = requested.empty() ? "DejaVuSans" : requested;
    if (bold && name == "DejaVuSans") name = "DejaVuSans-Bold";
    auto it = fonts.find(name);
    if (it == fonts.end()) it = fonts.emplace(name, std::make_unique<Font>(LoadFont(name))).first;
    return it->second.get();
}

bool Font::hasGlyphs() const { return impl_->loaded; }
const std::string& Font::file() const { return impl_->face.file; }
float Font::LineHeight(float px) const { return float(impl_->ascent - impl_->descent + impl_->lineGap) * impl_->Scale(px); }
float Font::Ascent(float px) const { return float(impl_->ascent) * impl_->Scale(px); }
float Font::Advance(char32_t cp, float px) {
    // Matches Layout, which leaves control characters out of its lines.
    if (IsControl(cp)) return 0;
    return impl_->AdvanceUnits(impl_->Glyph(cp), cp) * impl_->Scale(px);
}

namespace {

struct Item {
    char32_t cp;
    int glyph;
    int source;
    float x;    // pen position within its line, font units
    float adv;  // font units
};

struct Line {
    std::vector<Item> items;
    float width = 0;  // font units, trailing spaces excluded
    int firstSource = 0, endSource = 0;
};

// Trailing spaces do not count towards the width, so a line that wraps after a space is still
// centred or right-aligned by its visible text.
float MeasureTrim(const std::vector<Item>& items) {
    size_t n = items.size();
    while (n > 0 && items[n - 1].cp == 0x20) --n;
    return n ? items[n - 1].x + items[n - 1].adv : 0;
}

}  // namespace

TextLayout Font::Layout(std::string_view utf8, const TextSettings& st) {
    Impl& F = *impl_;
    const std::u32string cps = DecodeUtf8(utf8);
    const float maxW = std::max(0.0f, st.rectSize.x), maxH = std::max(0.0f, st.rectSize.y);

    // Lays the text out at one font size and returns true when nothing had to be cut. Breaking and
    // cutting work in font units, and positions are scaled to canvas units only when the quads are
    // made.
    auto attempt = [&](float size, TextLayout& out) -> bool {
        const float sc = F.Scale(size);
        const float widthUnits = sc > 0 ? maxW / sc : 0;
        const float lineH = LineHeight(size) * std::max(0.01f, st.lineSpacing);
        // A height of 100 with lines of 40 allows 2 lines. The small slack keeps an exact fit,
        // such as 120 over 40, from rounding down to 2.
        int maxLines = lineH > 0 ? static_cast<int>(std::floor((maxH + 1e-3f) / lineH)) : 1;
        maxLines = std::max(1, maxLines);
        bool elided = false;
        int missing = 0;

        // Greedy line breaking, stopping as soon as the lines that can be shown are known.
        std::vector<Line> lines(1);
        int lastBreak = -1;  // index in the current line after which it may break (after a space)
        int prevGlyph = 0;
        bool overflow = false;
        for (size_t i = 0; i < cps.size() && !overflow; ++i) {
            char32_t c = cps[i];
            Line* L = &lines.back();
            if (c == '\n') {
                L->endSource = static_cast<int>(i);
                // A newline needs a further line even if no text follows it, so on the last
                // allowed line it counts as overflow.
                if (static_cast<int>(lines.size()) == maxLines) { overflow = true; break; }
                lines.emplace_back();
                lines.back().firstSource = static_cast<int>(i) + 1;
                lastBreak = -1;
                prevGlyph = 0;
                continue;
            }
            if (IsControl(c)) continue;
            int g = F.Glyph(c);
            if (F.IsReplacement(g, c)) ++missing;
            Item it{c, g, static_cast<int>(i), 0, F.AdvanceUnits(g, c)};
            // At most two passes: a word moved down after the last space may itself be too long, and
            // then breaks between characters.
            while (true) {
                it.x = L->items.empty() ? 0 : L->items.back().x + L->items.back().adv + F.KernUnits(prevGlyph, g);
                // A space fits even past the edge; it hangs there unseen and becomes the next
                // break point.
                bool fits = c == 0x20 || it.x + it.adv <= widthUnits + 1e-3f;
                // An empty line takes its glyph however wide it is. Without that rule a box
                // narrower than one glyph would open lines without placing anything.
                if (fits || !st.wrap || L->items.empty()) break;
                if (static_cast<int>(lines.size()) == maxLines) { overflow = true; break; }
                Line next;
                // Moves the unfinished word down. In "aa bb", if the second b does not fit,
                // lastBreak is 2: the line keeps "aa " and the next one starts with the first b,
                // then the loop measures the second b again.
                if (lastBreak >= 0) {
                    next.items.assign(L->items.begin() + lastBreak + 1, L->items.end());
                    L->items.resize(lastBreak + 1);
                    // Moved items keep their spacing to each other; only the start of the word
                    // goes back to x = 0.
                    float shift = next.items.empty() ? 0 : next.items.front().x;
                    for (auto& m : next.items) m.x -= shift;
                }
                next.firstSource = next.items.empty() ? it.source : next.items.front().source;
                L->endSource = next.firstSource;
                lines.push_back(std::move(next));
                // push_back may have moved the lines in memory, so the old pointer must not be
                // used again.
                L = &lines.back();
                lastBreak = -1;
                prevGlyph = L->items.empty() ? 0 : L->items.back().glyph;
            }
            if (overflow) break;
            // Taken before the push, so it is the index the space is about to get.
            if (c == 0x20) lastBreak = static_cast<int>(L->items.size());
            L->items.push_back(it);
            prevGlyph = g;
        }
        if (!overflow) lines.back().endSource = static_cast<int>(cps.size());

        // Lines still too wide (no wrap, or a single glyph wider than the box) and the last line of an
        // overflow are cut with an ellipsis.
        const char32_t ell = F.loaded && !F.ellipsisGlyph ? U'.' : U'\u2026';
        const int ellGlyph = F.Glyph(ell);
        const float ellAdv = F.AdvanceUnits(ellGlyph, ell) * (ell == U'.' ? 3 : 1);
        // Drops items from the end until the ellipsis fits behind the rest. Trailing spaces go as
        // well, so the dots sit directly after a visible character.
        auto elide = [&](Line& L) {
            while (!L.items.empty() && (L.items.back().cp == 0x20 || L.items.back().x + L.items.back().adv + ellAdv > widthUnits + 1e-3f))
                L.items.pop_back();
            if (ellAdv > widthUnits + 1e-3f) return;  // not even "…" fits: the line stays empty
            float x = L.items.empty() ? 0 : L.items.back().x + L.items.back().adv;
            int n = ell == U'.' ? 3 : 1;
            for (int k = 0; k < n; ++k) L.items.push_back(Item{ell, ellGlyph, -1, x + k * ellAdv / n, ellAdv / n});
        };
        for (size_t k = 0; k < lines.size(); ++k) {
            bool last = k + 1 == lines.size();
            if ((overflow && last) || MeasureTrim(lines[k].items) > widthUnits + 1e-3f) {
                elide(lines[k]);
                elided = true;
            }
        }

        out = TextLayout{};
        out.fontSize = size;
        out.lineHeight = lineH;
        out.elided = elided;
        out.missingGlyphs = missing;
        // Must be read before the baking below: if Bake clears the atlas, the two generations
        // differ and run sees it.
        out.atlasGeneration = Atlas().generation;
        const float total = lineH * lines.size();
        float y0 = 0;
        // Relies on the order of TextAnchor, three columns to a row: MiddleRight is 5, giving row
        // 1 and column 2.
        int row = static_cast<int>(st.alignment) / 3, col = static_cast<int>(st.alignment) % 3;
        // A block higher than the box gives a negative start: one line of 40 in a height of 20
        // starts at -10 and sticks out equally above and below.
        if (row == 1) y0 = (maxH - total) * 0.5f;
        else if (row == 2) y0 = maxH - total;
        // The extra height from lineSpacing is split above and below the text: a line of 40 at
        // spacing 1.5 takes 60, and its baseline moves down by 10.
        const float ascent = Ascent(size) + (lineH - LineHeight(size)) * 0.5f;
        // Size 20 at rasterScale 2 picks bucket 40, and ratio 0.5 brings the baked box back to
        // canvas units. The raster scale thus changes sharpness, not line breaks.
        const int bucket = BucketFor(size * std::max(0.01f, st.rasterScale));
        const float ratio = size / float(bucket);
        for (size_t k = 0; k < lines.size(); ++k) {
            Line& L = lines[k];
            // From here on the width is in canvas units, the unit the alignment below needs.
            L.width = MeasureTrim(L.items) * sc;
            TextLine tl;
            tl.width = L.width;
            tl.x = col == 0 ? 0 : col == 1 ? (maxW - L.width) * 0.5f : maxW - L.width;
            tl.baseline = y0 + ascent + lineH * k;
            tl.firstSource = L.firstSource;
            tl.endSource = L.endSource;
            tl.firstQuad = static_cast<int>(out.quads.size());
            for (const Item& it : L.items) {
                if (it.cp == 0x20) continue;
                const Baked& b = F.Bake(it.glyph, bucket);
                // Glyphs without pixels give no quad, yet their advance is already part of the
                // positions of the items after them.
                if (!b.ok) continue;
                GlyphQuad q;
                // yoff is negative for the part above the baseline, and y runs down, so adding it
                // moves the quad up.
                q.p0 = {tl.x + it.x * sc + b.xoff * ratio, tl.baseline + b.yoff * ratio};
                q.p1 = {q.p0.x + b.w * ratio, q.p0.y + b.h * ratio};
                q.uv0 = {float(b.x) / kAtlasW, float(b.y) / kAtlasH};
                q.uv1 = {float(b.x + b.w) / kAtlasW, float(b.y + b.h) / kAtlasH};
                q.codepoint = it.cp;
                q.sourceIndex = it.source;
                out.quads.push_back(q);
            }
            tl.quadCount = static_cast<int>(out.quads.size()) - tl.firstQuad;
            out.lines.push_back(tl);
        }
        return !elided;
    };
    // Baking may clear a full atlas halfway through a layout: the earlier quads then point at lost
    // glyphs, so that layout is made again in the fresh atlas.
    auto run = [&](float size, TextLayout& out) {
        bool ok = attempt(size, out);
        if (out.atlasGeneration != Atlas().generation) ok = attempt(size, out);
        return ok;
    };

    TextLayout out;
    float size = std::max(1.0f, st.fontSize);
    bool fits = run(size, out);
    if (!fits && st.bestFit) {
        // Largest whole size in [minFontSize, fontSize] that fits without an ellipsis.
        int lo = std::max(1, static_cast<int>(std::ceil(std::min(st.minFontSize, size)))), hi = static_cast<int>(size) - 1;
        TextLayout best;
        bool found = false;
        while (lo <= hi) {
            int mid = (lo + hi) / 2;
            TextLayout t;
            // A size that fits moves the search up and one that does not moves it down, which
            // relies on smaller text fitting whenever larger text does.
            if (run(float(mid), t)) {
                best = std::move(t);
                found = true;
                lo = mid + 1;
            } else {
                hi = mid - 1;
            }
        }
        // If no size fits, the text is laid out at the minimum size and keeps its ellipsis.
        if (found) out = std::move(best);
        else run(std::max(1.0f, std::min(st.minFontSize, size)), out);
    }
    return out;
}

int FontAtlas::width() { return kAtlasW; }
int FontAtlas::height() { return kAtlasH; }
const std::vector<uint8_t>& FontAtlas::pixels() {
    AtlasState& a = Atlas();
    // Gives a caller a full-size, all-zero texture even before the first glyph is baked.
    if (a.pixels.empty()) a.pixels.assign(size_t(kAtlasW) * kAtlasH, 0);
    return a.pixels;
}
int FontAtlas::usedRows() {
    const AtlasState& a = Atlas();
    // Covers the open shelf and the padding row under it; the cap matters when the last shelf
    // reaches the bottom edge.
    return std::min(kAtlasH, a.shelfY + a.shelfH + kPad);
}
uint64_t FontAtlas::generation() { return Atlas().generation; }
uint64_t FontAtlas::version() { return Atlas().version; }

}  // namespace orb
