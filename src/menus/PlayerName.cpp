/*
 * Turns typed text into a name by decoding it to codepoints, filtering and encoding again; the
 * blank test decodes the same way.
 */
#include "menus/PlayerName.h"

#include "platform/ui/Font.h"

namespace orb {

namespace {

// Also the line separators and the bidirectional overrides, which would reorder "NAME's TURN".
bool IsControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x200E || c == 0x200F || (c >= 0x2028 && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

bool IsSpace(char32_t c) {
    return c == U' ' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200B) || c == 0x202F || c == 0x205F ||
           c == 0x3000 || c == 0xFEFF;
}

}  // namespace

std::string CleanPlayerName(std::string_view typed) {
    std::u32string out;
    for (char32_t c : DecodeUtf8(typed)) {
        if (IsControl(c)) continue;
        // Checked after the control test, so dropped characters use up none of the 12 places.
        if (static_cast<int>(out.size()) >= kPlayerNameLimit) break;
        out.push_back(c);
    }
    return EncodeUtf8(out);
}

// Empty text and text of control characters alone also count as blank.
bool IsBlankPlayerName(std::string_view name) {
    for (char32_t c : DecodeUtf8(name))
        if (!IsSpace(c) && !IsControl(c)) return false;
    return true;
}

}  // namespace orb
