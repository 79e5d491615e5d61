// The magnets' attraction step, the plain scan against the grid, on the board of the shipped game
// scene with N copies of its magnet lying on it. Packed: a lattice that fills the board (1000 lie
// almost edge to edge, so a range of 2 reaches a fifth of them). Spread: 0.7 apart whatever N is, as
// in the physics benchmark, so the bodies in range stay few while N grows. Each magnet takes its
// range and strength from a solo level of the level table, as the game does: level 0 reaches 1.0,
// level 21 (the last) 2.0.
// "AttractionStep": every magnet's pull once, as one physics step's FixedUpdate runs them (the grid's
// rows with `vector_bytes` hold its pull loop to narrower vectors than the processor has).
// "PhysicsStep": one whole physics step as the frame loop runs it (pending starts, every FixedUpdate
// with the pulls, then each engine system's step: Bullet, write-back, collision callbacks), after 10 s
// of frames that let the packed pile pull itself together with none of it below the board or off it.
// The rest of a frame (updates, UI) is left out: it does not depend on the method and would only
// blur the step. A fixed number of steps, so both methods time the very same simulation (they agree
// to the bit) and only the pulls differ.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "GameHarness.h"
#include "core/AttractionField.h"
#include "core/GameManager.h"
#include "core/Magnet.h"
#include "platform/physics/Physics.h"
#include "platform/physics/RigidBody.h"

namespace {

using namespace orb;
using orb::bench::Game;

constexpr float kBoardTop = -0.35f;
constexpr float kHalfX = 3.2f, kHalfZ = 4.2f;  // inside the playing rectangle, off its rim

struct Pile {
    std::unique_ptr<Game> game;
    std::vector<Magnet*> magnets;
    int bodies = 0;
};

Pile LayPile(int n, int level, bool spread) {
    Pile p;
    p.game = std::make_unique<Game>(1);
    p.game->Frames(2);
    GameManager::i->modes = GameManager::Mode::Solo;
    GameManager::i->LevelCounter = level;
    MagnetGameController& mc = Game::mc();
    if (mc.MainMenu) mc.MainMenu->SetActive(false);
    if (mc.board) mc.board->SetActive(true);
    GameObject* original = mc.userMagnets.at(0).get();
    const int cols = std::max(1, static_cast<int>(std::lround(std::sqrt(n * kHalfX / kHalfZ))));
    const int rows = (n + cols - 1) / cols;
    const float sx = spread ? 0.7f : std::min(0.8f, 2 * kHalfX / std::max(1, cols - 1));
    const float sz = spread ? 0.7f : std::min(0.8f, 2 * kHalfZ / std::max(1, rows - 1));
    for (int k = 0; k < n; ++k) {
        GameObject* g = World::Get().Instantiate(original);
        g->SetActive(true);
        g->transform()->SetParent(nullptr, true);
        g->transform()->SetPosition({(k % cols - (cols - 1) / 2.0f) * sx, kBoardTop + 0.001f, (k / cols - (rows - 1) / 2.0f) * sz});
        g->GetComponent<RigidBody>()->SetKinematic(false);
        auto* m = g->GetComponent<Magnet>();
        m->SetEnabled(true);
        p.magnets.push_back(m);
    }
    p.game->Frame();  // the copies start: parameters from the level
    p.bodies = static_cast<int>(Physics::AllRigidBodies().size());
    return p;
}

bool gBroken = false;  // a pile went below or off the board: the run fails

// Where a magnet lies: below the board's top by more than Bullet's collision margin (0.04, the
// overlap a contact under load settles at; a magnet is 0.096 thick), off the board's rectangle.
bool Below(Vec3 at) { return !(at.y > kBoardTop - 0.04f); }
bool Off(Vec3 at) { return !(std::fabs(at.x) < 3.6f && std::fabs(at.z) < 4.6f); }

// Lets the packed pile pull itself together for 10 s of game time, frame by frame as the game runs,
// and checks after every frame that no magnet has gone below the board's top or off the board. A
// benchmark of a pile that sank through the board would time the wrong scene: that row fails instead.
bool Settle(benchmark::State& state, const Pile& p) {
    int below = 0, off = 0;
    float lowest = 0;  // the deepest any magnet went under the top (world units)
    for (int k = 0; k < 500; ++k) {
        Engine::Get().Frame(Time::fixedDeltaTime);
        for (Magnet* m : p.magnets) {
            const Vec3 at = m->transform()->position();
            below += Below(at), off += Off(at);
            lowest = std::min(lowest, at.y - kBoardTop);
        }
    }
    int asleep = 0;
    for (Magnet* m : p.magnets) asleep += m->GetComponent<RigidBody>()->IsSleeping();
    state.counters["asleep"] = asleep;
    state.counters["deepest"] = -lowest;
    if (below == 0 && off == 0) return true;
    const std::string why = std::to_string(below) + " magnet-frames below the board's top (deepest " + std::to_string(-lowest) + "), " +
                            std::to_string(off) + " off the board, in 10 s";
    state.SkipWithError(why.c_str());
    gBroken = true;
    return false;
}

void Label(benchmark::State& state, const Pile& p) {
    state.counters["bodies"] = p.bodies;
    state.counters["range"] = p.magnets.empty() ? 0 : p.magnets[0]->magnetProperties.attractDistance;
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(p.magnets.size()));
}

// Out of line, so that an instruction count (bench/count_instructions.sh) can be taken of it alone.
[[gnu::noinline]] void OneAttractionStep(const Pile& p) {
    AttractionField::Get().Invalidate();  // a new step
    for (Magnet* m : p.magnets) m->Attract();
}

template <AttractionField::Method method>
void BM_AttractionStep(benchmark::State& state) {
    Pile p = LayPile(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), state.range(2) != 0);
    AttractionField::method = method;
    Time::inFixedStep = true;
    for (auto _ : state) OneAttractionStep(p);
    Time::inFixedStep = false;
    AttractionField::Get().Invalidate();
    Label(state, p);
    AttractionField::method = AttractionField::Method::Grid;
}

// The body of the frame loop's fixed-step loop (Engine::Frame), once.
[[gnu::noinline]] void OnePhysicsStep() {
    World& w = World::Get();
    Time::inFixedStep = true;
    w.RunPendingStarts();
    w.RunFixedUpdate();
    for (EngineSystem* s : std::vector<EngineSystem*>(Engine::Get().systems())) s->FixedStep(Time::fixedDeltaTime);
    Time::inFixedStep = false;
}

template <AttractionField::Method method>
void BM_PhysicsStep(benchmark::State& state) {
    Pile p = LayPile(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), false);
    AttractionField::method = method;
    if (Settle(state, p)) {
        for (auto _ : state) OnePhysicsStep();
        Label(state, p);
    }
    AttractionField::method = AttractionField::Method::Grid;
}

// How long a packed pile takes to fall asleep as a whole, frame by frame as the game runs, up to 60 s
// of game time: `asleep_s` (game seconds; 0 if it had not) and `asleep` (magnets asleep at that
// moment). Then one physics step of the pile as it is then is timed.
void BM_FallAsleep(benchmark::State& state) {
    Pile p = LayPile(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), false);
    double at = 0;
    int asleep = 0;
    for (int k = 1; k <= 3000 && at == 0; ++k) {
        Engine::Get().Frame(Time::fixedDeltaTime);
        asleep = 0;
        for (Magnet* m : p.magnets) asleep += m->GetComponent<RigidBody>()->IsSleeping();
        if (asleep == static_cast<int>(p.magnets.size())) at = k * static_cast<double>(Time::fixedDeltaTime);
    }
    state.counters["asleep_s"] = at;
    state.counters["asleep"] = asleep;
    for (auto _ : state) OnePhysicsStep();
    Label(state, p);
}
BENCHMARK(BM_FallAsleep)
    ->Name("FallAsleep/Grid")
    ->Args({300, 0})
    ->Args({1000, 0})
    ->Args({300, 21})
    ->ArgNames({"magnets", "level"})
    ->Iterations(10)
    ->Unit(benchmark::kMicrosecond);

void PileSizes(benchmark::internal::Benchmark* b) {
    for (int spread : {0, 1})
        for (int level : {0, 21})
            for (int n : {10, 50, 200, 1000}) b->Args({n, level, spread});
    b->ArgNames({"magnets", "level", "spread"})->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_AttractionStep<AttractionField::Method::Reference>)->Name("AttractionStep/Reference")->Apply(PileSizes);
BENCHMARK(BM_AttractionStep<AttractionField::Method::Grid>)->Name("AttractionStep/Grid")->Apply(PileSizes);

// The grid with its pull loop held to narrower vectors than the processor's widest (the rows above),
// for the largest packed piles: what a processor without them gets. `vector_bytes` is the width used.
void BM_AttractionStepAtWidth(benchmark::State& state) {
    AttractionField::SetVectorBytes(static_cast<int>(state.range(3)));
    BM_AttractionStep<AttractionField::Method::Grid>(state);
    state.counters["vector_bytes"] = AttractionField::VectorBytes();
    AttractionField::SetVectorBytes(0);
}
BENCHMARK(BM_AttractionStepAtWidth)
    ->Name("AttractionStep/Grid")
    ->ArgsProduct({{1000}, {0, 21}, {0}, {16, 32}})
    ->ArgNames({"magnets", "level", "spread", "vector_bytes"})
    ->Unit(benchmark::kMicrosecond);
}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (int level : {0, 21})
        for (int n : {10, 50, 200, 300, 1000}) {
            const int steps = n >= 1000 ? 10 : 60;
            benchmark::RegisterBenchmark("PhysicsStep/Reference", BM_PhysicsStep<AttractionField::Method::Reference>)
                ->Args({n, level})->ArgNames({"magnets", "level"})->Iterations(steps)->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark("PhysicsStep/Grid", BM_PhysicsStep<AttractionField::Method::Grid>)
                ->Args({n, level})->ArgNames({"magnets", "level"})->Iterations(steps)->Unit(benchmark::kMicrosecond);
        }
    // The level table's other ranges (1.25, 1.5, 1.75), for the largest pile: the grid alone, since
    // both methods run the very same simulation.
    for (int level : {1, 3, 5})
        benchmark::RegisterBenchmark("PhysicsStep/Grid", BM_PhysicsStep<AttractionField::Method::Grid>)
            ->Args({1000, level})->ArgNames({"magnets", "level"})->Iterations(10)->Unit(benchmark::kMicrosecond);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return gBroken ? 1 : 0;
}
