/*
 * Keeps the phase-sorted list of systems, runs each frame over it and holds the requests to quit.
 * systems_ and phases_ are parallel, so an insertion or removal must touch both at the same index.
 * Frame advances Time and drives the World, Scheduler, Tweens and the systems' hooks, but does not
 * itself check for a quit request.
 */
#include "platform/Engine.h"

#include <algorithm>
#include <csignal>

#include "platform/Sequence.h"
#include "platform/Tween.h"
#include "platform/World.h"

namespace orb {

namespace {
// Written from a signal handler, where a volatile sig_atomic_t may be assigned; kept apart from
// g_quit so that ClearQuit can leave it.
volatile std::sig_atomic_t g_quitSignal = 0;
bool g_quit = false;
}  // namespace

void Application::Quit() { g_quit = true; }
void Application::QuitFromSignal(int signal) { g_quitSignal = signal > 0 ? signal : SIGTERM; }
bool Application::quitRequested() { return g_quit || g_quitSignal != 0; }
int Application::quitSignal() { return static_cast<int>(g_quitSignal); }
void Application::ClearQuit() { g_quit = false; }

Engine& Engine::Get() {
    static Engine e;
    return e;
}

void Engine::AddSystem(EngineSystem* s, Phase phase) {
    if (std::find(systems_.begin(), systems_.end(), s) != systems_.end()) return;
    // After every system of this phase or an earlier one.
    const auto at = std::upper_bound(phases_.begin(), phases_.end(), phase);
    // Taken before the insertion, which invalidates the iterator.
    const auto k = at - phases_.begin();
    phases_.insert(at, phase);
    systems_.insert(systems_.begin() + k, s);
}

std::optional<Phase> Engine::phaseOf(const EngineSystem* s) const {
    auto it = std::find(systems_.begin(), systems_.end(), s);
    if (it == systems_.end()) return std::nullopt;
    return phases_[it - systems_.begin()];
}

void Engine::RemoveSystem(EngineSystem* s) {
    auto it = std::find(systems_.begin(), systems_.end(), s);
    if (it == systems_.end()) return;
    phases_.erase(phases_.begin() + (it - systems_.begin()));
    systems_.erase(it);
}

// Registered systems and the fixed step's length stay as they are.
void Engine::Reset() {
    Time::time = 0;
    Time::deltaTime = 0;
    Time::unscaledDeltaTime = 0;
    Time::realTime = 0;
    Time::frameCount = 0;
    accumulator_ = 0;
    paused_ = false;
}

void Engine::Frame(double frameSeconds) {
    World& w = World::Get();
    ++Time::frameCount;
    Time::unscaledDeltaTime = static_cast<float>(frameSeconds);
    Time::realTime += frameSeconds;
    // A copy, so a hook that adds or removes a system does not upset the loops. A system removed
    // during the frame is still called, so it must stay alive until the frame ends.
    auto systems = systems_;
    for (EngineSystem* s : systems) s->BeginFrame();
    if (!paused_) {
        Time::deltaTime = static_cast<float>(frameSeconds);
        Time::time += frameSeconds;
        accumulator_ += frameSeconds;
        // Tolerance keeps 0.02 s steps from slipping a frame to rounding.
        const double step = Time::fixedDeltaTime;
        int guard = 0;
        // A 0.05 s frame on an empty accumulator runs two 0.02 s steps and carries 0.01 s over. At
        // most 50 steps run in a frame; the time left stays for later ones.
        while (accumulator_ + 1e-9 >= step && guard++ < 50) {
            accumulator_ -= step;
            Time::inFixedStep = true;
            w.RunPendingStarts();
            w.RunFixedUpdate();
            for (EngineSystem* s : systems) s->FixedStep(static_cast<float>(step));
            Time::inFixedStep = false;
        }
        w.RunPendingStarts();
        w.RunUpdate();
        Scheduler::ResumeDue();
        Tweens::Update(static_cast<float>(frameSeconds));
    } else {
        Time::deltaTime = 0;
    }
    for (EngineSystem* s : systems) s->LateFrame(static_cast<float>(frameSeconds));
    for (EngineSystem* s : systems) s->Render();
    Scheduler::ResumeEndOfFrame();
    w.EndOfFrame();
    for (EngineSystem* s : systems) s->EndFrame();
}

}  // namespace orb
