/*
 * Lists the reflected fields of the collider shapes and ties a collider's life to the physics
 * world. Enabling registers it with PhysicsWorld; disabling or destroying takes it out. The base
 * class does this for the shapes here, so they add only their own fields.
 */
#include "platform/physics/Colliders.h"

#include "platform/GameObject.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"

namespace orb {

ORB_IMPLEMENT_COMPONENT(Collider, Component)
void Collider::Reflect(TypeBuilder<Collider>&) {}

ORB_IMPLEMENT_COMPONENT(BoxCollider, Collider)
void BoxCollider::Reflect(TypeBuilder<BoxCollider>& t) { t.Field("center", &BoxCollider::center).Field("size", &BoxCollider::size); }

ORB_IMPLEMENT_COMPONENT(SphereCollider, Collider)
void SphereCollider::Reflect(TypeBuilder<SphereCollider>& t) {
    t.Field("center", &SphereCollider::center).Field("radius", &SphereCollider::radius);
}

ORB_IMPLEMENT_COMPONENT(CapsuleCollider, Collider)
void CapsuleCollider::Reflect(TypeBuilder<CapsuleCollider>& t) {
    t.Field("center", &CapsuleCollider::center)
        .Field("radius", &CapsuleCollider::radius)
        .Field("height", &CapsuleCollider::height)
        .Field("direction", &CapsuleCollider::direction);
}

ORB_IMPLEMENT_COMPONENT(CylinderCollider, Collider)
void CylinderCollider::Reflect(TypeBuilder<CylinderCollider>& t) {
    t.Field("center", &CylinderCollider::center)
        .Field("radius", &CylinderCollider::radius)
        .Field("height", &CylinderCollider::height);
}

ORB_IMPLEMENT_COMPONENT(MeshCollider, Collider)
void MeshCollider::Reflect(TypeBuilder<MeshCollider>&) {}

// Looked up afresh at each call and on the collider's own object alone, so a body on a parent does
// not count. A disabled or inactive body gives null, as if there were none.
RigidBody* Collider::attachedRigidbody() const {
    RigidBody* rb = gameObject()->GetComponent<RigidBody>();
    return rb && rb->isActiveAndEnabled() ? rb : nullptr;
}

void Collider::OnEnable() { detail::PhysicsWorld::Get().Register(this); }
void Collider::OnDisable() { detail::PhysicsWorld::Get().Unregister(this); }
void Collider::OnDestroy() { detail::PhysicsWorld::Get().Unregister(this); }

}  // namespace orb
