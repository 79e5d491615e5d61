#pragma once
#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/physics/Physics.h"

namespace orb {

namespace detail {
struct BodyEntry;
class PhysicsWorld;
}  // namespace detail

// Bit flags for RigidBody::constraints: scene files write them by name ("FreezeRotation" or a list),
// or as the int.
namespace RigidbodyConstraints {
enum : int {
    None = 0,
    FreezePositionX = 2,
    FreezePositionY = 4,
    FreezePositionZ = 8,
    FreezeRotationX = 16,
    FreezeRotationY = 32,
    FreezeRotationZ = 64,
    FreezePosition = 14,
    FreezeRotation = 112,
    FreezeAll = 126,
};
}

// A body moved by the physics world. Its colliders are the enabled colliders on the same object
// (colliders on children are separate static colliders). Field changes take effect at the next sync.
class RigidBody : public Component {
    ORB_COMPONENT(RigidBody)
public:
    float mass = 1;            // kg; values <= 0 read as 1
    float drag = 0;            // linear; velocity is scaled by 1 / (1 + drag * dt) each step
    float angularDrag = 0.05f; // the same for angular velocity
    bool useGravity = true;
    int constraints = RigidbodyConstraints::None;

    // Kinematic bodies ignore forces and gravity and follow their transforms (tweens move them);
    // dynamic bodies still collide with them.
    bool isKinematic() const { return isKinematic_; }
    void SetKinematic(bool on);

    // World units per second; zero for a kinematic body. Setting it on a kinematic body does nothing.
    Vec3 velocity() const;
    void SetVelocity(Vec3 v);
    Vec3 angularVelocity() const;  // radians per second, world axes
    void SetAngularVelocity(Vec3 w);

    // Queued for the next step; ignored by kinematic bodies. Force mode: dv = F / mass * dt.
    // Inline: the magnets' pull adds hundreds of thousands of forces a step in a large pile.
    void AddForce(Vec3 force, ForceMode mode = ForceMode::Force) {
        switch (mode) {
            case ForceMode::Force: force_ += force; break;
            case ForceMode::Acceleration: acceleration_ += force; break;
            case ForceMode::Impulse: impulse_ += force; break;
            case ForceMode::VelocityChange: velocityChange_ += force; break;
        }
    }
    void AddTorque(Vec3 torque, ForceMode mode = ForceMode::Force);
    // The Force-mode sum queued so far for the next step (newtons), and its replacement: for code that
    // adds up many forces for many bodies on its own, in the order AddForce would have, and hands over
    // each body's sum at once.
    Vec3 queuedForce() const { return force_; }
    void SetQueuedForce(Vec3 force) { force_ = force; }

    // Moves the object's transform (a kinematic body sweeps there during the next step, pushing
    // dynamic bodies; a dynamic one is teleported).
    void MovePosition(Vec3 p);
    void MoveRotation(Quat q);

    void Sleep();
    void WakeUp();
    bool IsSleeping() const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    friend class detail::PhysicsWorld;
    bool isKinematic_ = false;
    Vec3 velocity_{}, angularVelocity_{};  // used while the body is not (yet) in the world
    Vec3 force_{}, acceleration_{}, impulse_{}, velocityChange_{};
    Vec3 torque_{}, angularAcceleration_{}, angularImpulse_{}, angularVelocityChange_{};
    bool sleepRequested_ = false;
    detail::BodyEntry* entry_ = nullptr;
};

}  // namespace orb
