// A match against the computer played headless from the loading screen to the result screen, as fast
// as the machine runs it: game time over wall time. The game has no computer-against-computer mode,
// so the first seat is played by a scripted finger: on its turn it taps one of its own tray magnets
// and then a random spot of the board, as a player would. The second seat is the game's computer.
// Set-up through the menus: two players, against the computer (easy), the most magnets, OK.
//
//   match_bench [--matches N] [--seed S] [--smoke]
//
// Prints one line per match and the median. Each match is a fresh start of the game scene.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "GameHarness.h"
#include "core/Magnet.h"
#include "results/LevelCompleteForTwoPlayer.h"

namespace {

using namespace orb;
using orb::bench::Game;

constexpr float kBoardTop = -0.35f;

// The scripted first seat. One decision per frame; every tap is a press on one frame and a release on
// the next, so the match runs frame after frame whatever the seat is doing.
class FirstSeat {
public:
    explicit FirstSeat(uint64_t seed) : rng_(static_cast<uint32_t>(seed)) {}
    int drops() const { return drops_; }

    void BeforeFrame() {
        MagnetGameController& mc = Game::mc();
        switch (state_) {
            case State::Idle: {
                if (++wait_ < 6) return;  // looks at its tray ten times a second
                wait_ = 0;
                held_ = Ref<GameObject>(OwnTrayMagnet(mc));
                if (!held_) return;
                if (!Press(Middle(held_.get()))) return;
                state_ = State::PickReleased;
                return;
            }
            case State::PickReleased:
                Release();
                state_ = State::WaitHand;
                wait_ = 0;
                return;
            case State::WaitHand: {
                Magnet* m = held_ ? held_->GetComponent<Magnet>() : nullptr;
                if (m && m->isPicked && mc.selectMagnet) {
                    std::uniform_real_distribution<float> x(-3.2f, 3.2f), z(-4.2f, 4.2f);
                    spot_ = {x(rng_), kBoardTop, z(rng_)};
                    if (Press(spot_)) state_ = State::DropReleased;
                } else if (++wait_ > 60) {
                    state_ = State::Idle;  // not this seat's turn
                }
                return;
            }
            case State::DropReleased:
                Release();
                state_ = State::WaitLanding;
                wait_ = 0;
                return;
            case State::WaitLanding: {
                Magnet* m = held_ ? held_->GetComponent<Magnet>() : nullptr;
                if (!m || (m->isPlaced && !mc.selectMagnet)) {
                    ++drops_;
                    state_ = State::Idle;
                } else if (++wait_ > 240) {
                    state_ = State::Idle;
                }
                return;
            }
        }
    }

private:
    enum class State { Idle, PickReleased, WaitHand, DropReleased, WaitLanding };

    static GameObject* OwnTrayMagnet(MagnetGameController& mc) {
        for (const auto& slot : mc.userMagnetPlaces) {
            if (!slot || slot->transform()->childCount() == 0) continue;
            GameObject* g = slot->transform()->GetChild(0)->gameObject();
            Magnet* m = g->GetComponent<Magnet>();
            if (g->name == MagnetGameController::kPlayer1 && m && !m->isPlaced && !m->isPicked) return g;
        }
        return nullptr;
    }
    static Vec3 Middle(GameObject* g) { return g->transform()->position() + Vec3{0, 0.05f, 0}; }
    bool Press(Vec3 world) {
        auto p = Game::ScreenOf(world);
        if (!p) return false;
        at_ = *p;
        Input::Inject(at_, PointerAction::Press);
        return true;
    }
    void Release() { Input::Inject(at_, PointerAction::Release); }

    std::mt19937 rng_;
    State state_ = State::Idle;
    int wait_ = 0, drops_ = 0;
    Ref<GameObject> held_;
    Vec3 spot_{};
    Vec2 at_{};
};

struct Result {
    bool finished = false;
    double gameSeconds = 0, wallSeconds = 0;
    long frames = 0;
    int drops = 0;
    bool firstSeatWon = false;
};

bool ResultShown() {
    auto* screen = LevelCompleteForTwoPlayer::i.get();
    return screen && screen->nextButton && screen->nextButton->activeInHierarchy() &&
           screen->nextButton->transform()->localScale().x >= 0.99f;
}

Result PlayMatch(uint64_t seed) {
    using Clock = std::chrono::steady_clock;
    Result r;
    Game g(seed);
    g.Frames(2);
    if (!g.TapPath("/MenuCanvas/MainMenu/TwoPlayers") || !g.TapButton("MagnetGameController", "VSAIClicked") ||
        !g.TapPath("/MenuCanvas/MatchSetting/magnetButton3")) {
        std::fprintf(stderr, "match_bench: the menus did not lead to the match settings\n");
        return r;
    }
    std::string err;
    auto ok = UI::ButtonPoint("MatchSettings", "OnOKButtonClicked", err);
    if (!ok) {
        std::fprintf(stderr, "match_bench: no OK button: %s\n", err.c_str());
        return r;
    }
    FirstSeat seat(seed);
    // From the OK tap: the loading screen, the deal, every turn, the result screen popping in.
    const double t0 = Time::time;
    const long f0 = Time::frameCount;
    const auto w0 = Clock::now();
    g.Tap(*ok);
    const double limit = 600;  // game seconds; the match clock is 300 at most
    while (!ResultShown() && Time::time - t0 < limit) {
        seat.BeforeFrame();
        g.Frame();
    }
    r.wallSeconds = std::chrono::duration<double>(Clock::now() - w0).count();
    r.gameSeconds = Time::time - t0;
    r.frames = static_cast<long>(Time::frameCount - f0);
    r.finished = ResultShown();
    r.drops = seat.drops();
    r.firstSeatWon = LevelCompleteForTwoPlayer::i && LevelCompleteForTwoPlayer::i->winFromAI;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    int matches = 5;
    uint64_t seed = 1;
    for (int k = 1; k < argc; ++k) {
        if (!std::strcmp(argv[k], "--smoke")) matches = 1;
        else if (!std::strcmp(argv[k], "--matches") && k + 1 < argc) matches = std::max(1, std::atoi(argv[++k]));
        else if (!std::strcmp(argv[k], "--seed") && k + 1 < argc) seed = std::strtoull(argv[++k], nullptr, 10);
        else {
            std::fprintf(stderr, "usage: match_bench [--matches N] [--seed S] [--smoke]\n");
            return 2;
        }
    }
    std::vector<double> ratios;
    std::printf("%-6s %10s %10s %8s %6s %8s %10s\n", "seed", "game_s", "wall_s", "frames", "drops", "seat1", "realtime_x");
    for (int k = 0; k < matches; ++k) {
        const Result r = PlayMatch(seed + k);
        if (!r.finished) {
            std::fprintf(stderr, "match_bench: seed %llu: no result screen after %.0f s of game time\n",
                         static_cast<unsigned long long>(seed + k), r.gameSeconds);
            return 1;
        }
        const double x = r.gameSeconds / r.wallSeconds;
        ratios.push_back(x);
        std::printf("%-6llu %10.2f %10.4f %8ld %6d %8s %10.0f\n", static_cast<unsigned long long>(seed + k), r.gameSeconds,
                    r.wallSeconds, r.frames, r.drops, r.firstSeatWon ? "won" : "lost/draw", x);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("median realtime_x over %d matches: %.0f (min %.0f, max %.0f)\n", matches, ratios[ratios.size() / 2],
                ratios.front(), ratios.back());
    return 0;
}
