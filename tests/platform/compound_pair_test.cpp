// Pairs of one-child compound shapes (a collider set off its body's origin, as a magnet's is) get an
// algorithm of their own, which must give Bullet's own contacts to the bit: the same poses, the same
// manifolds, every step, while pairs start touching, press, part and meet again.
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/physics/OneChildCompoundPair.h"

namespace orb::test {
namespace {

// A Bullet world on its own, with the game's one-child algorithm or with Bullet's.
struct Sim {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;

    explicit Sim(bool oneChild) {
        if (oneChild) detail::UseOneChildCompoundPairs(dispatcher);
        world.setGravity({0, -9.81f, 0});
        Add(Own(std::make_unique<btBoxShape>(btVector3(10, 0.5f, 10))), {0, -0.5f, 0}, 0);
    }
    ~Sim() {
        for (auto& b : bodies) world.removeRigidBody(b.get());
    }
    btCollisionShape* Own(std::unique_ptr<btCollisionShape> s) {
        shapes.push_back(std::move(s));
        return shapes.back().get();
    }
    // A compound of the given children, each a cylinder 0.2 wide and 0.1 thick.
    btCollisionShape* Compound(const std::vector<btTransform>& children) {
        auto c = std::make_unique<btCompoundShape>(true, static_cast<int>(children.size()));
        for (const btTransform& at : children) c->addChildShape(at, Own(std::make_unique<btCylinderShape>(btVector3(0.1f, 0.05f, 0.1f))));
        return Own(std::move(c));
    }
    btRigidBody* Add(btCollisionShape* shape, btVector3 at, float mass) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0) shape->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
        info.m_startWorldTransform.setOrigin(at);
        info.m_friction = 0.6f;
        bodies.push_back(std::make_unique<btRigidBody>(info));
        world.addRigidBody(bodies.back().get());
        return bodies.back().get();
    }
};

// Every bit of every pose and velocity, and of every contact of every manifold in the dispatcher's order.
std::vector<uint32_t> Bits(Sim& s) {
    std::vector<uint32_t> out;
    auto put = [&](const btVector3& v) {
        for (int k = 0; k < 3; ++k) {
            uint32_t u;
            std::memcpy(&u, &v[k], 4);
            out.push_back(u);
        }
    };
    for (auto& b : s.bodies) {
        const btTransform& xf = b->getWorldTransform();
        put(xf.getOrigin());
        for (int r = 0; r < 3; ++r) put(xf.getBasis()[r]);
        put(b->getLinearVelocity());
        put(b->getAngularVelocity());
    }
    for (int i = 0; i < s.dispatcher.getNumManifolds(); ++i) {
        const btPersistentManifold* m = s.dispatcher.getManifoldByIndexInternal(i);
        out.push_back(static_cast<uint32_t>(m->getNumContacts()));
        for (int k = 0; k < m->getNumContacts(); ++k) {
            const btManifoldPoint& p = m->getContactPoint(k);
            put(p.m_positionWorldOnA);
            put(p.m_normalWorldOnB);
            put(btVector3(p.m_distance1, p.m_appliedImpulse, float(p.m_index0 * 8 + p.m_index1)));
        }
    }
    return out;
}

TEST(OneChildCompoundPair, GivesBulletsOwnContactsToTheBit) {
    struct Case {
        const char* what;
        int twoChildEvery;  // every n-th body is a compound of two children (0: none)
        float tilt;         // radians: the child's own rotation in its body
        float pull;         // N towards the middle, on each body
    };
    for (const Case& c : {Case{"magnet-like discs, child 0.05 above the origin", 0, 0, 40},
                          Case{"tilted children, hard pull", 0, 0.4f, 200},
                          Case{"one in three with two children", 3, 0.2f, 40}}) {
        SCOPED_TRACE(c.what);
        Sim a(false), b(true);
        for (Sim* s : {&a, &b})
            for (int k = 0; k < 36; ++k) {
                btTransform child(btQuaternion(btVector3(1, 0, 0), c.tilt), btVector3(0, 0.05f, 0));
                std::vector<btTransform> children{child};
                if (c.twoChildEvery && k % c.twoChildEvery == 0) children.push_back(btTransform(btQuaternion::getIdentity(), btVector3(0.15f, 0.05f, 0)));
                btRigidBody* body = s->Add(s->Compound(children), btVector3(float(k % 6) * 0.35f - 0.9f, 0.02f + float(k % 4) * 0.12f, float(k / 6) * 0.35f - 0.9f), 1);
                body->setActivationState(DISABLE_DEACTIVATION);
            }
        // Pulled together, pushed apart (pairs part and their child algorithms go), pulled together again.
        // The one-child pairs must run the one-child algorithm, the others Bullet's (pair-steps of each).
        int differing = -1, oneChild = 0, bullets = 0;
        for (int step = 0; step < 300 && differing < 0; ++step) {
            const float sign = (step / 100) % 2 ? -0.3f : 1.0f;
            for (Sim* s : {&a, &b})
                for (size_t k = 1; k < s->bodies.size(); ++k) {
                    btRigidBody* body = s->bodies[k].get();
                    btVector3 in = -body->getWorldTransform().getOrigin();
                    in.setY(0);
                    if (in.length2() > 1e-8f) body->applyCentralForce(in.normalized() * c.pull * sign);
                }
            a.world.stepSimulation(0.02f, 0);
            b.world.stepSimulation(0.02f, 0);
            if (Bits(a) != Bits(b)) differing = step;
            btBroadphasePairArray& pairs = b.broadphase.getOverlappingPairCache()->getOverlappingPairArray();
            for (int i = 0; i < pairs.size(); ++i) {
                auto* o0 = static_cast<btCollisionObject*>(pairs[i].m_pProxy0->m_clientObject);
                auto* o1 = static_cast<btCollisionObject*>(pairs[i].m_pProxy1->m_clientObject);
                if (!pairs[i].m_algorithm || !o0->getCollisionShape()->isCompound() || !o1->getCollisionShape()->isCompound()) continue;
                const bool both1 = static_cast<btCompoundShape*>(o0->getCollisionShape())->getNumChildShapes() == 1 &&
                                   static_cast<btCompoundShape*>(o1->getCollisionShape())->getNumChildShapes() == 1;
                const bool bullet = dynamic_cast<btCompoundCompoundCollisionAlgorithm*>(pairs[i].m_algorithm) != nullptr;
                EXPECT_NE(both1, bullet);
                (bullet ? bullets : oneChild)++;
            }
        }
        EXPECT_EQ(differing, -1) << "first step whose poses or contacts differ";
        EXPECT_GT(oneChild, 3000);
        EXPECT_EQ(bullets > 0, c.twoChildEvery > 0);
    }
}

}  // namespace
}  // namespace orb::test
