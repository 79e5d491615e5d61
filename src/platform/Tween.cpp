// Timing rule (the only place it is written):
//  - Tweens::Update(dt) runs once per frame, after sequences resume. A tween created before that call
//    in frame F (in Update, a physics step, a sequence, or between frames) first advances in frame F;
//    one created after it in frame F (in a completion step, LateFrame, rendering or at the end of the
//    frame) first advances in frame F+1.
//  - Every update adds dt, the frame's game time, to the tween's clock. The tween starts on the first
//    update at which its clock reaches its delay (clock >= delay - 1e-6): the start value is read then,
//    and the time past the delay already counts towards the first cycle.
//  - A cycle ends on the update at which its clock reaches the duration (clock >= duration - 1e-6), the
//    same tolerance as sequence waits; the time past the boundary carries into the next cycle, so long
//    loops do not drift. After the last cycle the exact end value is set, then the completion step runs.
//    A zero duration therefore completes on the next update.
//  - Tweens advance in creation order over a stable list: a tween created during an update (by a
//    completion step) first advances on the next update; one killed during an update stops at once.
//  - A tween whose target object is gone, or is queued for destruction (itself or an ancestor), is
//    dropped at its next update without its completion step. A null target binds a generic tween to
//    no object.
//
// Because a tween started in Update advances that same frame, a tween and a sequence wait of the same
// length started together finish in that order: the tween completes one frame before the wait resumes.
#include "platform/Tween.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/GameObject.h"
#include "platform/Transform.h"

namespace orb {

namespace {
constexpr double kPiD = 3.14159265358979323846;
constexpr double kBack = 1.70158;              // overshoot of the back easings
constexpr double kBackInOut = kBack * 1.525;
constexpr double kTolerance = 1e-6;           // seconds; matches sequence waits

double OutBounce(double t) {
    constexpr double n = 7.5625, d = 2.75;
    if (t < 1 / d) return n * t * t;
    if (t < 2 / d) { t -= 1.5 / d; return n * t * t + 0.75; }
    if (t < 2.5 / d) { t -= 2.25 / d; return n * t * t + 0.9375; }
    t -= 2.625 / d;
    return n * t * t + 0.984375;
}
}  // namespace

// Penner's curves; elastic with amplitude 1 and period 0.3 (0.45 in-out).
float Evaluate(Ease e, float tf) {
    if (!(tf > 0)) return 0;  // NaN reads as the start
    if (tf >= 1) return 1;
    const double t = tf;
    const double u = 1 - t;
    switch (e) {
        case Ease::Linear: return tf;
        case Ease::InSine: return static_cast<float>(1 - std::cos(t * kPiD / 2));
        case Ease::OutSine: return static_cast<float>(std::sin(t * kPiD / 2));
        case Ease::InOutSine: return static_cast<float>(-(std::cos(kPiD * t) - 1) / 2);
        case Ease::InQuad: return static_cast<float>(t * t);
        case Ease::OutQuad: return static_cast<float>(1 - u * u);
        case Ease::InOutQuad: return static_cast<float>(t < 0.5 ? 2 * t * t : 1 - 2 * u * u);
        case Ease::InCubic: return static_cast<float>(t * t * t);
        case Ease::OutCubic: return static_cast<float>(1 - u * u * u);
        case Ease::InOutCubic: return static_cast<float>(t < 0.5 ? 4 * t * t * t : 1 - 4 * u * u * u);
        case Ease::InQuart: return static_cast<float>(t * t * t * t);
        case Ease::OutQuart: return static_cast<float>(1 - u * u * u * u);
        case Ease::InOutQuart: return static_cast<float>(t < 0.5 ? 8 * t * t * t * t : 1 - 8 * u * u * u * u);
        case Ease::InQuint: return static_cast<float>(t * t * t * t * t);
        case Ease::OutQuint: return static_cast<float>(1 - u * u * u * u * u);
        case Ease::InOutQuint:
            return static_cast<float>(t < 0.5 ? 16 * t * t * t * t * t : 1 - 16 * u * u * u * u * u);
        case Ease::InExpo: return static_cast<float>(std::pow(2.0, 10 * t - 10));
        case Ease::OutExpo: return static_cast<float>(1 - std::pow(2.0, -10 * t));
        case Ease::InOutExpo:
            return static_cast<float>(t < 0.5 ? std::pow(2.0, 20 * t - 10) / 2 : (2 - std::pow(2.0, 10 - 20 * t)) / 2);
        case Ease::InCirc: return static_cast<float>(1 - std::sqrt(1 - t * t));
        case Ease::OutCirc: return static_cast<float>(std::sqrt(1 - u * u));
        case Ease::InOutCirc:
            return static_cast<float>(t < 0.5 ? (1 - std::sqrt(1 - 4 * t * t)) / 2 : (std::sqrt(1 - 4 * u * u) + 1) / 2);
        case Ease::InBack: return static_cast<float>(t * t * ((kBack + 1) * t - kBack));
        case Ease::OutBack: return static_cast<float>(1 - u * u * ((kBack + 1) * u - kBack));
        case Ease::InOutBack: {
            const double c = kBackInOut;
            if (t < 0.5) return static_cast<float>(2 * t * t * ((c + 1) * 2 * t - c));
            return static_cast<float>(1 - 2 * u * u * ((c + 1) * 2 * u - c));
        }
        case Ease::InElastic:
            return static_cast<float>(-std::pow(2.0, 10 * t - 10) * std::sin((10 * t - 10.75) * 2 * kPiD / 3));
        case Ease::OutElastic:
            return static_cast<float>(std::pow(2.0, -10 * t) * std::sin((10 * t - 0.75) * 2 * kPiD / 3) + 1);
        case Ease::InOutElastic: {
            const double s = std::sin((20 * t - 11.125) * 2 * kPiD / 4.5);
            if (t < 0.5) return static_cast<float>(-std::pow(2.0, 20 * t - 10) * s / 2);
            return static_cast<float>(std::pow(2.0, 10 - 20 * t) * s / 2 + 1);
        }
        case Ease::InBounce: return static_cast<float>(1 - OutBounce(u));
        case Ease::OutBounce: return static_cast<float>(OutBounce(t));
        case Ease::InOutBounce:
            return static_cast<float>(t < 0.5 ? (1 - OutBounce(1 - 2 * t)) / 2 : (1 + OutBounce(2 * t - 1)) / 2);
    }
    return tf;
}

namespace {

// Exact at both ends, so a finished cycle lands on its end value to the bit.
template <class T>
T Mix(T a, T b, float e) {
    return a * (1 - e) + b * e;
}

// The property a tween drives. p is the progress through the current cycle in the direction of travel
// (a Yoyo cycle going back runs p from 1 to 0), e the eased p.
class Track {
public:
    virtual ~Track() = default;
    virtual void Capture() = 0;  // reads the start value when the tween starts
    virtual void Apply(float p, float e) = 0;
    virtual void Shift() = 0;  // Incremental: the next cycle begins where this one ended
};

template <class T>
class LerpTrack : public Track {
public:
    LerpTrack(std::function<T()> get, std::function<void(T)> set, T to)
        : get_(std::move(get)), set_(std::move(set)), to_(to) {}
    void Capture() override {
        a_ = get_();
        b_ = to_;
        d_ = to_ - a_;
    }
    void Apply(float, float e) override { set_(Mix(a_, b_, e)); }
    void Shift() override {
        a_ = b_;
        b_ = b_ + d_;
    }

protected:
    std::function<T()> get_;
    std::function<void(T)> set_;
    T to_, a_{}, b_{}, d_{};
};

// Literal Euler angles: 0 -> 720 spins twice.
class EulerTrack : public LerpTrack<Vec3> {
public:
    using LerpTrack::LerpTrack;
    void Shift() override {
        LerpTrack::Shift();
        // Whole turns change nothing; dropping them keeps an endless spin's angles small and exact.
        auto rebase = [](float& a, float& b) {
            float turns = std::floor(a / 360.0f) * 360.0f;
            a -= turns;
            b -= turns;
        };
        rebase(a_.x, b_.x);
        rebase(a_.y, b_.y);
        rebase(a_.z, b_.z);
    }
};

// Shortest way between two orientations.
class QuatTrack : public Track {
public:
    QuatTrack(Ref<Transform> t, Quat to) : t_(t), to_(to) {}
    void Capture() override {
        a_ = t_->localRotation();
        b_ = to_;
        d_ = (b_ * a_.Inverse()).Normalized();
    }
    void Apply(float, float e) override {
        if (e == 0) t_->SetLocalRotation(a_);
        else if (e == 1) t_->SetLocalRotation(b_);
        else t_->SetLocalRotation(Quat::Slerp(a_, b_, e));
    }
    void Shift() override {
        a_ = b_;
        b_ = (d_ * b_).Normalized();
    }

private:
    Ref<Transform> t_;
    Quat to_, a_, b_, d_;
};

// Straight eased path from start to end plus, per hop, a parabola in plain time peaking at the jump power.
class JumpTrack : public LerpTrack<Vec3> {
public:
    JumpTrack(std::function<Vec3()> get, std::function<void(Vec3)> set, Vec3 to, float power, int jumps)
        : LerpTrack(std::move(get), std::move(set), to), power_(power), jumps_(std::max(1, jumps)) {}
    void Apply(float p, float e) override {
        Vec3 v = Mix(a_, b_, e);
        if (p > 0 && p < 1) {
            float h = p * static_cast<float>(jumps_);
            h -= std::floor(h);
            v.y += power_ * 4 * h * (1 - h);
        }
        set_(v);
    }

private:
    float power_;
    int jumps_;
};

struct Record {
    uint64_t id = 0;
    Ref<GameObject> target;
    bool bound = false;  // false: a generic tween with no object
    std::unique_ptr<Track> track;
    float duration = 0;
    float delay = 0;
    Ease ease = Ease::OutQuad;
    int loops = 1;  // -1: forever
    LoopType loopType = LoopType::Restart;
    std::function<void()> onComplete;
    double clock = 0;  // seconds into the delay, then into the current cycle
    int cycle = 0;     // cycles finished
    bool advanced = false;
    bool started = false;
    bool dead = false;
};

struct State {
    std::vector<std::unique_ptr<Record>> list;  // creation order
    uint64_t nextId = 1;                        // never reused, so a stale handle stays dead
    int updating = 0;
};

State& S() {
    static State s;
    return s;
}

bool TargetGone(const Record& r) {
    if (!r.bound) return false;
    GameObject* g = r.target.get();
    if (!g) return true;
    for (Transform* t = g->transform(); t; t = t->parent())
        if (t->gameObject()->destroying()) return true;
    return false;
}

bool Live(const Record& r) { return !r.dead && !TargetGone(r); }

Record* Find(uint64_t id) {
    if (id == 0) return nullptr;
    auto& l = S().list;
    for (auto it = l.rbegin(); it != l.rend(); ++it)
        if ((*it)->id == id) return it->get();
    return nullptr;
}

Record* FindLive(uint64_t id) {
    Record* r = Find(id);
    return r && Live(*r) ? r : nullptr;
}

// Records are only erased outside an update, so the update's indices stay valid.
void Sweep() {
    auto& s = S();
    if (s.updating) return;
    s.list.erase(std::remove_if(s.list.begin(), s.list.end(), [](const auto& r) { return r->dead; }), s.list.end());
}

bool Backwards(const Record& r) { return r.loopType == LoopType::Yoyo && r.cycle % 2 == 1; }

void Start(Record& r) {
    r.started = true;
    r.track->Capture();
    // An instant cycle repeated forever would never let the update return.
    if (r.duration <= kTolerance && r.loops < 0) r.loops = 1;
}

// Sets the end value of the last cycle (or, for an endless tween, of the current one) and ends the
// tween; returns its completion step for the caller to run once its own bookkeeping is done.
std::function<void()> Finish(Record& r) {
    if (r.loops > 0) {
        while (r.cycle < r.loops - 1) {
            if (r.loopType == LoopType::Incremental) r.track->Shift();
            ++r.cycle;
        }
    }
    float p = Backwards(r) ? 0.0f : 1.0f;
    r.track->Apply(p, p);
    r.dead = true;
    return std::move(r.onComplete);
}

// Returns the completion step if this update finished the tween.
std::function<void()> Advance(Record& r, float dt) {
    r.advanced = true;
    r.clock += dt;
    if (!r.started) {
        if (r.clock < r.delay - kTolerance) return {};
        r.clock -= r.delay;
        Start(r);
    }
    while (r.clock >= r.duration - kTolerance) {
        if (r.loops >= 0 && r.cycle + 1 >= r.loops) return Finish(r);
        r.clock -= r.duration;
        ++r.cycle;
        if (r.loopType == LoopType::Incremental) r.track->Shift();
    }
    float t = Clamp01(static_cast<float>(r.clock / r.duration));
    float p = Backwards(r) ? 1 - t : t;
    r.track->Apply(p, Evaluate(r.ease, p));
    return {};
}

Tween Add(GameObject* target, std::unique_ptr<Track> track, float duration) {
    auto& s = S();
    auto r = std::make_unique<Record>();
    r->id = s.nextId++;
    r->target = target;
    r->bound = target != nullptr;
    r->track = std::move(track);
    r->duration = duration > 0 ? duration : 0;  // also turns NaN into an instant tween
    Tween h(r->id);
    s.list.push_back(std::move(r));
    return h;
}

std::function<Vec3()> LocalPositionOf(Ref<Transform> t) {
    return [t] { return t->localPosition(); };
}
std::function<void(Vec3)> SetLocalPositionOf(Ref<Transform> t) {
    return [t](Vec3 v) { t->SetLocalPosition(v); };
}

Tween LocalAxis(Transform* t, int axis, float to, float duration) {
    assert(t && "tween on a null transform");
    if (!t) return {};
    Ref<Transform> rt = t;
    auto get = [rt, axis] {
        Vec3 p = rt->localPosition();
        return axis == 0 ? p.x : (axis == 1 ? p.y : p.z);
    };
    auto set = [rt, axis](float v) {
        Vec3 p = rt->localPosition();
        (axis == 0 ? p.x : (axis == 1 ? p.y : p.z)) = v;
        rt->SetLocalPosition(p);
    };
    return Add(t->gameObject(), std::make_unique<LerpTrack<float>>(get, set, to), duration);
}

}  // namespace

Tween& Tween::SetEase(Ease e) {
    if (Record* r = FindLive(id_)) r->ease = e;
    return *this;
}

Tween& Tween::SetDelay(float seconds) {
    // Only before the first update: once the clock runs, the delay is spent or under way.
    if (Record* r = FindLive(id_))
        if (!r->advanced) r->delay = seconds > 0 ? seconds : 0;
    return *this;
}

Tween& Tween::SetLoops(int loops, LoopType type) {
    if (Record* r = FindLive(id_)) {
        r->loops = loops < 0 ? -1 : std::max(1, loops);
        if (r->started && r->loops < 0 && r->duration <= kTolerance) r->loops = 1;
        r->loopType = type;
    }
    return *this;
}

Tween& Tween::OnComplete(std::function<void()> fn) {
    if (Record* r = FindLive(id_)) r->onComplete = std::move(fn);
    return *this;
}

void Tween::Kill(bool complete) {
    Record* r = Find(id_);
    if (!r || r->dead) return;
    std::function<void()> fn;
    if (complete && !TargetGone(*r)) {
        if (!r->started) Start(*r);
        fn = Finish(*r);
    }
    r->dead = true;
    Sweep();
    if (fn) fn();
}

bool Tween::IsActive() const { return FindLive(id_) != nullptr; }

namespace Tweens {

Tween Move(Transform* t, Vec3 to, float duration) {
    assert(t && "tween on a null transform");
    if (!t) return {};
    Ref<Transform> rt = t;
    auto get = [rt] { return rt->position(); };
    auto set = [rt](Vec3 v) { rt->SetPosition(v); };
    return Add(t->gameObject(), std::make_unique<LerpTrack<Vec3>>(get, set, to), duration);
}

Tween LocalMove(Transform* t, Vec3 to, float duration) {
    assert(t && "tween on a null transform");
    if (!t) return {};
    return Add(t->gameObject(), std::make_unique<LerpTrack<Vec3>>(LocalPositionOf(t), SetLocalPositionOf(t), to),
               duration);
}

Tween LocalMoveX(Transform* t, float to, float duration) { return LocalAxis(t, 0, to, duration); }
Tween LocalMoveY(Transform* t, float to, float duration) { return LocalAxis(t, 1, to, duration); }
Tween LocalMoveZ(Transform* t, float to, float duration) { return LocalAxis(t, 2, to, duration); }

Tween LocalJump(Transform* t, Vec3 to, float jumpPower, int numJumps, float duration) {
    assert(t && "tween on a null transform");
    if (!t) return {};
    return Add(t->gameObject(),
               std::make_unique<JumpTrack>(LocalPositionOf(t), SetLocalPositionOf(t), to, jumpPower, numJumps),
               duration);
}

Tween LocalRotate(Transform* t, Vec3 toEuler, float duration, RotateMode mode) {
    assert(t && "tween on a null transform");
    if (!t) return {};
    Ref<Transform> rt = t;
    if (mode == RotateMode::Fast) return Add(t->gameObject(), std::make_unique<QuatTrack>(rt, Quat::Euler(toEuler)), duration);
    auto get = [rt] { return rt->localEulerAngles(); };
    auto set = [rt](Vec3 e) { rt->SetLocalEulerAngles(e); };
    return Add(t->gameObject(), std::make_unique<EulerTrack>(get, set, toEuler), duration);
}

Tween Scale(Transform* t, Vec3 to, float duration) {
    assert(t && "tween on a null transform");
    if (!t) return {};
    Ref<Transform> rt = t;
    auto get = [rt] { return rt->localScale(); };
    auto set = [rt](Vec3 s) { rt->SetLocalScale(s); };
    return Add(t->gameObject(), std::make_unique<LerpTrack<Vec3>>(get, set, to), duration);
}

Tween Scale(Transform* t, float to, float duration) { return Scale(t, Vec3{to, to, to}, duration); }

Tween Float(GameObject* target, std::function<float()> get, std::function<void(float)> set, float to, float duration) {
    return Add(target, std::make_unique<LerpTrack<float>>(std::move(get), std::move(set), to), duration);
}

Tween To2(GameObject* target, std::function<Vec2()> get, std::function<void(Vec2)> set, Vec2 to, float duration) {
    return Add(target, std::make_unique<LerpTrack<Vec2>>(std::move(get), std::move(set), to), duration);
}

Tween To3(GameObject* target, std::function<Vec3()> get, std::function<void(Vec3)> set, Vec3 to, float duration) {
    return Add(target, std::make_unique<LerpTrack<Vec3>>(std::move(get), std::move(set), to), duration);
}

int Kill(GameObject* target, bool complete) {
    if (!target) return 0;
    // Ids first: a completion step run by one kill may start or kill other tweens.
    std::vector<uint64_t> ids;
    for (const auto& r : S().list)
        if (!r->dead && r->target.get() == target) ids.push_back(r->id);
    int killed = 0;
    for (uint64_t id : ids) {
        Tween h(id);
        if (!h.IsActive()) continue;
        h.Kill(complete);
        ++killed;
    }
    return killed;
}

void Update(float dt) {
    auto& s = S();
    assert(!s.updating && "Tweens::Update re-entered");
    ++s.updating;
    const size_t n = s.list.size();  // tweens created from here on wait for the next update
    for (size_t k = 0; k < n; ++k) {
        Record* r = s.list[k].get();
        if (r->dead) continue;
        if (TargetGone(*r)) {
            r->dead = true;
            continue;
        }
        if (auto fn = Advance(*r, dt)) fn();
    }
    --s.updating;
    Sweep();
}

int Running() {
    int n = 0;
    for (const auto& r : S().list)
        if (Live(*r)) ++n;
    return n;
}

void Clear() {
    auto& s = S();
    for (auto& r : s.list) r->dead = true;
    Sweep();
}

}  // namespace Tweens

}  // namespace orb
