#pragma once
// Player names as typed on the match settings screen, made safe to keep and show: valid UTF-8 only
// (each bad sequence becomes U+FFFD), no control characters, at most kPlayerNameLimit codepoints.
// Labels draw them as plain text, so "<b>" shows as typed.
#include <string>
#include <string_view>

namespace orb {

inline constexpr int kPlayerNameLimit = 12;  // codepoints; the name fields carry the same limit

std::string CleanPlayerName(std::string_view typed);
// Nothing but white space: such a name does not pass OK.
bool IsBlankPlayerName(std::string_view name);

}  // namespace orb
