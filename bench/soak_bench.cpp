// Memory over a long session: solo levels won one after another in one process, as a player who
// never closes the game plays them, with the resident set sampled as it goes. Headless on the
// shipped scene with its store (settings and leaderboard) in a fresh folder; the event log bounded
// as the window bounds it (nothing reads it).
//
// Each level: the main menu's solo button, every tray magnet tapped and dropped on a grid whose
// spots lie farther apart than any level's pull (so the level is won), the result screen's Next
// (the reward, the best score and the reload). A full-screen advert is closed as it comes.
//
//   soak_bench [--levels N] [--every K] [--csv FILE] [--smoke]
//
// Prints the RSS every K levels and, at the end, the growth from the first sample (after ten levels,
// once the allocator and the scene's caches have settled) to the last, and the largest sample.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "GameHarness.h"
#include "core/GameManager.h"
#include "platform/EventLog.h"
#include "results/LevelCompleteScript.h"

namespace {

using namespace orb;
using orb::bench::Game;

constexpr float kBoardTop = -0.35f;
constexpr int kWarmUpLevels = 10;
constexpr double kLevelTimeout = 180;  // game seconds: a level not won by then stops the soak

// Resident set in MB, from /proc/self/statm (its second field, in pages).
double RssMb() {
    std::ifstream in("/proc/self/statm");
    long size = 0, resident = 0;
    in >> size >> resident;
    return resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

std::vector<Vec3> Spots() {
    std::vector<Vec3> out;
    for (float z : {-4.0f, -1.33f, 1.33f, 4.0f})
        for (float x : {-3.0f, 0.0f, 3.0f}) out.push_back({x, kBoardTop, z});
    return out;
}

GameObject* FirstTrayMagnet() {
    for (const auto& s : Game::mc().userMagnetPlaces)
        if (s && s->transform()->childCount() > 0) return s->transform()->GetChild(0)->gameObject();
    return nullptr;
}

bool NextShown() {
    auto* screen = LevelCompleteScript::i.get();
    return screen && screen->nextButton && screen->nextButton->activeInHierarchy() &&
           screen->nextButton->transform()->localScale().x >= 0.99f;
}

// One level from the main menu to the reload that Next starts. False when it was not won in time.
bool WinOneLevel(Game& g) {
    const std::vector<Vec3> spots = Spots();
    std::string err;
    const auto menuUp = [&err] {
        return MagnetGameController::i && UI::ButtonPoint("MagnetGameController", "OnSoloClickedClicked", err).has_value();
    };
    if (!g.Until(menuUp, 10)) {
        std::fprintf(stderr, "soak_bench: no solo button: %s\n", err.c_str());
        return false;
    }
    g.TapButton("MagnetGameController", "OnSoloClickedClicked");
    size_t dropped = 0;
    const int limit = static_cast<int>(kLevelTimeout / g.frameSeconds());
    for (int k = 0; k < limit; ++k) {
        if (Ads::IsShowingFullScreen()) {
            Ads::CloseFullScreen();
            g.Frame();
            continue;
        }
        if (NextShown()) {
            // A tap may come before the button takes taps; a player taps again.
            for (int tries = 0; tries < 5; ++tries) {
                g.TapButton("LevelCompleteScript", "OnNextButtonClicked");
                // The reward, the score, then the reload 0.5 s later, whose scene shows the menu.
                if (g.Until([] { return !NextShown(); }, 2)) return true;
            }
            std::fprintf(stderr, "soak_bench: Next did not reload\n");
            return false;
        }
        MagnetGameController& mc = Game::mc();
        GameObject* magnet = mc.canPlay && !mc.selectMagnet && dropped < spots.size() ? FirstTrayMagnet() : nullptr;
        if (!magnet) {
            g.Frame();
            continue;
        }
        g.TapWorld(magnet->transform()->position() + Vec3{0, 0.05f, 0});
        if (!g.Until([] { return Game::mc().selectMagnet; }, 2)) continue;
        g.TapWorld(spots[dropped++] + Vec3{0, 0.05f, 0});
        g.Until([] { return !Game::mc().selectMagnet; }, 5);
    }
    MagnetGameController& mc = Game::mc();
    std::fprintf(stderr, "soak_bench: canPlay %d, holding %d, %d of %d magnets placed, %zu drops, advert %d\n", mc.canPlay,
                 mc.selectMagnet, mc.counter, mc.numberOfMagnets, dropped, Ads::IsShowingFullScreen());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    int levels = 3000, every = 250;
    const char* csv = nullptr;
    for (int k = 1; k < argc; ++k) {
        if (!std::strcmp(argv[k], "--smoke")) levels = every = kWarmUpLevels + 1;
        else if (!std::strcmp(argv[k], "--levels") && k + 1 < argc) levels = std::max(kWarmUpLevels + 1, std::atoi(argv[++k]));
        else if (!std::strcmp(argv[k], "--every") && k + 1 < argc) every = std::max(1, std::atoi(argv[++k]));
        else if (!std::strcmp(argv[k], "--csv") && k + 1 < argc) csv = argv[++k];
        else {
            std::fprintf(stderr, "usage: soak_bench [--levels N] [--every K] [--csv FILE] [--smoke]\n");
            return 2;
        }
    }
    Game g(1, [] {
        Settings::SetInt("isFirstTime", 1);
        // As the window runs: nothing reads the log.
        EventLog::Limit(EventLog::kDefaultCap, false);
    });
    std::FILE* out = csv ? std::fopen(csv, "w") : nullptr;
    if (out) std::fprintf(out, "levels,rss_mb,events_kept\n");
    const double boot = RssMb();
    double first = 0, last = 0, peak = 0;
    std::printf("%8s %9s %12s\n", "levels", "rss_MB", "events_kept");
    std::printf("%8d %9.1f %12zu\n", 0, boot, EventLog::All().size());
    for (int won = 1; won <= levels; ++won) {
        if (!WinOneLevel(g)) {
            std::fprintf(stderr, "soak_bench: level %d (table index %d) was not won\n", won, GameManager::i ? GameManager::i->LevelCounter : -1);
            return 1;
        }
        if (won < kWarmUpLevels || (won != kWarmUpLevels && won % every != 0 && won != levels)) continue;
        last = RssMb();
        if (won == kWarmUpLevels) first = last;
        peak = std::max(peak, last);
        std::printf("%8d %9.1f %12zu\n", won, last, EventLog::All().size());
        std::fflush(stdout);
        if (out) std::fprintf(out, "%d,%.2f,%zu\n", won, last, EventLog::All().size());
    }
    if (out) std::fclose(out);
    std::printf("%d levels won: RSS %.1f MB at boot, %.1f MB after %d levels, %.1f MB at the end (%+.1f MB), largest %.1f MB; "
                "%llu events dropped\n",
                levels, boot, first, kWarmUpLevels, last, last - first, peak, static_cast<unsigned long long>(EventLog::Dropped()));
    return 0;
}
