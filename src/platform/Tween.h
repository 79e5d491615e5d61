#pragma once
// Tweens: animate one property of one object to a target over a duration.
//
// Timing rule: a tween starts on the update after its delay has elapsed (start value captured then),
// advances by the frame's game time, and completes, running its completion step, on the frame at which its
// elapsed time reaches its duration (1e-6 s tolerance, as for sequence waits). A zero duration completes on
// the next update. Tweens update once per frame after sequences resume, in creation order.
// A tween whose target object is destroyed dies silently without its completion step.
#include <cstdint>
#include <functional>

#include "platform/Math.h"
#include "platform/Object.h"

namespace orb {

class GameObject;
class Transform;

enum class Ease {
    Linear, InSine, OutSine, InOutSine, InQuad, OutQuad, InOutQuad, InCubic, OutCubic, InOutCubic,
    InQuart, OutQuart, InOutQuart, InQuint, OutQuint, InOutQuint, InExpo, OutExpo, InOutExpo,
    InCirc, OutCirc, InOutCirc, InBack, OutBack, InOutBack, InElastic, OutElastic, InOutElastic,
    InBounce, OutBounce, InOutBounce
};
float Evaluate(Ease e, float t);  // t in [0,1]; back easings overshoot with 1.70158

enum class LoopType { Restart, Yoyo, Incremental };
enum class RotateMode { Fast, FastBeyond360 };  // shortest way, or the literal angle difference

// Handle to a running tween; the fluent setters do nothing once it has ended.
class Tween {
public:
    Tween() = default;
    explicit Tween(uint64_t id) : id_(id) {}
    Tween& SetEase(Ease e);
    Tween& SetDelay(float seconds);
    Tween& SetLoops(int loops, LoopType type = LoopType::Restart);  // -1: forever
    Tween& OnComplete(std::function<void()> fn);
    void Kill(bool complete = false);
    bool IsActive() const;
    uint64_t id() const { return id_; }

private:
    uint64_t id_ = 0;
};

namespace Tweens {
Tween Move(Transform* t, Vec3 to, float duration);        // world position
Tween LocalMove(Transform* t, Vec3 to, float duration);
Tween LocalMoveX(Transform* t, float to, float duration);
Tween LocalMoveY(Transform* t, float to, float duration);
Tween LocalMoveZ(Transform* t, float to, float duration);
// One or more hops to `to`, each hop peaking `jumpPower` above the straight line (local y).
Tween LocalJump(Transform* t, Vec3 to, float jumpPower, int numJumps, float duration);
Tween LocalRotate(Transform* t, Vec3 toEuler, float duration, RotateMode mode = RotateMode::Fast);
Tween Scale(Transform* t, Vec3 to, float duration);
Tween Scale(Transform* t, float to, float duration);
// Generic forms used by the UI module (rect size, fill amount) and by plain float tweens.
Tween Float(GameObject* target, std::function<float()> get, std::function<void(float)> set, float to, float duration);
Tween To2(GameObject* target, std::function<Vec2()> get, std::function<void(Vec2)> set, Vec2 to, float duration);
Tween To3(GameObject* target, std::function<Vec3()> get, std::function<void(Vec3)> set, Vec3 to, float duration);
// Kills every tween on the object without completing it (unless asked); returns how many.
int Kill(GameObject* target, bool complete = false);
void Update(float dt);  // frame loop
int Running();
void Clear();
}  // namespace Tweens

}  // namespace orb
