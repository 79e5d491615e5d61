#pragma once
// 3D rigid-body physics (Bullet behind this header): rays, the body list, gravity, collision records.
//
// Step order (one physics step, run by the frame loop after FixedUpdate):
//   1. sync: bodies and colliders join or leave the world as objects show/hide and components enable/
//      disable; kinematic bodies and static colliders follow their transforms; a dynamic body whose
//      transform was changed by code since the last step is teleported there (velocity kept).
//   2. queued forces are applied and the world advances by exactly one fixed step (no interpolation).
//   3. dynamic bodies write their pose back to their transforms.
//   4. collision starts are reported: OnCollisionEnter on every component of both objects (disabled
//      components too, as mainstream engines do), pairs in creation order of their objects.
// Only pairs with at least one dynamic body report; kinematic and static bodies never touch each other.
// Triangle meshes are split so that no edge is longer than 2 units (Bullet's contacts fail on large
// triangles); each object's enabled colliders make one Bullet body.
#include <array>
#include <limits>
#include <vector>

#include "platform/Math.h"

namespace orb {

struct Mesh;

class GameObject;
class Collider;
class RigidBody;

// How AddForce's vector is read. Force and Acceleration act over the next step (their effect grows with
// the step length); Impulse and VelocityChange act at once when the step starts.
enum class ForceMode { Force, Impulse, Acceleration, VelocityChange };

struct ContactPoint {
    Vec3 point;            // world space, midway between the two surfaces
    Vec3 normal;           // unit, pointing from the other collider towards the receiving one
    float separation = 0;  // negative while penetrating
};

// What a component's OnCollisionEnter receives: the OTHER side of the pair.
struct Collision {
    GameObject* gameObject = nullptr;
    Collider* collider = nullptr;
    RigidBody* rigidbody = nullptr;  // null for a static collider
    std::vector<ContactPoint> contacts;  // at least one; the first is the first point Bullet found
};

struct Ray {
    Vec3 origin;
    Vec3 direction;  // normalised by Raycast; need not be unit here
    Vec3 GetPoint(float distance) const { return origin + direction.Normalized() * distance; }
};

struct RaycastHit {
    Collider* collider = nullptr;
    GameObject* gameObject = nullptr;
    RigidBody* rigidbody = nullptr;
    Vec3 point;
    Vec3 normal;
    float distance = 0;  // world units from the ray's origin
};

class Physics {
public:
    static constexpr int IgnoreRaycastLayer = 2;
    static constexpr int DefaultRaycastLayers = ~(1 << IgnoreRaycastLayer);
    static constexpr int AllLayers = ~0;
    // A pair with no contact points for this many consecutive steps has separated; touching again after
    // that is a new collision start. Fewer steps than this is Bullet's resting flicker, not a new touch.
    static constexpr int kSeparationSteps = 3;
    // A manifold point counts as touching at or below this separation (world units).
    static constexpr float kContactOffset = 0.01f;

    // Nearest collider along the ray whose object's layer is in layerMask. Disabled colliders and
    // inactive objects are never hit; a ray starting inside a collider does not hit that collider.
    // Pending transform changes are synced first, so a collider moved this frame is hit where it is now.
    static bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = std::numeric_limits<float>::infinity(),
                        int layerMask = DefaultRaycastLayers);

    // Rigid bodies on active objects (enabled components only), in creation order.
    static std::vector<RigidBody*> AllRigidBodies();

    static void SetGravity(Vec3 g);  // default (0, -9.81, 0); a loaded scene file sets its own
    static Vec3 gravity();

    // Applies pending transform, membership and shape changes now instead of at the next step.
    static void SyncTransforms();
};

namespace detail {
// The triangles of the collider a static MeshCollider gets for this mesh at this scale, in world
// units (long edges split as the collider splits them); for tests.
std::vector<std::array<Vec3, 3>> StaticMeshTriangles(const Mesh& m, Vec3 scale);
}  // namespace detail

}  // namespace orb
