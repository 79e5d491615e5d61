// One physics step (sync, forces, Bullet step, write-back, collision starts) with N magnet-sized
// discs resting on a box board. "Asleep": left alone, Bullet lets settled bodies sleep. "Pulled":
// every body gets a small force each step, as the magnets' attraction does, so none sleeps.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/World.h"
#include "platform/physics/Colliders.h"
#include "platform/physics/Physics.h"
#include "platform/physics/RigidBody.h"

namespace {

using namespace orb;

void BuildBoard(int n) {
    World::Get().Clear();
    Engine::Get().Reset();
    Time::fixedDeltaTime = 0.02f;
    const int side = static_cast<int>(std::ceil(std::sqrt(float(n))));
    const float spacing = 0.7f;
    GameObject* board = World::Get().CreateObject("Board");
    board->transform()->SetPosition({0, -0.25f, 0});
    board->AddComponent<BoxCollider>()->size = {side * spacing + 2, 0.5f, side * spacing + 2};
    for (int k = 0; k < n; ++k) {
        GameObject* g = World::Get().CreateObject("m" + std::to_string(k));
        g->transform()->SetPosition({(k % side - side / 2) * spacing, 0.11f, (k / side - side / 2) * spacing});
        auto* c = g->AddComponent<CylinderCollider>();
        c->radius = 0.25f;
        c->height = 0.2f;
        g->AddComponent<RigidBody>();
    }
    for (int s = 0; s < 150; ++s) Engine::Get().Frame(Time::fixedDeltaTime);  // settled
}

void Pull() {
    for (RigidBody* rb : Physics::AllRigidBodies()) rb->AddForce({0.01f, 0, 0});
}

void BM_PhysicsStepAsleep(benchmark::State& state) {
    BuildBoard(static_cast<int>(state.range(0)));
    for (auto _ : state) Engine::Get().Frame(Time::fixedDeltaTime);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    World::Get().Clear();
}

void BM_PhysicsStepPulled(benchmark::State& state) {
    BuildBoard(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Pull();
        Engine::Get().Frame(Time::fixedDeltaTime);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    World::Get().Clear();
}

BENCHMARK(BM_PhysicsStepAsleep)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PhysicsStepPulled)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
