/*
 * Plays small pose animations from scene data. Awake or SetTrigger picks a state and hands it to
 * Enter, which resolves the target paths to Transforms and stores start and end poses as channels.
 * In the late phase the runner calls Advance on animators still blending; Advance moves the blend
 * clock and has Apply write the poses. Clock and channels hold one state's blend at a time, so
 * entering a state replaces the one under way.
 */
#include "platform/fx/Animator.h"

#include <cstdio>

#include "platform/Engine.h"
#include "platform/EventLog.h"
#include "platform/GameObject.h"
#include "platform/World.h"

namespace orb {

ORB_IMPLEMENT_COMPONENT(Animator, Component)
void Animator::Reflect(TypeBuilder<Animator>& t) {
    t.Field("states", &Animator::states).Field("defaultState", &Animator::defaultState).Method("SetTrigger", &Animator::SetTrigger);
}

void Codec<AnimatorTarget>::Read(const Json& j, AnimatorTarget& v, ReadCtx& c) {
    if (!j.is_object()) {
        c.Error("expected animator target {path, position, rotation, scale}, got " + JsonTypeName(j));
        return;
    }
    // Starting from a blank target leaves absent keys unset, so nothing survives from an earlier
    // read.
    v = AnimatorTarget{};
    for (auto it = j.begin(); it != j.end(); ++it) {
        ReadCtx::Scope s(c, it.key());
        const std::string& k = it.key();
        if (k == "path") {
            Codec<std::string>::Read(it.value(), v.path, c);
        } else if (k == "position" || k == "rotation" || k == "scale") {
            Vec3 x;
            // A bare number means uniform scale: 2 becomes (2, 2, 2).
            if (k == "scale" && it.value().is_number()) x = Vec3{1, 1, 1} * it.value().get<float>();
            else Codec<Vec3>::Read(it.value(), x, c);
            (k == "position" ? v.position : k == "rotation" ? v.rotation : v.scale) = x;
        } else {
            c.Error("unknown key (a target has path, position, rotation, scale)");
        }
    }
}

Json Codec<AnimatorTarget>::Write(const AnimatorTarget& v, WriteCtx& c) {
    Json o = Json::object();
    o["path"] = v.path;
    if (v.position) o["position"] = Codec<Vec3>::Write(*v.position, c);
    if (v.rotation) o["rotation"] = Codec<Vec3>::Write(*v.rotation, c);
    if (v.scale) o["scale"] = Codec<Vec3>::Write(*v.scale, c);
    return o;
}

namespace {

class AnimationRunner : public EngineSystem {
public:
    void LateFrame(float) override {
        float dt = Time::deltaTime;
        // Written as a negated test so that NaN is turned away along with zero.
        if (!(dt > 0)) return;
        for (Animator* a : World::Get().FindObjectsOfType<Animator>())
            if (a->isBlending()) a->Advance(dt);
    }
};

}  // namespace

void Animator::Install() {
    static AnimationRunner runner;
    Engine::Get().AddSystem(&runner, Phase::Late);
}

void Animator::Awake() {
    if (defaultState.empty()) return;
    for (const AnimatorState& s : states)
        if (s.name == defaultState) {
            Enter(s, true);
            return;
        }
    std::fprintf(stderr, "%s: Animator has no state \"%s\"\n", gameObject()->Path().c_str(), defaultState.c_str());
}

void Animator::SetTrigger(const std::string& name) {
    EventLog::Record("animator", {{"object", gameObject()->Path()}, {"trigger", name}});
    const AnimatorState* found = nullptr;
    // The first match in list order wins. A state with its own trigger does not answer to its name
    // here: one named "Pick" with trigger "Grab" needs SetTrigger("Grab").
    for (const AnimatorState& s : states)
        if ((s.trigger.empty() ? s.name : s.trigger) == name) {
            found = &s;
            break;
        }
    if (!found) return;  // as on the phone: a trigger no state listens to changes nothing
    Enter(*found, false);
}

void Animator::Enter(const AnimatorState& s, bool instant) {
    current_ = s.name;
    // Dropping the old channels in mid-blend leaves parts the new state does not target where they
    // stand, short of the old end pose.
    channels_.clear();
    for (const AnimatorTarget& t : s.targets) {
        Transform* tr = t.path.empty() ? transform() : transform()->Find(t.path);
        if (!tr) {
            std::fprintf(stderr, "%s: Animator state \"%s\": no child \"%s\"\n", gameObject()->Path().c_str(), s.name.c_str(),
                         t.path.c_str());
            continue;
        }
        Channel ch;
        ch.ref = tr;
        ch.fromPos = ch.toPos = tr->localPosition();
        ch.fromRot = ch.toRot = tr->localRotation();
        ch.fromScale = ch.toScale = tr->localScale();
        if (t.position) { ch.pos = true; ch.toPos = *t.position; }
        if (t.rotation) { ch.rot = true; ch.toRot = Quat::Euler(*t.rotation); }
        if (t.scale) { ch.scale = true; ch.toScale = *t.scale; }
        channels_.push_back(ch);
    }
    blendTime_ = instant ? 0 : std::max(0.0f, s.blendTime);
    blendT_ = 0;
    // With no blend time isBlending() is false at once and the runner skips this animator, so the
    // end pose must be written here.
    if (blendTime_ <= 0) Apply(1);
}

void Animator::Advance(float dt) {
    // Capped at the blend time, so the last step applies exactly 1 and isBlending() then turns
    // false: with a 0.2 s blend, 0.19 plus a 0.03 step gives 0.2.
    blendT_ = std::min(blendTime_, blendT_ + dt);
    Apply(blendTime_ > 0 ? blendT_ / blendTime_ : 1);
}

void Animator::Apply(float k) {
    // A k of 0.25 gives 0.0625 * 2.5 = 0.156, and 0.5 stays 0.5.
    float s = k * k * (3 - 2 * k);  // eases in and out, like a mainstream cross-fade
    for (Channel& ch : channels_) {
        Transform* t = ch.ref.get();
        if (!t) continue;
        if (ch.pos) t->SetLocalPosition(Vec3::Lerp(ch.fromPos, ch.toPos, s));
        if (ch.rot) t->SetLocalRotation(Quat::Slerp(ch.fromRot, ch.toRot, s));
        if (ch.scale) t->SetLocalScale(Vec3::Lerp(ch.fromScale, ch.toScale, s));
    }
}

}  // namespace orb
