#pragma once
// The frame loop. One frame, in this order (documented once, here; engine_frame_test holds it):
//   1. systems' BeginFrame, in phase order: Input (the pointer and keys queued since the last frame
//      become this frame's), UI (what the pointer is over), Record (a session recorder writes them)
//   2. unless paused: game time advances by the frame duration; the physics accumulator gains it
//   3. while the accumulator holds a whole fixed step: pending Starts, FixedUpdate, then systems'
//      FixedStep in phase order: PrePhysics (work on the bodies' state before they move), Physics
//      (the physics step, then collision callbacks)
//   4. pending Starts, then Update on every active and enabled component (creation order)
//   5. timed sequences whose waits are due resume (Scheduler::ResumeDue)
//   6. tweens advance (Tweens::Update)
//   7. systems' LateFrame, in phase order: UI layout, then the Late phase (audio bookkeeping,
//      animators, particles, advert callbacks)
//   8. systems' Render (the Render phase)
//   9. sequences waiting for the end of the frame resume
//  10. World::EndOfFrame: queued destructions, then a requested scene reload
//  11. systems' EndFrame (the leaderboard's writes)
// While paused (a full-screen advert covers the screen) steps 2-6 are skipped: no clock, wait or
// tween advances; input, LateFrame and rendering go on so the advert can close. In the background
// (Background.h) the platform's loop calls no Frame at all, and leaves the pause as it was.
//
// Systems are added once, when a run boots (InstallEngineSystems, the game's registration, a
// renderer or recorder as it starts), each in its phase; within a phase they run in the order added.
#include <cstdint>
#include <optional>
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

// Where a system's hooks run within each step of the frame, in this order.
enum class Phase {
    Input,       // BeginFrame: queued pointer events and keys become this frame's state
    UI,          // BeginFrame: what the pointer is over; LateFrame: layout
    Record,      // BeginFrame: sees the frame's input as the game will
    PrePhysics,  // FixedStep: before the bodies move
    Physics,     // FixedStep: the physics step and its collision callbacks
    Late,        // LateFrame and EndFrame: audio, animators, particles, adverts, services
    Render,      // Render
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
    // Not owned; a system already added stays where it is.
    void AddSystem(EngineSystem* s, Phase phase);
    void RemoveSystem(EngineSystem* s);
    // In the order the hooks call them: by phase, then the order added.
    const std::vector<EngineSystem*>& systems() const { return systems_; }
    // The phase `s` was added in; nullopt when it is not in the frame.
    std::optional<Phase> phaseOf(const EngineSystem* s) const;
    void Frame(double frameSeconds);
    void SetPaused(bool p) { paused_ = p; }
    bool paused() const { return paused_; }
    // Resets time, accumulator and frame count (new run, tests).
    void Reset();

private:
    std::vector<EngineSystem*> systems_;
    std::vector<Phase> phases_;  // systems_[k]'s phase
    double accumulator_ = 0;
    bool paused_ = false;
};

}  // namespace orb
