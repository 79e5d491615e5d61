#pragma once
// The names the game's own files take in the data folder. Nothing else the game writes there (a
// screenshot named by a scene) may take one of them, or a name that begins with a store's name:
// its -wal, -shm, backups and the copies moved aside.
#include <string_view>

namespace orb::DataFiles {

constexpr std::string_view kSettings = "settings.db";
constexpr std::string_view kLeaderboard = "leaderboard.db";
constexpr std::string_view kConsent = "ads_consent";
constexpr std::string_view kShares = "shares";

inline bool IsReserved(std::string_view name) {
    for (std::string_view own : {kSettings, kLeaderboard, kConsent, kShares})
        if (name.starts_with(own)) return true;
    return false;
}

}  // namespace orb::DataFiles
