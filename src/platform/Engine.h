#pragma once
// The frame loop. One frame, in this order (documented once, here):
//   1. systems' BeginFrame (input is polled: pointer state for this frame)
//   2. unless paused: game time advances by the frame duration; the physics accumulator gains it
//   3. while the accumulator holds a whole fixed step: pending Starts, FixedUpdate, systems' FixedStep
//      (the physics step, then collision callbacks)
//   4. pending Starts, then Update on every active and enabled component (creation order)
//   5. timed sequences whose waits are due resume (Scheduler::ResumeDue)
//   6. tweens advance (Tweens::Update)
//   7. systems' LateFrame (UI layout, particles, audio bookkeeping, service callbacks)
//   8. systems' Render
//   9. sequences waiting for the end of the frame resume
//  10. World::EndOfFrame: queued destructions, then a requested scene reload
//  11. systems' EndFrame
// While paused (a full-screen advert covers the screen) steps 2-6 are skipped: no clock, wait or
// tween advances; input, LateFrame and rendering go on so the advert can close.
#include <cstdint>
#include <vector>

namespace orb {

struct Time {
    static inline double time = 0;            // game seconds since start
    static inline float deltaTime = 0;        // this frame's game time
    static inline float unscaledDeltaTime = 0;
    static inline double realTime = 0;        // seconds of frames run, paused or not
    static inline float fixedDeltaTime = 0.02f;
    static inline int64_t frameCount = 0;
    static inline bool inFixedStep = false;
};

struct Application {
    static inline int targetFrameRate = -1;  // asked for by the game; the platform decides

    // The game's own quit (a confirmed "Quit"): the run ends cleanly after this frame.
    static void Quit();
    // A termination signal's quit: the same clean end. Async-signal-safe.
    static void QuitFromSignal(int signal);
    static bool quitRequested();
    static int quitSignal();  // the signal that asked, 0 for the game's own quit or none
    // Forgets the game's own quit (a new run); a signal's stays, so a run booting when it came ends too.
    static void ClearQuit();
};

class EngineSystem {
public:
    virtual ~EngineSystem() = default;
    virtual void BeginFrame() {}
    virtual void FixedStep(float /*dt*/) {}
    virtual void LateFrame(float /*unscaledDt*/) {}
    virtual void Render() {}
    virtual void EndFrame() {}
    // Before a scene's objects are destroyed for a reload, and after the new ones are built.
    virtual void SceneUnloading() {}
    virtual void SceneLoaded() {}
};

class Engine {
public:
    static Engine& Get();
    void AddSystem(EngineSystem* s);  // not owned; called in the order added
    void RemoveSystem(EngineSystem* s);
    const std::vector<EngineSystem*>& systems() const { return systems_; }
    void Frame(double frameSeconds);
    void SetPaused(bool p) { paused_ = p; }
    bool paused() const { return paused_; }
    // Resets time, accumulator and frame count (new run, tests).
    void Reset();

private:
    std::vector<EngineSystem*> systems_;
    double accumulator_ = 0;
    bool paused_ = false;
};

}  // namespace orb
