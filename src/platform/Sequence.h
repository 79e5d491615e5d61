#pragma once
// Timed sequences as C++20 coroutines.
//
//   Sequence Foo::Run() { co_await WaitForSeconds(1.0f); ... co_await NextFrame(); ... }
//   StartCoroutine(Run());
//
// A sequence runs synchronously from StartCoroutine up to its first wait. It belongs to the object of
// the component that started it: once that object is destroyed or stops being active in the hierarchy,
// the sequence never resumes (its frame is freed at its next wake-up).
//
// Wake-up rule (the only place it is written): a wait of s seconds that began at game time t0 resumes on
// the first frame whose game time t satisfies t - t0 >= s (with a 1e-6 s tolerance for rounding), so at
// 60 fps a 2 s wait takes 120 frames and a 0.075 s wait 5 frames. NextFrame resumes on the next frame;
// EndOfFrame resumes after rendering of the current frame. Sequences due in the same frame resume in the
// order they started waiting.
#include <cstdint>
#include <exception>
#include <memory>

#include "platform/Coroutine.h"
#include "platform/Object.h"

namespace orb {

class GameObject;

class Sequence {
public:
    struct promise_type;
    using Handle = coro::coroutine_handle<promise_type>;

    struct promise_type {
        Ref<GameObject> owner;
        uint32_t ownerDeactivations = 0;
        Handle continuation;   // parent awaiting this one, if any
        bool done = false;
        Sequence get_return_object() { return Sequence(Handle::from_promise(*this)); }
        coro::suspend_always initial_suspend() noexcept { return {}; }
        struct Final {
            bool await_ready() noexcept { return false; }
            coro::coroutine_handle<> await_suspend(Handle h) noexcept;
            void await_resume() noexcept {}
        };
        Final final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };

    Sequence() = default;
    explicit Sequence(Handle h) : h_(h) {}
    Sequence(Sequence&& o) noexcept : h_(o.h_) { o.h_ = {}; }
    Sequence& operator=(Sequence&& o) noexcept;
    Sequence(const Sequence&) = delete;
    ~Sequence();

    // Awaiting a sequence runs it as a child: the parent resumes when the child finishes.
    bool await_ready() const noexcept { return !h_ || h_.done(); }
    coro::coroutine_handle<> await_suspend(coro::coroutine_handle<promise_type> parent);
    void await_resume() noexcept {}

    Handle release() { Handle h = h_; h_ = {}; return h; }

private:
    Handle h_;
};

struct WaitForSeconds {
    double seconds;
    explicit WaitForSeconds(double s) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h);
    void await_resume() noexcept {}
};

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h);
    void await_resume() noexcept {}
};

struct EndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h);
    void await_resume() noexcept {}
};

class Scheduler {
public:
    // Called by Component::StartCoroutine.
    static void Start(Sequence seq, GameObject* owner);
    // Called by the frame loop.
    static void ResumeDue();         // after Update: time waits and next-frame waits
    static void ResumeEndOfFrame();  // after rendering
    static int Running();            // sequences alive (waiting), for tests and invariants
    static void Clear();             // frees every sequence (shutdown, tests)
};

}  // namespace orb
