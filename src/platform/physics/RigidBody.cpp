/*
 * Gives a body's motion one interface whether or not the physics world holds a Bullet body for it
 * yet. The velocity setters store the value in the component and pass it to the Bullet body when
 * BodyOf finds one; the getters read the Bullet body first and fall back to the stored value.
 * Torques are only summed here. Enabling registers the component with PhysicsWorld, and disabling
 * or destroying it unregisters it.
 */
#include "platform/physics/RigidBody.h"

#include "platform/GameObject.h"
#include "platform/Transform.h"
#include "platform/physics/PhysicsWorld.h"

namespace orb {

ORB_IMPLEMENT_COMPONENT(RigidBody, Component)
void RigidBody::Reflect(TypeBuilder<RigidBody>& t) {
    // isKinematic goes through its setter, so a change also updates the stored velocities; the
    // other entries name their members directly.
    t.Field("mass", &RigidBody::mass)
        .Field("drag", &RigidBody::drag)
        .Field("angularDrag", &RigidBody::angularDrag)
        .Field("useGravity", &RigidBody::useGravity)
        .Property("isKinematic", &RigidBody::isKinematic, &RigidBody::SetKinematic)
        .Flags("constraints", &RigidBody::constraints,
               {{"None", RigidbodyConstraints::None},
                {"FreezePositionX", RigidbodyConstraints::FreezePositionX},
                {"FreezePositionY", RigidbodyConstraints::FreezePositionY},
                {"FreezePositionZ", RigidbodyConstraints::FreezePositionZ},
                {"FreezeRotationX", RigidbodyConstraints::FreezeRotationX},
                {"FreezeRotationY", RigidbodyConstraints::FreezeRotationY},
                {"FreezeRotationZ", RigidbodyConstraints::FreezeRotationZ},
                {"FreezePosition", RigidbodyConstraints::FreezePosition},
                {"FreezeRotation", RigidbodyConstraints::FreezeRotation},
                {"FreezeAll", RigidbodyConstraints::FreezeAll}});
}

namespace {
Vec3 V(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
btVector3 B(Vec3 v) { return {v.x, v.y, v.z}; }
}  // namespace

void RigidBody::OnEnable() { detail::PhysicsWorld::Get().Register(this); }
void RigidBody::OnDisable() { detail::PhysicsWorld::Get().Unregister(this); }
void RigidBody::OnDestroy() { detail::PhysicsWorld::Get().Unregister(this); }

void RigidBody::SetKinematic(bool on) {
    if (on == isKinematic_) return;
    // The body's current motion is what a dynamic body keeps; a kinematic body reports none.
    if (on) {
        // Both getters return zero once isKinematic_ is set, so they must be read before the flag
        // changes below.
        velocity_ = velocity();
        angularVelocity_ = angularVelocity();
    }
    isKinematic_ = on;
    // A body that turns dynamic starts from rest in the stored values.
    if (!on) velocity_ = angularVelocity_ = Vec3{};
}

Vec3 RigidBody::velocity() const {
    if (isKinematic_) return {};
    if (btRigidBody* b = detail::PhysicsWorld::Get().BodyOf(this)) return V(b->getLinearVelocity());
    return velocity_;
}

void RigidBody::SetVelocity(Vec3 v) {
    if (isKinematic_) return;
    velocity_ = v;
    if (btRigidBody* b = detail::PhysicsWorld::Get().BodyOf(this)) {
        b->setLinearVelocity(B(v));
        // A zero velocity is passed on without waking the body, so stopping a sleeping body leaves
        // it asleep. The entry_ access relies on entry_ being set whenever BodyOf returns a body.
        if (v != Vec3{}) {
            b->activate(true);
            entry_->restFor = -1;  // set moving on purpose: its rest starts over, as after a kick
        }
    }
}

Vec3 RigidBody::angularVelocity() const {
    if (isKinematic_) return {};
    if (btRigidBody* b = detail::PhysicsWorld::Get().BodyOf(this)) return V(b->getAngularVelocity());
    return angularVelocity_;
}

void RigidBody::SetAngularVelocity(Vec3 w) {
    if (isKinematic_) return;
    angularVelocity_ = w;
    if (btRigidBody* b = detail::PhysicsWorld::Get().BodyOf(this)) {
        b->setAngularVelocity(B(w));
        if (w != Vec3{}) {
            b->activate(true);
            entry_->restFor = -1;  // set moving on purpose: its rest starts over, as after a kick
        }
    }
}

void RigidBody::AddTorque(Vec3 t, ForceMode mode) {
    // Each mode has its own sum, so calls with different modes can be mixed before a step without
    // one scaling the other.
    switch (mode) {
        case ForceMode::Force: torque_ += t; break;
        case ForceMode::Acceleration: angularAcceleration_ += t; break;
        case ForceMode::Impulse: angularImpulse_ += t; break;
        case ForceMode::VelocityChange: angularVelocityChange_ += t; break;
    }
}

void RigidBody::MovePosition(Vec3 p) { transform()->SetPosition(p); }
void RigidBody::MoveRotation(Quat q) { transform()->SetRotation(q); }

void RigidBody::Sleep() {
    // Stays set when there is no Bullet body, so IsSleeping can answer from it; a dynamic Bullet
    // body takes the state over and the request is cleared.
    sleepRequested_ = true;
    velocity_ = angularVelocity_ = Vec3{};
    if (btRigidBody* b = detail::PhysicsWorld::Get().BodyOf(this)) {
        if (isKinematic_) return;
        b->setLinearVelocity(btVector3(0, 0, 0));
        b->setAngularVelocity(btVector3(0, 0, 0));
        b->setActivationState(ISLAND_SLEEPING);
        sleepRequested_ = false;
    }
}

void RigidBody::WakeUp() {
    sleepRequested_ = false;
    if (btRigidBody* b = detail::PhysicsWorld::Get().BodyOf(this)) {
        b->activate(true);
        entry_->restFor = -1;  // its rest starts over, as Bullet's count does
    }
}

bool RigidBody::IsSleeping() const {
    // A kinematic body in the world never counts as sleeping, even after Sleep.
    if (btRigidBody* b = detail::PhysicsWorld::Get().BodyOf(this))
        return !isKinematic_ && b->getActivationState() == ISLAND_SLEEPING;
    return sleepRequested_;
}

}  // namespace orb
