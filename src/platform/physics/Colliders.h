#pragma once
// 3D colliders. A collider without a RigidBody on its own object is static. Shapes scale with the
// object's world scale (spheres and capsule/cylinder radii by the largest relevant axis); `center`
// is in the object's local space. A disabled collider is out of the world for contacts and rays.
#include "platform/Component.h"
#include "platform/Math.h"

namespace orb {

class RigidBody;
namespace detail {
struct BodyEntry;
class PhysicsWorld;
}  // namespace detail

class Collider : public Component {
    ORB_COMPONENT(Collider)
public:
    // The RigidBody this collider moves with, or null for a static collider.
    RigidBody* attachedRigidbody() const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

protected:
    Collider() = default;

private:
    friend class detail::PhysicsWorld;
    detail::BodyEntry* entry_ = nullptr;
    int shapeTag_ = -1;  // which shape this collider is, once asked
};

class BoxCollider : public Collider {
    ORB_COMPONENT(BoxCollider)
public:
    Vec3 center{};
    Vec3 size{1, 1, 1};
};

class SphereCollider : public Collider {
    ORB_COMPONENT(SphereCollider)
public:
    Vec3 center{};
    float radius = 0.5f;
};

class CapsuleCollider : public Collider {
    ORB_COMPONENT(CapsuleCollider)
public:
    Vec3 center{};
    float radius = 0.5f;
    float height = 2;   // end to end, caps included
    int direction = 1;  // axis: 0 = x, 1 = y, 2 = z
};

// Axis along local y.
class CylinderCollider : public Collider {
    ORB_COMPONENT(CylinderCollider)
public:
    Vec3 center{};
    float radius = 0.5f;
    float height = 2;
};

// The triangles of the object's MeshFilter mesh. On a dynamic body the mesh's convex hull is used.
class MeshCollider : public Collider {
    ORB_COMPONENT(MeshCollider)
};

}  // namespace orb
