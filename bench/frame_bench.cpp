// CPU time of each frame over a scripted solo level with 30 magnets on the board, and the peak
// resident memory of the process that played it. Headless: a frame is the game's whole CPU work
// (input, physics with the attraction step, updates, sequences, tweens, UI layout, particles, audio
// bookkeeping) and nothing waits for a GPU.
//
// The level: level 19 of the table (12 magnets, range 1.5), started from the main menu's solo button
// by a returning player. When the tray is full, 18 more copies of the scene's magnet are laid on the
// board as landed placements leave them, then a scripted finger drops the 12 tray magnets; the 30 sit
// on a 1.6-unit lattice, just out of each other's range, so the level is won. Timed from the solo tap
// to the result screen fully popped in.
//
//   frame_bench [--runs N] [--seed S] [--csv FILE] [--smoke]
//
// --csv writes every frame of the first run: index, game time, CPU microseconds.
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "GameHarness.h"
#include "core/GameManager.h"
#include "core/Magnet.h"
#include "platform/physics/RigidBody.h"
#include "results/LevelCompleteScript.h"

namespace {

using namespace orb;
using orb::bench::Game;

constexpr int kLevel = 18;  // 0-based: the table's 19th level
constexpr float kBoardTop = -0.35f;

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// kB, from /proc/self/status ("VmHWM" peak, "VmRSS" now).
long StatusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':') return std::atol(line.c_str() + n + 1);
    return -1;
}

std::vector<Vec3> Lattice() {
    std::vector<Vec3> out;
    for (int row = 0; row < 6; ++row)
        for (int col = 0; col < 5; ++col) out.push_back({-3.2f + 1.6f * col, kBoardTop, -4.0f + 1.6f * row});
    return out;
}

bool ResultShown() {
    auto* screen = LevelCompleteScript::i.get();
    return screen && screen->nextButton && screen->nextButton->activeInHierarchy() &&
           screen->nextButton->transform()->localScale().x >= 0.99f;
}

// Lays a copy of `original` on the board at `at`, as a placement and its landing leave a magnet.
void LayOnBoard(GameObject* original, Vec3 scale, Vec3 at) {
    GameObject* g = World::Get().Instantiate(original);
    g->SetActive(true);
    g->transform()->SetParent(nullptr, true);
    g->transform()->SetLocalScale(scale);
    g->transform()->SetRotation(Quat{});
    g->transform()->SetPosition(at + Vec3{0, 0.001f, 0});
    g->tag = MagnetGameController::kPlacedMagnetTag;
    Magnet* m = g->GetComponent<Magnet>();
    m->isPlaced = true;
    g->GetComponent<RigidBody>()->SetKinematic(false);
    m->SetEnabled(true);
}

// The scripted finger: taps tray magnet k, then lattice point k, and waits for the landing.
class Finger {
public:
    explicit Finger(std::vector<Vec3> spots) : spots_(std::move(spots)) {}
    int dropped() const { return next_; }
    void BeforeFrame() {
        MagnetGameController& mc = Game::mc();
        switch (state_) {
            case State::Pick: {
                if (next_ >= static_cast<int>(spots_.size()) || next_ >= static_cast<int>(mc.userMagnets.size())) return;
                magnet_ = mc.userMagnets[next_];
                if (magnet_ && Press(magnet_->transform()->position() + Vec3{0, 0.05f, 0})) state_ = State::PickUp;
                return;
            }
            case State::PickUp: Release(); state_ = State::WaitHand; return;
            case State::WaitHand:
                if (mc.selectMagnet && Press(spots_[next_])) state_ = State::DropUp;
                return;
            case State::DropUp: Release(); state_ = State::WaitLanding; return;
            case State::WaitLanding:
                if (!mc.selectMagnet) {
                    ++next_;
                    state_ = State::Pick;
                }
                return;
        }
    }

private:
    enum class State { Pick, PickUp, WaitHand, DropUp, WaitLanding };
    bool Press(Vec3 world) {
        auto p = Game::ScreenOf(world);
        if (!p) return false;
        at_ = *p;
        Input::Inject(at_, PointerAction::Press);
        return true;
    }
    void Release() { Input::Inject(at_, PointerAction::Release); }

    std::vector<Vec3> spots_;
    State state_ = State::Pick;
    int next_ = 0;
    Ref<GameObject> magnet_;
    Vec2 at_{};
};

struct Run {
    bool won = false;
    std::vector<double> cpu;  // seconds, one per frame
    double wall = 0;
    int onBoard = 0;
    long peakKb = 0;
};

double Percentile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    const size_t k = std::min(v.size() - 1, static_cast<size_t>(q * (v.size() - 1) + 0.5));
    return v[k];
}

Run PlayLevel(uint64_t seed) {
    Run run;
    Game g(seed, [] {
        Settings::SetInt("LevelCounter", kLevel);
        Settings::SetInt("isFirstTime", 1);
    });
    g.Frames(2);
    std::string err;
    auto solo = UI::ButtonPoint("MagnetGameController", "OnSoloClickedClicked", err);
    if (!solo) {
        std::fprintf(stderr, "frame_bench: no solo button: %s\n", err.c_str());
        return run;
    }
    const std::vector<Vec3> spots = Lattice();
    const int level = GameManager::i->levels.at(kLevel).numberOfMagnets;
    Finger finger(std::vector<Vec3>(spots.begin(), spots.begin() + level));
    bool laid = false;

    Input::Inject(*solo, PointerAction::Press);
    bool released = false;
    const auto w0 = std::chrono::steady_clock::now();
    const double limit = 120 / g.frameSeconds();
    for (int k = 0; k < limit && !ResultShown(); ++k) {
        if (!released && k == 1) {
            Input::Inject(*solo, PointerAction::Release);
            released = true;
        }
        MagnetGameController& mc = Game::mc();
        if (mc.canPlay && !laid) {
            GameObject* spare = mc.userMagnets.back().get();
            const Vec3 scale = mc.userMagnets.front()->transform()->lossyScale();
            for (size_t s = level; s < spots.size(); ++s) LayOnBoard(spare, scale, spots[s]);
            laid = true;
        }
        if (laid) finger.BeforeFrame();
        const double c0 = ThreadCpuSeconds();
        g.Frame();
        run.cpu.push_back(ThreadCpuSeconds() - c0);
    }
    run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    run.won = ResultShown() && GameManager::i->LevelCounter == kLevel + 1;
    for (GameObject* o : World::Get().objects())
        if (!o->destroying() && o->activeInHierarchy() && o->tag == MagnetGameController::kPlacedMagnetTag) ++run.onBoard;
    run.peakKb = StatusKb("VmHWM");
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    uint64_t seed = 1;
    const char* csv = nullptr;
    for (int k = 1; k < argc; ++k) {
        if (!std::strcmp(argv[k], "--smoke")) runs = 1;
        else if (!std::strcmp(argv[k], "--csv") && k + 1 < argc) csv = argv[++k];
        else if (!std::strcmp(argv[k], "--runs") && k + 1 < argc) runs = std::max(1, std::atoi(argv[++k]));
        else if (!std::strcmp(argv[k], "--seed") && k + 1 < argc) seed = std::strtoull(argv[++k], nullptr, 10);
        else {
            std::fprintf(stderr, "usage: frame_bench [--runs N] [--seed S] [--csv FILE] [--smoke]\n");
            return 2;
        }
    }
    std::vector<double> medians, p99s;
    std::printf("%-4s %7s %9s %11s %11s %11s %9s %10s\n", "run", "frames", "on_board", "median_us", "p99_us", "max_us",
                "wall_s", "peak_rss_MB");
    for (int r = 0; r < runs; ++r) {
        const Run run = PlayLevel(seed + r);
        if (!run.won || run.cpu.empty()) {
            std::fprintf(stderr, "frame_bench: run %d: the level was not won (%d magnets on the board)\n", r, run.onBoard);
            return 1;
        }
        if (csv && r == 0) {
            std::ofstream out(csv);
            out << "frame,game_s,cpu_us\n";
            for (size_t f = 0; f < run.cpu.size(); ++f) out << f << ',' << (f + 1) / 60.0 << ',' << run.cpu[f] * 1e6 << '\n';
        }
        const double med = Percentile(run.cpu, 0.5) * 1e6, p99 = Percentile(run.cpu, 0.99) * 1e6;
        medians.push_back(med);
        p99s.push_back(p99);
        std::printf("%-4d %7zu %9d %11.1f %11.1f %11.1f %9.3f %10.1f\n", r, run.cpu.size(), run.onBoard, med, p99,
                    Percentile(run.cpu, 1.0) * 1e6, run.wall, run.peakKb / 1024.0);
    }
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("median over %d runs: frame CPU median %.1f us, p99 %.1f us; process peak RSS %.1f MB\n", runs,
                Percentile(medians, 0.5), Percentile(p99s, 0.5), ru.ru_maxrss / 1024.0);
    return 0;
}
