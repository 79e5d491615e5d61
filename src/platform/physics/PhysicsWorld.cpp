#include "platform/physics/PhysicsWorld.h"

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionShapes/btEmptyShape.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <iterator>

#include "platform/GameObject.h"
#include "platform/Mesh.h"
#include "platform/SceneLoader.h"
#include "platform/Transform.h"
#include "platform/World.h"
#include "platform/physics/Colliders.h"
#include "platform/physics/OneChildCompoundPair.h"
#include "platform/physics/RigidBody.h"

namespace orb {

// ---- public API ----

bool Physics::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, int layerMask) {
    return detail::PhysicsWorld::Get().Raycast(ray, hit, maxDistance, layerMask);
}
std::vector<RigidBody*> Physics::AllRigidBodies() { return detail::PhysicsWorld::Get().AllRigidBodies(); }
void Physics::SetGravity(Vec3 g) { detail::PhysicsWorld::Get().SetGravity(g); }
Vec3 Physics::gravity() { return detail::PhysicsWorld::Get().gravity(); }
void Physics::SyncTransforms() { detail::PhysicsWorld::Get().Sync(); }

namespace detail {

namespace {

Vec3 V(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
btVector3 B(Vec3 v) { return {v.x, v.y, v.z}; }
Quat Q(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }
btQuaternion B(Quat q) { return {q.x, q.y, q.z, q.w}; }
Vec3 Abs(Vec3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }
float Comp(Vec3 v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

enum ShapeTag : int { kBox = 1, kSphere, kCapsule, kCylinder, kMesh };

// What a collider's shape depends on (besides the object's scale, once per body), handed to a sink:
// written out when a body is built, compared in place each step. Sinks: Put(float), Ref(const void*).
template <class Sink>
void ShapeSig(Collider* c, int tag, Sink& sink) {
    switch (tag) {
        case kBox: {
            auto* b = static_cast<BoxCollider*>(c);
            for (float v : {float(kBox), b->center.x, b->center.y, b->center.z, b->size.x, b->size.y, b->size.z}) sink.Put(v);
            break;
        }
        case kSphere: {
            auto* s = static_cast<SphereCollider*>(c);
            for (float v : {float(kSphere), s->center.x, s->center.y, s->center.z, s->radius}) sink.Put(v);
            break;
        }
        case kCapsule: {
            auto* k = static_cast<CapsuleCollider*>(c);
            for (float v : {float(kCapsule), k->center.x, k->center.y, k->center.z, k->radius, k->height, float(k->direction)})
                sink.Put(v);
            break;
        }
        case kCylinder: {
            auto* y = static_cast<CylinderCollider*>(c);
            for (float v : {float(kCylinder), y->center.x, y->center.y, y->center.z, y->radius, y->height}) sink.Put(v);
            break;
        }
        case kMesh: {
            sink.Put(float(kMesh));
            auto* mf = c->gameObject()->GetComponent<MeshFilter>();
            sink.Ref(mf ? mf->GetMesh() : nullptr);
            break;
        }
        default: break;
    }
    sink.Ref(c);
}

struct SigWriter {
    std::vector<float>& sig;
    std::vector<const void*>& refs;
    void Put(float v) { sig.push_back(v); }
    void Ref(const void* r) { refs.push_back(r); }
};

// Compares with what was written, as the vectors' operator== would: element by element with ==.
struct SigMatcher {
    const std::vector<float>& sig;
    const std::vector<const void*>& refs;
    size_t at = 0, refAt = 0;
    bool same = true;
    void Put(float v) {
        if (at >= sig.size() || !(sig[at] == v)) same = false;
        ++at;
    }
    void Ref(const void* r) {
        if (refAt >= refs.size() || refs[refAt] != r) same = false;
        ++refAt;
    }
    bool Done() const { return same && at == sig.size() && refAt == refs.size(); }
};

// Bullet's box-against-triangle contacts go wrong on triangles much larger than the box: a piece
// dropped on a board made of two big triangles sinks in and skids. Long edges are halved until no
// edge is longer than this (world units), which a board of a few hundred triangles affords.
constexpr float kMaxTriangleEdge = 2.0f;
constexpr int kMaxTriangles = 200000;

void AddSplitTriangle(btTriangleMesh& tm, Vec3 a, Vec3 b, Vec3 c, int depth = 0) {
    float ab = Vec3::Distance(a, b), bc = Vec3::Distance(b, c), ca = Vec3::Distance(c, a);
    float longest = std::max({ab, bc, ca});
    if (longest <= kMaxTriangleEdge || depth >= 24 || tm.getNumTriangles() >= kMaxTriangles) {
        tm.addTriangle(B(a), B(b), B(c), false);
        return;
    }
    // Split the longest edge at its midpoint; both halves keep the winding.
    if (longest == ab) {
        Vec3 m = (a + b) * 0.5f;
        AddSplitTriangle(tm, a, m, c, depth + 1);
        AddSplitTriangle(tm, m, b, c, depth + 1);
    } else if (longest == bc) {
        Vec3 m = (b + c) * 0.5f;
        AddSplitTriangle(tm, a, b, m, depth + 1);
        AddSplitTriangle(tm, a, m, c, depth + 1);
    } else {
        Vec3 m = (c + a) * 0.5f;
        AddSplitTriangle(tm, a, b, m, depth + 1);
        AddSplitTriangle(tm, m, b, c, depth + 1);
    }
}

// A static mesh's Bullet shape (triangles, tree, edge info) is costly to build and the same for the
// same mesh at the same scale, so reloads of a scene share the last few instead of rebuilding them.
struct StaticMeshShape {
    std::vector<Vec3> positions, normals;
    std::vector<uint32_t> indices;
    Vec3 scale;
    std::unique_ptr<btTriangleMesh> tm;
    std::unique_ptr<btTriangleInfoMap> info;
    std::unique_ptr<btBvhTriangleMeshShape> bvh;  // destroyed first: it points into the two above

    template <class T>
    static bool SameBytes(const std::vector<T>& a, const std::vector<T>& b) {
        return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
    }
    bool Matches(const Mesh& m, Vec3 s) const {
        return std::memcmp(&scale, &s, sizeof s) == 0 && SameBytes(indices, m.indices) && SameBytes(positions, m.positions) &&
               SameBytes(normals, m.normals);
    }
};

std::shared_ptr<const StaticMeshShape> BuildStaticMeshShape(const Mesh& m, Vec3 scale) {
    auto out = std::make_shared<StaticMeshShape>();
    out->positions = m.positions;
    out->normals = m.normals;
    out->indices = m.indices;
    out->scale = scale;
    out->tm = std::make_unique<btTriangleMesh>();
    const bool haveNormals = m.normals.size() == m.positions.size();
    for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
        uint32_t ia = m.indices[i], ib = m.indices[i + 1], ic = m.indices[i + 2];
        if (ia >= m.positions.size() || ib >= m.positions.size() || ic >= m.positions.size()) continue;
        Vec3 a = Vec3::Scale(m.positions[ia], scale), b = Vec3::Scale(m.positions[ib], scale),
             cc = Vec3::Scale(m.positions[ic], scale);
        // Rays skip back faces; wind each triangle to face the way its vertex normals say, so a
        // generator's winding cannot make the board one-sided the wrong way.
        if (haveNormals) {
            Vec3 n = m.normals[ia] + m.normals[ib] + m.normals[ic];
            if (Vec3::Dot(Vec3::Cross(b - a, cc - a), n) < 0) std::swap(b, cc);
        }
        AddSplitTriangle(*out->tm, a, b, cc);
    }
    if (out->tm->getNumTriangles() == 0) return nullptr;
    out->bvh = std::make_unique<btBvhTriangleMeshShape>(out->tm.get(), true);
    // Bodies sliding across the board would otherwise bump on the edges between its triangles (see
    // ContactAdded).
    out->info = std::make_unique<btTriangleInfoMap>();
    btGenerateInternalEdgeInfo(out->bvh.get(), out->info.get());
    return out;
}

std::shared_ptr<const StaticMeshShape> StaticMeshShapeFor(const Mesh& m, Vec3 scale) {
    static std::vector<std::shared_ptr<const StaticMeshShape>> recent;  // most recent first
    constexpr size_t kKept = 4;
    for (size_t k = 0; k < recent.size(); ++k)
        if (recent[k]->Matches(m, scale)) {
            std::rotate(recent.begin(), recent.begin() + static_cast<std::ptrdiff_t>(k), recent.begin() + static_cast<std::ptrdiff_t>(k) + 1);
            return recent.front();
        }
    auto built = BuildStaticMeshShape(m, scale);
    if (!built) return nullptr;
    recent.insert(recent.begin(), built);
    if (recent.size() > kKept) recent.pop_back();
    return built;
}

}  // namespace

std::vector<std::array<Vec3, 3>> StaticMeshTriangles(const Mesh& m, Vec3 scale) {
    std::vector<std::array<Vec3, 3>> out;
    std::shared_ptr<const StaticMeshShape> shape = StaticMeshShapeFor(m, scale);
    if (!shape) return out;
    struct Collect : btTriangleCallback {
        std::vector<std::array<Vec3, 3>>* out;
        void processTriangle(btVector3* t, int, int) override { out->push_back({V(t[0]), V(t[1]), V(t[2])}); }
    } collect;
    collect.out = &out;
    const btVector3 big(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT);
    shape->bvh->processAllTriangles(&collect, -big, big);
    return out;
}

namespace {

BodyKind KindOf(const BodyEntry* e) {
    if (!e->rb) return BodyKind::Static;
    return e->rb->isKinematic() ? BodyKind::Kinematic : BodyKind::Dynamic;
}

// Unity-style drag (v *= 1 / (1 + drag * dt) per step) expressed as Bullet's damping, which scales by
// (1 - d)^dt.
float DampingFor(float drag, float dt) {
    if (drag <= 0 || dt <= 0) return 0;
    return 1.0f - std::pow(1.0f + drag * dt, -1.0f / dt);
}

// Bullet's world transform carries no scale; shapes are built at the object's world scale.
btTransform PoseOf(Transform* t, Vec3* pos, Quat* rot) {
    *pos = t->position();
    *rot = t->rotation();
    return btTransform(B(*rot), B(*pos));
}

class RayCallback : public btCollisionWorld::ClosestRayResultCallback {
public:
    RayCallback(const btVector3& from, const btVector3& to, int mask) : ClosestRayResultCallback(from, to), mask_(mask) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* obj = static_cast<btCollisionObject*>(proxy->m_clientObject);
        auto* e = static_cast<BodyEntry*>(obj->getUserPointer());
        if (!e || !e->go || e->builtColliders.empty()) return false;
        return (mask_ & (1 << (e->go->layer & 31))) != 0;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        part = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        return ClosestRayResultCallback::addSingleResult(r, normalInWorldSpace);
    }
    int part = -1;

private:
    int mask_;
};

}  // namespace

namespace {
// A static mesh's triangle info (edge angles), or null. The triangle's wrapper has the mesh's own
// shape as its parent, whether or not the mesh is the body's root shape.
const btTriangleInfoMap* InfoOf(const btCollisionObjectWrapper* triangle) {
    const btCollisionObjectWrapper* up = triangle->m_parent;
    if (!up || up->getCollisionShape()->getShapeType() != TRIANGLE_MESH_SHAPE_PROXYTYPE) return nullptr;
    return static_cast<const btBvhTriangleMeshShape*>(up->getCollisionShape())->getTriangleInfoMap();
}

// A mesh has no inside: once a body squeezed into a triangle passes its middle, the face's contact
// pushes it on out through the back, and a packed pile pulling itself together sinks through the
// board that way. A face contact that would push a body to the back of a static mesh's triangle is
// turned to push it out to the front instead, as deep as the body's lowest point along the face's
// normal lies behind it. Only a contact in the face, or on an edge it shares with a flat neighbour, is
// turned: beside the rounded rim a body may lie behind the plane of a triangle it touches at an outer
// edge, and that contact is right as it is; so is one with a body wholly behind the face. A body
// resting on the front never gets a contact that points to the back, so ordinary play is untouched.
void KeepInFront(btManifoldPoint& cp, const btCollisionObjectWrapper* body, const btCollisionObjectWrapper* mesh, int part, int index) {
    if (mesh->getCollisionShape()->getShapeType() != TRIANGLE_SHAPE_PROXYTYPE || !body->getCollisionShape()->isConvex()) return;
    const auto* tri = static_cast<const btTriangleShape*>(mesh->getCollisionShape());
    const btTransform& mt = mesh->getWorldTransform();
    const btVector3 v[3] = {mt * tri->m_vertices1[0], mt * tri->m_vertices1[1], mt * tri->m_vertices1[2]};
    btVector3 n = (v[1] - v[0]).cross(v[2] - v[0]);
    const btScalar area2 = n.length();
    if (area2 <= SIMD_EPSILON) return;
    n /= area2;
    // Pushing out through the back: a sideways push along the face (a rim's wall, a neighbour's
    // edge) is left as it is.
    constexpr btScalar kIntoBack = btScalar(-0.7071);  // cosine: more than 45 degrees past the face's plane
    if (cp.m_normalWorldOnB.dot(n) > kIntoBack) return;
    // Edge k runs from v[k] to v[k + 1]; a flat one joins a coplanar triangle of the same surface.
    const btTriangleInfoMap* info = InfoOf(mesh);
    const btTriangleInfo* edges = info ? info->find(btHashInt((part << (31 - MAX_NUM_PARTS_IN_BITS)) | index)) : nullptr;
    const btScalar angle[3] = {edges ? edges->m_edgeV0V1Angle : SIMD_2_PI, edges ? edges->m_edgeV1V2Angle : SIMD_2_PI,
                               edges ? edges->m_edgeV2V0Angle : SIMD_2_PI};
    constexpr btScalar kInside = btScalar(1e-3), kFlat = btScalar(1e-2);  // a barycentric weight; radians
    for (int k = 0; k < 3; ++k) {
        const btScalar in = (v[(k + 1) % 3] - v[k]).cross(cp.m_positionWorldOnB - v[k]).dot(n) / area2;
        if (in < (btFabs(angle[k]) < kFlat ? -kInside : kInside)) return;
    }
    const auto* convex = static_cast<const btConvexShape*>(body->getCollisionShape());
    const btTransform& bt = body->getWorldTransform();
    const btVector3 lowest = bt * convex->localGetSupportingVertex(bt.getBasis().transpose() * -n);
    const btVector3 highest = bt * convex->localGetSupportingVertex(bt.getBasis().transpose() * n);
    const btScalar behind = (lowest - v[0]).dot(n);  // world units; negative while the body is in the face
    if (behind >= 0 || (highest - v[0]).dot(n) <= 0) return;  // not in the face, or wholly behind it
    const btVector3 onFace = lowest - n * behind;
    cp.m_normalWorldOnB = n;
    cp.m_distance1 = behind;
    cp.m_positionWorldOnA = lowest;
    cp.m_positionWorldOnB = onFace;
    cp.m_localPointA = body->getCollisionObject()->getWorldTransform().invXform(lowest);
    cp.m_localPointB = mesh->getCollisionObject()->getWorldTransform().invXform(onFace);
}

// Replaces a contact normal taken from an edge shared by two triangles of one mesh with the face
// normal. Without it a body pulled across the board hops and veers at every triangle edge. Bullet calls
// this with the mesh's triangle as the second object.
bool ContactAdded(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int part0, int index0,
                  const btCollisionObjectWrapper* w1, int part1, int index1) {
    // Bullet reads the edge info from the body's root shape, so only where the mesh is the root (a
    // static mesh beside other colliders is a compound, whose root is no mesh).
    if (w1->m_parent && w1->m_parent->getCollisionShape() == w1->getCollisionObject()->getCollisionShape())
        btAdjustInternalEdgeContacts(cp, w1, w0, part1, index1);
    KeepInFront(cp, w0, w1, part1, index1);
    return true;
}
}  // namespace

PhysicsWorld& PhysicsWorld::Get() {
    static PhysicsWorld w;
    return w;
}

void PhysicsWorld::Install() { Engine::Get().AddSystem(&Get(), Phase::Physics); }

void PhysicsWorld::EnsureWorld() {
    if (world_) return;
    config_ = std::make_unique<btDefaultCollisionConfiguration>();
    dispatcher_ = std::make_unique<btCollisionDispatcher>(config_.get());
    UseOneChildCompoundPairs(*dispatcher_);
    broadphase_ = std::make_unique<btDbvtBroadphase>();
    solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
    world_ = std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(), config_.get());
    world_->setGravity(B(gravity_));
    gContactAddedCallback = ContactAdded;
}

// A fresh Bullet world (pair cache, proxy ids, solver state) is what makes a rerun bit-identical.
void PhysicsWorld::DropWorld() {
    for (BodyEntry* e : entries_) Unbuild(e);
    pairs_.clear();
    world_.reset();
    solver_.reset();
    broadphase_.reset();
    dispatcher_.reset();
    config_.reset();
}

BodyEntry* PhysicsWorld::EntryFor(GameObject* go) {
    auto it = byObject_.find(go);
    if (it != byObject_.end()) return it->second;
    auto* e = new BodyEntry();
    e->serial = nextSerial_++;
    e->go = go;
    entries_.push_back(e);
    byObject_[go] = e;
    orderDirty_ = true;
    return e;
}

void PhysicsWorld::Release(BodyEntry* e) {
    if (e->rb || !e->colliders.empty()) {
        Unbuild(e);  // rebuilt without the departed component at the next sync
        return;
    }
    Unbuild(e);
    byObject_.erase(e->go);
    entries_.erase(std::remove(entries_.begin(), entries_.end(), e), entries_.end());
    for (auto it = pairs_.begin(); it != pairs_.end();)
        it = (it->first.first == e->serial || it->first.second == e->serial) ? pairs_.erase(it) : std::next(it);
    delete e;
    orderDirty_ = true;
    if (entries_.empty()) DropWorld();
}

void PhysicsWorld::Register(RigidBody* rb) {
    GameObject* go = rb->gameObject();
    if (!go || rb->entry_) return;
    BodyEntry* e = EntryFor(go);
    assert(!e->rb && "one RigidBody per object");
    if (e->rb) return;
    Unbuild(e);
    e->rb = rb;
    rb->entry_ = e;
    rb->force_ = rb->acceleration_ = rb->impulse_ = rb->velocityChange_ = Vec3{};
    rb->torque_ = rb->angularAcceleration_ = rb->angularImpulse_ = rb->angularVelocityChange_ = Vec3{};
    orderDirty_ = true;
}

void PhysicsWorld::Unregister(RigidBody* rb) {
    BodyEntry* e = rb->entry_;
    if (!e) return;
    Unbuild(e);  // keeps the body's velocity on the component
    e->rb = nullptr;
    rb->entry_ = nullptr;
    orderDirty_ = true;
    Release(e);
}

void PhysicsWorld::Register(Collider* c) {
    GameObject* go = c->gameObject();
    if (!go || c->entry_) return;
    BodyEntry* e = EntryFor(go);
    Unbuild(e);
    e->colliders.push_back(c);
    c->entry_ = e;
    orderDirty_ = true;
}

void PhysicsWorld::Unregister(Collider* c) {
    BodyEntry* e = c->entry_;
    if (!e) return;
    Unbuild(e);
    e->colliders.erase(std::remove(e->colliders.begin(), e->colliders.end(), c), e->colliders.end());
    c->entry_ = nullptr;
    orderDirty_ = true;
    Release(e);
}

btRigidBody* PhysicsWorld::BodyOf(const RigidBody* rb) const {
    BodyEntry* e = rb->entry_;
    return e && e->body && e->kind == BodyKind::Dynamic ? e->body.get() : nullptr;
}

void PhysicsWorld::Unbuild(BodyEntry* e) {
    if (!e->body) return;
    if (e->rb && e->kind == BodyKind::Dynamic) {
        e->rb->velocity_ = V(e->body->getLinearVelocity());
        e->rb->angularVelocity_ = V(e->body->getAngularVelocity());
    }
    if (world_) world_->removeRigidBody(e->body.get());
    e->body.reset();
    e->shapes.clear();
    e->sharedMeshes.clear();
    e->builtColliders.clear();
    e->shapeSig.clear();
    e->shapeRefs.clear();
    e->paramSig.clear();
}

void PhysicsWorld::Build(BodyEntry* e) {
    EnsureWorld();
    Transform* t = e->go->transform();
    const Vec3 scale = Abs(t->lossyScale());
    e->kind = KindOf(e);
    e->thickness = 0;
    e->shapeSig.clear();
    e->shapeRefs.clear();
    SigWriter w{e->shapeSig, e->shapeRefs};
    {
        Vec3 s = t->lossyScale();
        for (float v : {float(e->kind), s.x, s.y, s.z}) w.Put(v);
    }
    for (Collider* c : e->colliders) ShapeSig(c, ShapeTagOf(c), w);

    struct Child {
        btCollisionShape* shape;
        Vec3 offset;
        Collider* collider;
    };
    std::vector<Child> children;
    bool hasMesh = false;
    for (Collider* c : e->colliders) {
        std::unique_ptr<btCollisionShape> s;
        Vec3 center{};
        switch (ShapeTagOf(c)) {
            case kBox: {
                auto* b = static_cast<BoxCollider*>(c);
                s = std::make_unique<btBoxShape>(B(Abs(Vec3::Scale(b->size, scale)) * 0.5f));
                center = b->center;
                break;
            }
            case kSphere: {
                auto* sp = static_cast<SphereCollider*>(c);
                s = std::make_unique<btSphereShape>(std::fabs(sp->radius) * std::max({scale.x, scale.y, scale.z}));
                center = sp->center;
                break;
            }
            case kCapsule: {
                auto* k = static_cast<CapsuleCollider*>(c);
                int axis = std::clamp(k->direction, 0, 2);
                float r = std::fabs(k->radius) * std::max(Comp(scale, (axis + 1) % 3), Comp(scale, (axis + 2) % 3));
                float h = std::max(0.0f, std::fabs(k->height) * Comp(scale, axis) - 2 * r);
                if (axis == 0) s = std::make_unique<btCapsuleShapeX>(r, h);
                else if (axis == 1) s = std::make_unique<btCapsuleShape>(r, h);
                else s = std::make_unique<btCapsuleShapeZ>(r, h);
                center = k->center;
                break;
            }
            case kCylinder: {
                auto* y = static_cast<CylinderCollider*>(c);
                float r = std::fabs(y->radius) * std::max(scale.x, scale.z);
                s = std::make_unique<btCylinderShape>(btVector3(r, std::fabs(y->height) * scale.y * 0.5f, r));
                center = y->center;
                break;
            }
            case kMesh: {
                auto* mf = e->go->GetComponent<MeshFilter>();
                const Mesh* m = mf ? mf->GetMesh() : nullptr;
                if (!m || m->indices.size() < 3) continue;
                if (e->kind == BodyKind::Dynamic) {
                    auto hull = std::make_unique<btConvexHullShape>();
                    for (const Vec3& p : m->positions) hull->addPoint(B(Vec3::Scale(p, scale)), false);
                    hull->recalcLocalAabb();
                    s = std::move(hull);
                    break;
                }
                std::shared_ptr<const StaticMeshShape> cached = StaticMeshShapeFor(*m, scale);
                if (!cached) continue;
                e->sharedMeshes.push_back(cached);
                children.push_back({cached->bvh.get(), Vec3::Scale(center, t->lossyScale()), c});
                hasMesh = true;
                continue;
            }
            default:
                continue;
        }
        children.push_back({s.get(), Vec3::Scale(center, t->lossyScale()), c});
        e->shapes.push_back(std::move(s));
    }

    btCollisionShape* root = nullptr;
    e->compound = children.size() > 1 || (children.size() == 1 && children[0].offset != Vec3{});
    if (e->compound) {
        auto comp = std::make_unique<btCompoundShape>(true, static_cast<int>(children.size()));
        for (const Child& ch : children) {
            comp->addChildShape(btTransform(btQuaternion::getIdentity(), B(ch.offset)), ch.shape);
            e->builtColliders.push_back(ch.collider);
        }
        root = comp.get();
        e->shapes.push_back(std::move(comp));
    } else if (children.size() == 1) {
        root = children[0].shape;
        e->builtColliders.push_back(children[0].collider);
    } else {
        auto empty = std::make_unique<btEmptyShape>();
        root = empty.get();
        e->shapes.push_back(std::move(empty));
    }

    const bool dynamic = e->kind == BodyKind::Dynamic;
    float mass = 0;
    btVector3 inertia(0, 0, 0);
    if (dynamic) {
        mass = e->rb->mass > 0 ? e->rb->mass : 1.0f;
        if (children.empty()) inertia = btVector3(mass, mass, mass);
        else root->calculateLocalInertia(mass, inertia);
    }
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, root, inertia);
    info.m_startWorldTransform = PoseOf(t, &e->lastPos, &e->lastRot);
    info.m_friction = 0.6f;
    info.m_rollingFriction = 0;
    info.m_restitution = 0;
    info.m_linearSleepingThreshold = 0.1f;
    info.m_angularSleepingThreshold = 0.1f;
    e->body = std::make_unique<btRigidBody>(info);
    btRigidBody* body = e->body.get();
    body->setUserPointer(e);
    int group = btBroadphaseProxy::DefaultFilter, mask = btBroadphaseProxy::AllFilter;
    if (e->kind == BodyKind::Kinematic) {
        body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        body->setActivationState(DISABLE_DEACTIVATION);
    }
    if (e->kind != BodyKind::Dynamic) {
        group = btBroadphaseProxy::StaticFilter;
        mask = btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter;
    }
    if (children.empty()) group = mask = 0;  // a body without colliders touches nothing
    if (hasMesh) body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    if (dynamic && !children.empty()) {
        // Swept against what it moves towards once it covers half its thickness in a step, so a fast
        // drop does not sink into a thin board (a mesh has no inside to push it back out of).
        btVector3 lo, hi;
        root->getAabb(btTransform::getIdentity(), lo, hi);
        btVector3 half = (hi - lo) * 0.5f;
        float thin = std::min({half.x(), half.y(), half.z()});
        e->thickness = thin;
        body->setCcdMotionThreshold(thin * 0.5f);
        body->setCcdSweptSphereRadius(thin * 0.8f);
    }
    if (dynamic) {
        body->setLinearVelocity(B(e->rb->velocity_));
        body->setAngularVelocity(B(e->rb->angularVelocity_));
    }
    ApplyParams(e, true);
    e->restFor = -1;
    world_->addRigidBody(body, group, mask);
    if (dynamic && e->rb->sleepRequested_) {
        body->setActivationState(ISLAND_SLEEPING);
        e->rb->sleepRequested_ = false;
    }
}

void PhysicsWorld::ApplyParams(BodyEntry* e, bool force) {
    if (e->kind != BodyKind::Dynamic) return;
    RigidBody* rb = e->rb;
    const float p[] = {rb->mass, rb->drag, rb->angularDrag, rb->useGravity ? 1.0f : 0.0f, float(rb->constraints), lastDt_,
                       gravity_.x, gravity_.y, gravity_.z};
    if (!force && std::equal(std::begin(p), std::end(p), e->paramSig.begin(), e->paramSig.end())) return;
    e->paramSig.assign(std::begin(p), std::end(p));
    btRigidBody* body = e->body.get();
    float mass = rb->mass > 0 ? rb->mass : 1.0f;
    btVector3 inertia(mass, mass, mass);
    if (!e->builtColliders.empty()) body->getCollisionShape()->calculateLocalInertia(mass, inertia);
    body->setMassProps(mass, inertia);
    body->setDamping(DampingFor(rb->drag, lastDt_), DampingFor(rb->angularDrag, lastDt_));
    const int c = rb->constraints;
    body->setLinearFactor(btVector3(c & RigidbodyConstraints::FreezePositionX ? 0 : 1, c & RigidbodyConstraints::FreezePositionY ? 0 : 1,
                                    c & RigidbodyConstraints::FreezePositionZ ? 0 : 1));
    body->setAngularFactor(btVector3(c & RigidbodyConstraints::FreezeRotationX ? 0 : 1, c & RigidbodyConstraints::FreezeRotationY ? 0 : 1,
                                     c & RigidbodyConstraints::FreezeRotationZ ? 0 : 1));
    if (rb->useGravity) {
        body->setFlags(body->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        body->setGravity(B(gravity_));
    } else {
        body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        body->setGravity(btVector3(0, 0, 0));
    }
    body->updateInertiaTensor();
}

// A collider's type never changes, so the cast chain is asked once per collider.
int PhysicsWorld::ShapeTagOf(Collider* c) {
    if (c->shapeTag_ < 0) {
        if (dynamic_cast<BoxCollider*>(c)) c->shapeTag_ = kBox;
        else if (dynamic_cast<SphereCollider*>(c)) c->shapeTag_ = kSphere;
        else if (dynamic_cast<CapsuleCollider*>(c)) c->shapeTag_ = kCapsule;
        else if (dynamic_cast<CylinderCollider*>(c)) c->shapeTag_ = kCylinder;
        else if (dynamic_cast<MeshCollider*>(c)) c->shapeTag_ = kMesh;
        else c->shapeTag_ = 0;
    }
    return c->shapeTag_;
}

void PhysicsWorld::SyncEntry(BodyEntry* e) {
    if (!e->go) return;
    Transform* t = e->go->transform();
    // Shape signature: kind, scale, then each collider's parameters. Checked against the built one in
    // place; written out only when the body is (re)built.
    BodyKind kind = KindOf(e);
    Vec3 s = t->lossyScale();
    bool same = false;
    if (e->body && kind == e->kind) {
        SigMatcher m{e->shapeSig, e->shapeRefs};
        for (float v : {float(kind), s.x, s.y, s.z}) m.Put(v);
        for (Collider* c : e->colliders) ShapeSig(c, ShapeTagOf(c), m);
        same = m.Done();
    }
    if (e->body && !same) Unbuild(e);
    if (!e->body) {
        Build(e);
        return;
    }
    ApplyParams(e, false);
    Vec3 pos = t->position();
    Quat rot = t->rotation();
    if (pos == e->lastPos && rot == e->lastRot) return;
    e->lastPos = pos;
    e->lastRot = rot;
    btTransform xf(B(rot), B(pos));
    btRigidBody* body = e->body.get();
    body->setWorldTransform(xf);
    if (e->kind == BodyKind::Dynamic) {
        // Moved by code: a teleport. Velocity is kept, as setting a transform does elsewhere.
        body->setInterpolationWorldTransform(xf);
        body->activate(true);
        e->restFor = -1;
    }
    // A kinematic body's step velocity comes from its previous pose (Bullet's saveKinematicState), so
    // dynamic bodies it sweeps into are pushed, not tunnelled.
    if (world_) world_->updateSingleAabb(body);
}

void PhysicsWorld::Reorder() {
    if (!orderDirty_) return;
    orderDirty_ = false;
    for (BodyEntry* e : entries_) e->rank = 0;
    rigidBodies_.clear();
    uint64_t rank = 0;
    for (Component* c : World::Get().components()) {
        BodyEntry* e = nullptr;
        // Read off the type registry: the runtime's casts over every component of the scene took
        // 100 to 200 us on each frame after a body came or went.
        if (auto* rb = ComponentCast<RigidBody>(c)) {
            e = rb->entry_;
            if (e) rigidBodies_.push_back(rb);
        } else if (auto* col = ComponentCast<Collider>(c)) {
            e = col->entry_;
        }
        if (e && e->rank == 0) e->rank = ++rank;
    }
    std::stable_sort(entries_.begin(), entries_.end(), [](const BodyEntry* a, const BodyEntry* b) {
        if (a->rank != b->rank) return a->rank < b->rank;
        return a->serial < b->serial;
    });
}

void PhysicsWorld::Sync() {
    if (entries_.empty()) return;
    Reorder();
    for (BodyEntry* e : entries_) SyncEntry(e);
}

std::vector<RigidBody*> PhysicsWorld::AllRigidBodies() {
    Reorder();
    std::vector<RigidBody*> out;
    out.reserve(rigidBodies_.size());
    for (RigidBody* rb : rigidBodies_)
        if (!rb->gameObject()->destroying()) out.push_back(rb);
    return out;
}

void PhysicsWorld::SetGravity(Vec3 g) {
    gravity_ = g;
    if (world_) world_->setGravity(B(g));
}

bool PhysicsWorld::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, int layerMask) {
    Sync();
    if (!world_) return false;
    Vec3 dir = ray.direction.Normalized();
    if (dir == Vec3{} || !(maxDistance > 0)) return false;
    // An unlimited ray is cut where it leaves the world's bounds: a long ray costs precision in the hit
    // fraction, so it is kept as short as the world allows.
    btVector3 lo, hi;
    broadphase_->getBroadphaseAabb(lo, hi);
    float reach = 0;
    for (int k = 0; k < 8; ++k) {
        Vec3 corner{(k & 1) ? hi.x() : lo.x(), (k & 2) ? hi.y() : lo.y(), (k & 4) ? hi.z() : lo.z()};
        reach = std::max(reach, Vec3::Distance(corner, ray.origin));
    }
    float length = std::min(maxDistance, reach + 1.0f);
    btVector3 from = B(ray.origin), to = B(ray.origin + dir * length);
    RayCallback cb(from, to, layerMask);
    cb.m_flags = btTriangleRaycastCallback::kF_FilterBackfaces;
    world_->rayTest(from, to, cb);
    if (!cb.hasHit()) return false;
    auto* e = static_cast<BodyEntry*>(cb.m_collisionObject->getUserPointer());
    Collider* c = e->builtColliders[0];
    if (e->compound && cb.part >= 0 && cb.part < static_cast<int>(e->builtColliders.size())) c = e->builtColliders[cb.part];
    hit.collider = c;
    hit.gameObject = e->go;
    hit.rigidbody = e->rb;
    hit.distance = cb.m_closestHitFraction * length;
    hit.point = ray.origin + dir * hit.distance;
    hit.normal = V(cb.m_hitNormalWorld).Normalized();
    return true;
}

namespace {
// Bullet's contacts hold only while a step's push moves a body a small part of its thickness: pulls
// of hundreds of newtons on a packed pile of discs press them over each other's rims, and the discs
// pressed down go through a thin board. So a step is split until no body's push, from rest, moves it
// more than half its half thickness t in a substep h (a h^2 / 2 <= t / 2), or an eighth of it while
// it touches another moving body. A disc 0.096 thick (t = 0.048) keeps whole steps of 0.02 s up to
// 120 N/kg, or 30 N/kg while pressed, so a piece pushed by a few pulls steps as it always did.
constexpr float kPressedShare = 0.25f;
constexpr int kMaxSubsteps = 8;  // bounds the cost of a step
constexpr int kCappedPasses = 2;  // solver passes of a step split kMaxSubsteps ways, per usual pass
}  // namespace

int PhysicsWorld::ApplyForces(float dt) {
    float hardest = 0;  // the largest push per unit of mass and allowed travel (1/s^2)
    for (BodyEntry* e : entries_) {
        RigidBody* rb = e->rb;
        if (!rb) continue;
        if (e->kind == BodyKind::Dynamic && e->body) {
            btRigidBody* b = e->body.get();
            bool any = false;
            auto nz = [&](Vec3 v) { return v != Vec3{} ? (any = true) : false; };
            if (nz(rb->impulse_)) b->applyCentralImpulse(B(rb->impulse_));
            if (nz(rb->velocityChange_)) b->setLinearVelocity(b->getLinearVelocity() + B(rb->velocityChange_) * b->getLinearFactor());
            if (nz(rb->force_)) b->applyCentralForce(B(rb->force_));
            if (nz(rb->acceleration_)) b->applyCentralForce(B(rb->acceleration_ * (rb->mass > 0 ? rb->mass : 1.0f)));
            if (nz(rb->angularImpulse_)) b->applyTorqueImpulse(B(rb->angularImpulse_));
            if (nz(rb->angularVelocityChange_))
                b->setAngularVelocity(b->getAngularVelocity() + B(rb->angularVelocityChange_) * b->getAngularFactor());
            if (nz(rb->torque_)) b->applyTorque(B(rb->torque_));
            // A steady push (force, torque) leaves a body that came to rest under it asleep, as a pile
            // of magnets pulling each other does; a different one wakes it, and so does anything that
            // changes velocity outright. Only a sleeping body is woken: waking an awake one would
            // restart its clock towards sleep every step.
            const Vec3 push = rb->force_ + rb->acceleration_ * (rb->mass > 0 ? rb->mass : 1.0f), twist = rb->torque_;
            bool kick = rb->impulse_ != Vec3{} || rb->velocityChange_ != Vec3{} || rb->angularImpulse_ != Vec3{} ||
                        rb->angularVelocityChange_ != Vec3{} || rb->angularAcceleration_ != Vec3{};
            if (nz(rb->angularAcceleration_))
                b->setAngularVelocity(b->getAngularVelocity() + B(rb->angularAcceleration_ * dt) * b->getAngularFactor());
            const bool steady = std::memcmp(&push, &e->lastPush, sizeof push) == 0 && std::memcmp(&twist, &e->lastTwist, sizeof twist) == 0;
            e->lastPush = push, e->lastTwist = twist;
            // A kick also wakes a body marked to sleep at the next step (its group quiet for long
            // enough), which would otherwise sleep with the kick's velocity unspent.
            if (any && (kick ? b->getActivationState() != ACTIVE_TAG : !b->isActive() && !steady)) b->activate(true);
            if (kick) e->restFor = -1;  // moved on purpose: its rest starts over
            if (e->thickness > 0) {
                const float travel = e->thickness * (e->pressedStep != 0 && e->pressedStep == step_ ? kPressedShare : 1.0f);
                hardest = std::max(hardest, push.Length() / (rb->mass > 0 ? rb->mass : 1.0f) / travel);
            }
        }
        rb->force_ = rb->acceleration_ = rb->impulse_ = rb->velocityChange_ = Vec3{};
        rb->torque_ = rb->angularAcceleration_ = rb->angularImpulse_ = rb->angularVelocityChange_ = Vec3{};
    }
    const float parts = std::ceil(dt * std::sqrt(hardest));  // substeps h = dt / parts with h^2 hardest <= 1
    return parts > 1 ? static_cast<int>(std::min(parts, float(kMaxSubsteps))) : 1;
}

namespace {
// Bullet counts a body towards sleep only while its speed stays under the sleeping threshold. A disc
// squeezed in a pile of magnets pulling each other with hundreds of newtons never does: the solver's
// friction at its rims leaves it a vertical speed of 0.1 to 0.2 every step while it goes nowhere
// (within 0.04 of one place for seconds), and one such disc keeps the whole touching group awake. So
// a body also counts as resting once it has kept within a quarter of what the threshold lets it
// travel in the window (0.1 at 0.1 u/s; turns alike, in radians) for twice Bullet's sleep delay
// (4 s). A body that slows to a stop is at rest by Bullet's own count sooner, so only bodies jittering
// in place are put to sleep by this.
constexpr float kRestWindowDelays = 2;  // the window, in Bullet's sleep delays
constexpr float kRestShare = 0.25f;     // of the threshold times the window
}  // namespace

void PhysicsWorld::KeepRestClocks(float h) {
    const float window = kRestWindowDelays * gDeactivationTime;
    for (BodyEntry* e : entries_) {
        if (e->kind != BodyKind::Dynamic || !e->body) continue;
        btRigidBody* b = e->body.get();
        const btTransform& xf = b->getWorldTransform();
        const int state = b->getActivationState();
        const float drift = kRestShare * window * b->getLinearSleepingThreshold(),
                    turn = kRestShare * window * b->getAngularSleepingThreshold();
        if (state == ISLAND_SLEEPING || state == DISABLE_DEACTIVATION || e->restFor < 0 ||
            (xf.getOrigin() - e->restAt).length2() > drift * drift || xf.getRotation().angleShortestPath(e->restTurn) > turn) {
            e->restAt = xf.getOrigin();
            e->restTurn = xf.getRotation();
            e->restFor = 0;
            continue;
        }
        e->restFor += h;
        // Bullet puts the group to sleep at its next step if no body in it is ACTIVE_TAG.
        if (e->restFor > window && state == ACTIVE_TAG) b->setActivationState(WANTS_DEACTIVATION);
    }
}

void PhysicsWorld::WriteBack() {
    for (BodyEntry* e : entries_) {
        if (e->kind != BodyKind::Dynamic || !e->body || !e->body->isActive()) continue;
        const btTransform& xf = e->body->getWorldTransform();
        Vec3 pos = V(xf.getOrigin());
        Quat rot = Q(xf.getRotation());
        if (pos == e->lastPos && rot == e->lastRot) continue;
        Transform* t = e->go->transform();
        t->SetPosition(pos);
        t->SetRotation(rot);
        // What the transform now reads, so rounding in its local/world conversion is not taken for a teleport.
        e->lastPos = t->position();
        e->lastRot = t->rotation();
    }
}

// Each step costs one lookup per touching pair; only a pair that starts touching gathers its contacts
// and object references, and only one that stops is erased.
void PhysicsWorld::DetectContacts() {
    ++step_;
    startScratch_.clear();
    const int n = dispatcher_->getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
        const int points = m->getNumContacts();
        int first = 0;
        while (first < points && m->getContactPoint(first).getDistance() > Physics::kContactOffset) ++first;
        if (first == points) continue;
        auto* e0 = static_cast<BodyEntry*>(m->getBody0()->getUserPointer());
        auto* e1 = static_cast<BodyEntry*>(m->getBody1()->getUserPointer());
        if (!e0 || !e1 || !e0->go || !e1->go) continue;
        if (e0->kind != BodyKind::Dynamic && e1->kind != BodyKind::Dynamic) continue;
        if (e0->kind == BodyKind::Dynamic && e1->kind == BodyKind::Dynamic) e0->pressedStep = e1->pressedStep = step_;
        if (e0->builtColliders.empty() || e1->builtColliders.empty()) continue;
        // Key and "a" side: the lower serial, so a pair has one key whichever way Bullet orders it.
        const bool swap = e1->serial < e0->serial;
        BodyEntry* ea = swap ? e1 : e0;
        BodyEntry* eb = swap ? e0 : e1;
        const PairKey key{ea->serial, eb->serial};
        auto [it, fresh] = pairs_.try_emplace(key);
        PairState& ps = it->second;
        if (!fresh && ps.seenStep != step_) {
            // Touching on, or again within the debounce: not a start.
            ps.missed = 0;
            ps.seenStep = step_;
            ps.startAt = -1;
            continue;
        }
        if (!fresh && ps.startAt < 0) continue;  // another manifold of a pair already known this step
        PendingContact* pc = nullptr;
        if (fresh) {
            ps.seenStep = step_;
            ps.startAt = static_cast<int>(startScratch_.size());
            startScratch_.emplace_back(key, PendingContact{});
            pc = &startScratch_.back().second;
            auto pick = [](BodyEntry* e, int index) {
                if (e->compound && index >= 0 && index < static_cast<int>(e->builtColliders.size())) return e->builtColliders[index];
                return e->builtColliders[0];
            };
            const btManifoldPoint& p = m->getContactPoint(first);
            int ia = swap ? p.m_index1 : p.m_index0;
            int ib = swap ? p.m_index0 : p.m_index1;
            pc->a = ea->go;
            pc->b = eb->go;
            pc->colliderA = pick(ea, ia);
            pc->colliderB = pick(eb, ib);
            pc->rbA = ea->rb;
            pc->rbB = eb->rb;
            pc->rankA = ea->rank;
            pc->rankB = eb->rank;
        } else {
            pc = &startScratch_[static_cast<size_t>(ps.startAt)].second;  // a started pair's next manifold
        }
        for (int k = first; k < points; ++k) {
            const btManifoldPoint& p = m->getContactPoint(k);
            if (p.getDistance() > Physics::kContactOffset) continue;
            // normalWorldOnB points from body1 towards body0.
            Vec3 normal = V(p.m_normalWorldOnB);
            if (swap) normal = -normal;
            Vec3 point = (V(p.getPositionWorldOnA()) + V(p.getPositionWorldOnB())) * 0.5f;
            pc->contacts.push_back({point, normal, p.getDistance()});
        }
    }

    // Debounce: a pair has separated once it missed kSeparationSteps steps in a row.
    for (auto it = pairs_.begin(); it != pairs_.end();) {
        if (it->second.seenStep != step_ && ++it->second.missed >= Physics::kSeparationSteps) it = pairs_.erase(it);
        else ++it;
    }

    // Delivered by the objects' creation order; pairs of the same two ranks by key, as they always were.
    std::sort(startScratch_.begin(), startScratch_.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<PendingContact> starts;
    starts.reserve(startScratch_.size());
    for (auto& [key, pc] : startScratch_) starts.push_back(std::move(pc));
    startScratch_.clear();
    std::stable_sort(starts.begin(), starts.end(), [](const PendingContact& x, const PendingContact& y) {
        auto kx = std::minmax(x.rankA, x.rankB), ky = std::minmax(y.rankA, y.rankB);
        return kx < ky;
    });

    auto deliver = [](GameObject* to, const Collision& col) {
        std::vector<Ref<Component>> comps;
        for (const auto& c : to->components()) comps.push_back(c.get());
        Ref<GameObject> self = to;
        for (auto& rc : comps) {
            // A callback may hide or destroy either object; the rest of the pair's calls then stop.
            if (!self || !self->activeInHierarchy() || self->destroying()) return;
            if (Component* c = rc.get()) c->OnCollisionEnter(col);
        }
    };
    for (PendingContact& pc : starts) {
        GameObject* a = pc.a.get();
        GameObject* b = pc.b.get();
        if (!a || !b) continue;
        Collision forA{b, pc.colliderB.get(), pc.rbB.get(), pc.contacts};
        Collision forB{a, pc.colliderA.get(), pc.rbA.get(), pc.contacts};
        for (ContactPoint& cp : forB.contacts) cp.normal = -cp.normal;
        if (a->activeInHierarchy() && b->activeInHierarchy()) deliver(a, forA);
        if (pc.a && pc.b && a->activeInHierarchy() && b->activeInHierarchy()) deliver(b, forB);
    }
}

void PhysicsWorld::FixedStep(float dt) {
    if (entries_.empty()) return;
    if (dt != lastDt_) lastDt_ = dt;  // damping depends on the step; ApplyParams notices
    Sync();
    if (!world_) return;
    const int parts = ApplyForces(dt);
    if (parts == 1) {
        world_->stepSimulation(dt, 0);
        KeepRestClocks(dt);
    } else {
        // Each Bullet step clears the pushes, so the later substeps get them again. Impulses and
        // velocity changes were applied once, to the velocities. A kinematic body moved by code sweeps
        // in the first substep.
        pushScratch_.clear();
        for (BodyEntry* e : entries_)
            if (e->kind == BodyKind::Dynamic && e->body)
                pushScratch_.push_back({e->body.get(), e->body->getTotalForce(), e->body->getTotalTorque()});
        // A step split as far as it goes still moves bodies more than its contacts hold in one
        // solve; twice the solver's passes keep a heap pressed onto the board within its margin.
        btContactSolverInfo& solve = world_->getSolverInfo();
        const int passes = solve.m_numIterations;
        if (parts == kMaxSubsteps) solve.m_numIterations = passes * kCappedPasses;
        for (int k = 0; k < parts; ++k) {
            if (k > 0)
                for (const HeldPush& p : pushScratch_) p.body->applyCentralForce(p.force), p.body->applyTorque(p.torque);
            world_->stepSimulation(dt / static_cast<float>(parts), 0);
            KeepRestClocks(dt / static_cast<float>(parts));
        }
        solve.m_numIterations = passes;
    }
    WriteBack();
    DetectContacts();
}

void PhysicsWorld::SceneLoaded() {
    if (const auto& sf = World::Get().sceneFile()) SetGravity(sf->gravity);
    // A static mesh's shape takes milliseconds to build. Built here, while the scene loads, for the
    // objects the scene starts hidden as well, the frame that first shows one (a board when a level
    // starts) finds it kept instead of building it then.
    for (MeshCollider* c : World::Get().FindObjectsOfType<MeshCollider>(true)) {
        GameObject* go = c->gameObject();
        if (!go || go->destroying()) continue;
        if (auto* rb = go->GetComponent<RigidBody>(); rb && !rb->isKinematic()) continue;  // a hull, not a kept mesh
        auto* mf = go->GetComponent<MeshFilter>();
        const Mesh* m = mf ? mf->GetMesh() : nullptr;
        if (m && m->indices.size() >= 3) StaticMeshShapeFor(*m, Abs(go->transform()->lossyScale()));
    }
    // So is the Bullet world: its collision pools (some 4 MB, written through as they are set up)
    // took 1 to 3 ms on the first frame with a body, the first frame of a level. An empty world
    // steps nothing and answers no ray, so making it now changes no result.
    EnsureWorld();
}

void PhysicsWorld::SceneUnloading() {
    // Survivors of the reload are rebuilt into a fresh world at the next sync.
    DropWorld();
}

}  // namespace detail
}  // namespace orb
