#pragma once
// Internal: the Bullet world behind Physics/RigidBody/Colliders. Not for game code.
#include <btBulletDynamicsCommon.h>

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/Engine.h"
#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/physics/Physics.h"

namespace orb {
class GameObject;
class Collider;
class RigidBody;
struct Mesh;
}  // namespace orb

namespace orb::detail {

enum class BodyKind { Static, Kinematic, Dynamic };

// Everything the physics world knows about one game object: its rigid body (if any), its enabled
// colliders, and the one Bullet body they make up. Lives while at least one of them is registered.
struct BodyEntry {
    uint64_t serial = 0;  // registration order; pair keys
    uint64_t rank = 0;    // creation order of the object's first physics component
    GameObject* go = nullptr;
    RigidBody* rb = nullptr;
    std::vector<Collider*> colliders;  // registered, in registration order

    // What the Bullet body was built from; a difference means a rebuild.
    BodyKind kind = BodyKind::Static;
    std::vector<float> shapeSig;
    std::vector<const void*> shapeRefs;
    std::vector<Collider*> builtColliders;  // compound child k (or the single shape) -> collider
    bool compound = false;
    // Parameters applied in place.
    std::vector<float> paramSig;

    std::unique_ptr<btRigidBody> body;
    std::vector<std::unique_ptr<btCollisionShape>> shapes;  // the body's own; the root is body->getCollisionShape()
    std::vector<std::shared_ptr<const void>> sharedMeshes;  // cached static mesh shapes in use

    Vec3 lastPos{};
    Quat lastRot{};
    Vec3 lastPush{}, lastTwist{};  // last step's continuous force and torque (N, N m)
    float thickness = 0;       // half the shape's thinnest extent (world units); 0 without colliders
    uint64_t pressedStep = 0;  // the last step that ended with it touching another dynamic body
    // Where the body's rest clock started, and how long it has kept near there since (seconds).
    btVector3 restAt{0, 0, 0};
    btQuaternion restTurn = btQuaternion::getIdentity();
    float restFor = 0;
    bool inWorld() const { return body != nullptr; }
};

class PhysicsWorld : public EngineSystem {
public:
    static PhysicsWorld& Get();
    // Adds the physics step to the engine (Phase::Physics).
    static void Install();

    void Register(RigidBody* rb);
    void Unregister(RigidBody* rb);
    void Register(Collider* c);
    void Unregister(Collider* c);

    void Sync();
    bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, int layerMask);
    std::vector<RigidBody*> AllRigidBodies();
    void SetGravity(Vec3 g);
    Vec3 gravity() const { return gravity_; }
    btRigidBody* BodyOf(const RigidBody* rb) const;

    // EngineSystem
    void FixedStep(float dt) override;
    void SceneUnloading() override;
    void SceneLoaded() override;

    int BodyCount() const { return static_cast<int>(entries_.size()); }

private:
    PhysicsWorld() = default;
    void EnsureWorld();
    void DropWorld();
    BodyEntry* EntryFor(GameObject* go);
    void Release(BodyEntry* e);
    void Unbuild(BodyEntry* e);
    void Build(BodyEntry* e);
    void ApplyParams(BodyEntry* e, bool force);
    void SyncEntry(BodyEntry* e);
    static int ShapeTagOf(Collider* c);
    void Reorder();
    // Queues the components' forces on the Bullet bodies; returns how many substeps the step needs.
    int ApplyForces(float dt);
    void KeepRestClocks(float h);
    void WriteBack();
    void DetectContacts();

    using PairKey = std::pair<uint64_t, uint64_t>;  // the two entries' serials, lower first
    struct PairKeyHash {
        size_t operator()(const PairKey& k) const { return std::hash<uint64_t>()(k.first * 0x9E3779B97F4A7C15ull ^ k.second); }
    };
    struct PairState {
        int missed = 0;         // consecutive steps without a touching point
        uint64_t seenStep = 0;  // the last step it touched in
        int startAt = -1;       // its index in startScratch_ when it started touching in seenStep
    };
    struct PendingContact {
        Ref<GameObject> a, b;
        Ref<Collider> colliderA, colliderB;
        Ref<RigidBody> rbA, rbB;
        std::vector<ContactPoint> contacts;  // normals point from b towards a
        uint64_t rankA = 0, rankB = 0;
    };

    std::unique_ptr<btDefaultCollisionConfiguration> config_;
    std::unique_ptr<btCollisionDispatcher> dispatcher_;
    std::unique_ptr<btDbvtBroadphase> broadphase_;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
    std::unique_ptr<btDiscreteDynamicsWorld> world_;

    std::vector<BodyEntry*> entries_;  // sorted by rank once orderDirty_ is cleared
    std::unordered_map<GameObject*, BodyEntry*> byObject_;  // lookup only, never iterated
    std::vector<RigidBody*> rigidBodies_;  // creation order
    // Pairs touching now or within the last kSeparationSteps steps. Iteration order never matters:
    // only erasing walks it.
    std::unordered_map<PairKey, PairState, PairKeyHash> pairs_;
    uint64_t step_ = 0;
    std::vector<std::pair<PairKey, PendingContact>> startScratch_;  // this step's starts; reused
    uint64_t nextSerial_ = 1;
    bool orderDirty_ = false;
    float lastDt_ = 0.02f;
    Vec3 gravity_{0, -9.81f, 0};
    // Scratch, reused so a sync does not allocate.
    std::vector<Collider*> colScratch_;
    struct HeldPush {
        btRigidBody* body;
        btVector3 force, torque;
    };
    std::vector<HeldPush> pushScratch_;  // a split step's pushes, applied again in each substep
};

}  // namespace orb::detail
