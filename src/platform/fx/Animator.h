#pragma once
// A small state animator: named poses blended in over a time. States are scene data:
//   "Animator": { "defaultState": "Still", "states": [
//       { "name": "Pick", "trigger": "Pick", "blendTime": 0.15,
//         "targets": [ { "path": "Fingers", "rotation": [40, 0, 0] }, { "path": "", "scale": [1, 0.9, 1] } ] } ] }
// A target names a child path relative to the animator's object ("" is the object itself) and any of
// position, rotation (Euler degrees) and scale, all local; channels left out are not animated.
// SetTrigger(name) enters the state whose trigger (or, when it has none, whose name) is `name`,
// blending each target from where it is now, smoothly, over the state's blend time in game time.
// Every SetTrigger is recorded as an `animator` event {object, trigger}, known or not.
#include <optional>
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/GameObject.h"  // GetComponent<T> of components is defined there
#include "platform/Math.h"
#include "platform/Reflect.h"

namespace orb {

struct AnimatorTarget {
    std::string path;
    std::optional<Vec3> position;
    std::optional<Vec3> rotation;  // Euler degrees
    std::optional<Vec3> scale;
};
template <>
struct Codec<AnimatorTarget> {
    static void Read(const Json& j, AnimatorTarget& v, ReadCtx& c);
    static Json Write(const AnimatorTarget& v, WriteCtx& c);
    static const char* Name() { return "animator target"; }
};

struct AnimatorState {
    std::string name;
    std::string trigger;  // empty: the state's name is its trigger
    float blendTime = 0.2f;
    std::vector<AnimatorTarget> targets;
    static void Reflect(RecordBuilder<AnimatorState>& b) {
        b.Field("name", &AnimatorState::name)
            .Field("trigger", &AnimatorState::trigger)
            .Field("blendTime", &AnimatorState::blendTime)
            .Field("targets", &AnimatorState::targets);
    }
};

class Animator : public Component {
    ORB_COMPONENT(Animator)
public:
    std::vector<AnimatorState> states;
    std::string defaultState;  // posed at once when first shown; empty = stay as the scene placed it

    void SetTrigger(const std::string& name);
    const std::string& currentState() const { return current_; }
    bool isBlending() const { return blendT_ < blendTime_; }

    void Awake() override;
    // Adds the system that advances every animator (Phase::Late); the boot does it.
    static void Install();
    // Advances the blend by dt game seconds (the animation system calls it each frame).
    void Advance(float dt);

private:
    struct Channel {
        Ref<Transform> ref;
        Vec3 fromPos, toPos, fromScale, toScale;
        Quat fromRot, toRot;
        bool pos = false, rot = false, scale = false;
    };
    void Enter(const AnimatorState& s, bool instant);
    void Apply(float k);
    std::vector<Channel> channels_;
    std::string current_;
    float blendT_ = 0, blendTime_ = 0;
};

}  // namespace orb
