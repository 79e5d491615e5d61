#include "platform/Sequence.h"

#include <deque>
#include <vector>

#include "platform/Engine.h"
#include "platform/GameObject.h"

namespace orb {
namespace {

enum class WaitKind { Seconds, Frame, EndOfFrame };

struct Waiting {
    Sequence::Handle h;
    WaitKind kind;
    double start = 0;
    double seconds = 0;
    int64_t frame = 0;  // frame the wait began on
};

// Roots are sequences started with StartCoroutine; children are owned by the parent's frame
// (the awaiting Sequence object lives in it), so only roots are destroyed here.
std::vector<Waiting>& Waits() {
    static std::vector<Waiting> w;
    return w;
}
std::vector<Sequence::Handle>& Roots() {
    static std::vector<Sequence::Handle> r;
    return r;
}

// The outermost sequence of a chain of awaiting parents.
Sequence::Handle RootOf(Sequence::Handle h);

bool OwnerAlive(Sequence::Handle h) {
    auto& p = h.promise();
    GameObject* g = p.owner.get();
    return g && !g->destroying() && g->activeInHierarchy() && g->deactivations() == p.ownerDeactivations;
}


void DestroyRoot(Sequence::Handle root) {
    auto& roots = Roots();
    for (size_t k = 0; k < roots.size(); ++k)
        if (roots[k] == root) {
            roots.erase(roots.begin() + static_cast<long>(k));
            root.destroy();
            return;
        }
}

void FinishIfDone(Sequence::Handle root) {
    if (root && root.done()) DestroyRoot(root);
}

}  // namespace

Sequence& Sequence::operator=(Sequence&& o) noexcept {
    if (this != &o) {
        if (h_) h_.destroy();
        h_ = o.h_;
        o.h_ = {};
    }
    return *this;
}

Sequence::~Sequence() {
    if (h_) h_.destroy();
}

coro::coroutine_handle<> Sequence::promise_type::Final::await_suspend(Handle h) noexcept {
    auto& p = h.promise();
    p.done = true;
    if (p.continuation) return p.continuation;
    return coro::noop_coroutine();
}

coro::coroutine_handle<> Sequence::await_suspend(coro::coroutine_handle<promise_type> parent) {
    auto& cp = h_.promise();
    cp.owner = parent.promise().owner;
    cp.ownerDeactivations = parent.promise().ownerDeactivations;
    cp.continuation = parent;
    return h_;  // run the child now; it resumes the parent when it finishes
}

// Each promise remembers its root through the continuation chain: walk up.
namespace {
Sequence::Handle RootOf(Sequence::Handle h) {
    while (h.promise().continuation) h = Sequence::Handle::from_address(h.promise().continuation.address());
    return h;
}
void Park(Sequence::Handle h, WaitKind k, double seconds) {
    Waits().push_back({h, k, Time::time, seconds, Time::frameCount});
}
}  // namespace

void WaitForSeconds::await_suspend(Sequence::Handle h) { Park(h, WaitKind::Seconds, seconds); }
void NextFrame::await_suspend(Sequence::Handle h) { Park(h, WaitKind::Frame, 0); }
void EndOfFrame::await_suspend(Sequence::Handle h) { Park(h, WaitKind::EndOfFrame, 0); }

void Scheduler::Start(Sequence seq, GameObject* owner) {
    Sequence::Handle h = seq.release();
    if (!h) return;
    h.promise().owner = owner;
    h.promise().ownerDeactivations = owner ? owner->deactivations() : 0;
    Roots().push_back(h);
    h.resume();
    FinishIfDone(h);
}

static void ResumeWhere(bool endOfFrame) {
    // Only waits parked before this pass are considered; new waits wait for a later pass.
    std::vector<Waiting> due;
    {
        auto& w = Waits();
        std::vector<Waiting> keep;
        for (auto& x : w) {
            bool ready;
            if (endOfFrame) ready = x.kind == WaitKind::EndOfFrame;
            else if (x.kind == WaitKind::Frame) ready = Time::frameCount > x.frame;
            else if (x.kind == WaitKind::Seconds) ready = Time::time - x.start >= x.seconds - 1e-6 && Time::frameCount > x.frame;
            else ready = false;
            (ready ? due : keep).push_back(x);
        }
        w = std::move(keep);
    }
    for (auto& x : due) {
        Sequence::Handle root = RootOf(x.h);
        if (!OwnerAlive(x.h)) {
            DestroyRoot(root);
            continue;
        }
        x.h.resume();
        FinishIfDone(root);
    }
}

void Scheduler::ResumeDue() { ResumeWhere(false); }
void Scheduler::ResumeEndOfFrame() { ResumeWhere(true); }

int Scheduler::Running() {
    // Sequences whose owner is gone still count until their next wake-up frees them; drop them now.
    auto& w = Waits();
    std::vector<Waiting> keep;
    for (auto& x : w) {
        if (OwnerAlive(x.h)) keep.push_back(x);
        else DestroyRoot(RootOf(x.h));
    }
    w = std::move(keep);
    return static_cast<int>(Roots().size());
}

void Scheduler::Clear() {
    Waits().clear();
    for (auto h : Roots()) h.destroy();
    Roots().clear();
}

}  // namespace orb
