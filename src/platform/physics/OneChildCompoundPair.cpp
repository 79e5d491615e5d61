#include "platform/physics/OneChildCompoundPair.h"

#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <BulletCollision/CollisionDispatch/btActivatingCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <LinearMath/btAabbUtil2.h>

#include <new>

namespace orb::detail {

namespace {

bool OneChild(const btCollisionShape* s) {
    auto* c = static_cast<const btCompoundShape*>(s);
    const btDbvt* tree = c->getDynamicAabbTree();
    return c->getNumChildShapes() == 1 && tree && tree->m_root && tree->m_root->isleaf();
}

// Bullet's compound-against-compound algorithm keeps a hash of child pairs and walks both children's
// trees on a stack of 128 entries it allocates and fills on every call, per touching pair and step:
// a seventh of a packed pile's step. For one child each there is one child pair. This does what
// Bullet's does for it, in the same order with the same arithmetic, so contacts and every later bit
// are the same: refresh the child pair's contacts; if the children's bounds overlap (first the
// trees' conservative test, then the exact one), create the pair's algorithm if there is none and
// run it on the children at their world poses; drop it once the bounds part.
class OneChildCompoundPair : public btActivatingCollisionAlgorithm {
public:
    OneChildCompoundPair(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* w0,
                         const btCollisionObjectWrapper* w1)
        : btActivatingCollisionAlgorithm(ci, w0, w1), shared_(ci.m_manifold) {
        revision0_ = Compound(w0)->getUpdateRevision();
        revision1_ = Compound(w1)->getUpdateRevision();
    }
    ~OneChildCompoundPair() override { DropChild(); }

    void processCollision(const btCollisionObjectWrapper* w0, const btCollisionObjectWrapper* w1, const btDispatcherInfo& info,
                          btManifoldResult* out) override {
        const btCompoundShape* c0 = Compound(w0);
        const btCompoundShape* c1 = Compound(w1);
        if (c0->getUpdateRevision() != revision0_ || c1->getUpdateRevision() != revision1_) {
            DropChild();
            revision0_ = c0->getUpdateRevision();
            revision1_ = c1->getUpdateRevision();
        }
        if (child_) {
            manifolds_.resize(0);
            child_->getAllContactManifolds(manifolds_);
            for (int m = 0; m < manifolds_.size(); ++m)
                if (manifolds_[m]->getNumContacts()) {
                    out->setPersistentManifold(manifolds_[m]);
                    out->refreshContactPoints();
                    out->setPersistentManifold(nullptr);
                }
        }
        const btScalar gap = out->m_closestPointDistanceThreshold;
        const btVector3 gapVec(gap, gap, gap);
        const btDbvtNode* leaf0 = c0->getDynamicAabbTree()->m_root;
        const btDbvtNode* leaf1 = c1->getDynamicAabbTree()->m_root;
        {
            // The tree walk's test: child 1's local bounds carried into child 0's frame.
            const btTransform xform = w0->getWorldTransform().inverse() * w1->getWorldTransform();
            btVector3 lo, hi;
            btTransformAabb(leaf1->volume.Mins(), leaf1->volume.Maxs(), 0.f, xform, lo, hi);
            lo -= gapVec;
            hi += gapVec;
            if (Intersect(leaf0->volume, btDbvtAabbMm::FromMM(lo, hi))) Touch(w0, w1, c0, c1, info, out, gapVec);
        }
        if (child_) {
            btVector3 lo0, hi0, lo1, hi1;
            c0->getChildShape(0)->getAabb(w0->getWorldTransform() * c0->getChildTransform(0), lo0, hi0);
            lo0 -= gapVec;
            hi0 += gapVec;
            c1->getChildShape(0)->getAabb(w1->getWorldTransform() * c1->getChildTransform(0), lo1, hi1);
            lo1 -= gapVec;
            hi1 += gapVec;
            if (!TestAabbAgainstAabb2(lo0, hi0, lo1, hi1)) DropChild();
        }
    }

    // Asked only of a continuous dispatch, which the world never runs; Bullet's answers 0 too.
    btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&, btManifoldResult*) override { return 0; }

    void getAllContactManifolds(btManifoldArray& out) override {
        if (child_) child_->getAllContactManifolds(out);
    }

    struct CreateFunc : btCollisionAlgorithmCreateFunc {
        btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* w0,
                                                       const btCollisionObjectWrapper* w1) override {
            if (OneChild(w0->getCollisionShape()) && OneChild(w1->getCollisionShape())) {
                void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(OneChildCompoundPair));
                return new (mem) OneChildCompoundPair(ci, w0, w1);
            }
            return general.CreateCollisionAlgorithm(ci, w0, w1);
        }
        btCompoundCompoundCollisionAlgorithm::CreateFunc general;
    };

private:
    static const btCompoundShape* Compound(const btCollisionObjectWrapper* w) {
        return static_cast<const btCompoundShape*>(w->getCollisionShape());
    }

    void Touch(const btCollisionObjectWrapper* w0, const btCollisionObjectWrapper* w1, const btCompoundShape* c0, const btCompoundShape* c1,
               const btDispatcherInfo& info, btManifoldResult* out, const btVector3& gapVec) {
        const btCollisionShape* s0 = c0->getChildShape(0);
        const btCollisionShape* s1 = c1->getChildShape(0);
        const btTransform at0 = w0->getWorldTransform() * c0->getChildTransform(0);
        const btTransform at1 = w1->getWorldTransform() * c1->getChildTransform(0);
        btVector3 lo0, hi0, lo1, hi1;
        s0->getAabb(at0, lo0, hi0);
        s1->getAabb(at1, lo1, hi1);
        lo0 -= gapVec;
        hi0 += gapVec;
        if (gCompoundCompoundChildShapePairCallback && !gCompoundCompoundChildShapePairCallback(s0, s1)) return;
        if (!TestAabbAgainstAabb2(lo0, hi0, lo1, hi1)) return;
        btCollisionObjectWrapper child0(w0, s0, w0->getCollisionObject(), at0, -1, 0);
        btCollisionObjectWrapper child1(w1, s1, w1->getCollisionObject(), at1, -1, 0);
        // A closest-points query gets an algorithm of its own for this call only.
        const bool query = out->m_closestPointDistanceThreshold > 0;
        btCollisionAlgorithm* algo = nullptr;
        if (query) {
            algo = m_dispatcher->findAlgorithm(&child0, &child1, nullptr, BT_CLOSEST_POINT_ALGORITHMS);
        } else {
            if (!child_) child_ = m_dispatcher->findAlgorithm(&child0, &child1, shared_, BT_CONTACT_POINT_ALGORITHMS);
            algo = child_;
        }
        const btCollisionObjectWrapper* was0 = out->getBody0Wrap();
        const btCollisionObjectWrapper* was1 = out->getBody1Wrap();
        out->setBody0Wrap(&child0);
        out->setBody1Wrap(&child1);
        out->setShapeIdentifiersA(-1, 0);
        out->setShapeIdentifiersB(-1, 0);
        algo->processCollision(&child0, &child1, info, out);
        out->setBody0Wrap(was0);
        out->setBody1Wrap(was1);
        if (query) {
            algo->~btCollisionAlgorithm();
            m_dispatcher->freeCollisionAlgorithm(algo);
        }
    }

    void DropChild() {
        if (!child_) return;
        child_->~btCollisionAlgorithm();
        m_dispatcher->freeCollisionAlgorithm(child_);
        child_ = nullptr;
    }

    btPersistentManifold* shared_;
    btCollisionAlgorithm* child_ = nullptr;
    int revision0_ = 0, revision1_ = 0;
    btManifoldArray manifolds_;
};

}  // namespace

void UseOneChildCompoundPairs(btCollisionDispatcher& dispatcher) {
    static OneChildCompoundPair::CreateFunc create;
    dispatcher.registerCollisionCreateFunc(COMPOUND_SHAPE_PROXYTYPE, COMPOUND_SHAPE_PROXYTYPE, &create);
}

}  // namespace orb::detail
