/*
 * Answers which enabled 2D colliders a disc overlaps. Enabling a collider only puts it in a slot
 * table; its Box2D body is made, and later changes to transform or shape are picked up, when a
 * query runs. The query syncs the slots, takes candidates from Box2D, filters them by layer and
 * exact shape, and sorts them by rank. Each collider stores its own slot index, so that index and
 * the table must change together.
 */
#include "platform/physics/Physics2D.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/GameObject.h"
#include "platform/Transform.h"
#include "platform/World.h"

namespace orb {

ORB_IMPLEMENT_COMPONENT(Collider2D, Component)
void Collider2D::Reflect(TypeBuilder<Collider2D>& t) { t.Field("offset", &Collider2D::offset); }

ORB_IMPLEMENT_COMPONENT(CircleCollider2D, Collider2D)
void CircleCollider2D::Reflect(TypeBuilder<CircleCollider2D>& t) { t.Field("radius", &CircleCollider2D::radius); }

ORB_IMPLEMENT_COMPONENT(BoxCollider2D, Collider2D)
void BoxCollider2D::Reflect(TypeBuilder<BoxCollider2D>& t) { t.Field("size", &BoxCollider2D::size); }

// The Box2D world holds one static body per registered collider; its broadphase finds candidates and
// the exact test below decides (Box2D's polygons carry a skin that would make boxes look larger).
class Physics2DWorld {
public:
    static Physics2DWorld& Get() {
        static Physics2DWorld w;
        return w;
    }

    // A collider that already has a slot is left alone, so repeated calls add no duplicate. The
    // body stays null until the next query syncs the slot.
    void Register(Collider2D* c) {
        if (c->slot_ >= 0) return;
        c->slot_ = static_cast<int>(slots_.size());
        slots_.push_back(Slot{c});
        orderDirty_ = true;
    }

    // Fills the gap with the last slot, so removal shifts nothing else but does change table
    // order, which is why results are sorted by rank. A second call, such as OnDestroy after
    // OnDisable, finds slot_ at -1 and returns.
    void Unregister(Collider2D* c) {
        if (c->slot_ < 0) return;
        int k = c->slot_;
        if (slots_[k].body) world_->DestroyBody(slots_[k].body);
        slots_[k] = std::move(slots_.back());
        // When c itself held the last slot, this writes k back into c, so c's index must be
        // cleared after this line, not before.
        slots_[k].collider->slot_ = k;
        slots_.pop_back();
        c->slot_ = -1;
        orderDirty_ = true;
        if (slots_.empty()) world_.reset();  // the next scene starts from a fresh tree
    }

    std::vector<Collider2D*> OverlapCircle(Vec2 centre, float radius, int layerMask) {
        Sync();
        std::vector<Collider2D*> out;
        // Written as a negation so that NaN is rejected along with negative radii; zero passes and
        // tests a single point. The world is null while no collider is registered.
        if (!world_ || !(radius >= 0)) return out;
        struct Query : b2QueryCallback {
            std::vector<Collider2D*> hits;
            bool ReportFixture(b2Fixture* f) override {
                hits.push_back(reinterpret_cast<Collider2D*>(f->GetUserData().pointer));
                return true;
            }
        } q;
        b2AABB box;
        box.lowerBound = b2Vec2(centre.x - radius, centre.y - radius);
        box.upperBound = b2Vec2(centre.x + radius, centre.y + radius);
        world_->QueryAABB(&q, box);
        // These pointers into slots_ hold only because nothing registers or unregisters before the
        // results are copied out.
        std::vector<const Slot*> found;
        for (Collider2D* c : q.hits) {
            const Slot& s = slots_[c->slot_];
            if (!(layerMask & (1 << (s.collider->gameObject()->layer & 31)))) continue;
            if (Overlaps(s, centre, radius)) found.push_back(&s);
        }
        std::sort(found.begin(), found.end(), [](const Slot* a, const Slot* b) { return a->rank < b->rank; });
        for (const Slot* s : found) out.push_back(s->collider);
        return out;
    }

private:
    struct Slot {
        Collider2D* collider = nullptr;
        b2Body* body = nullptr;
        uint64_t rank = 0;
        // World-space shape as last synced.
        bool circle = false;
        double cx = 0, cy = 0, radius = 0, hx = 0, hy = 0, cosA = 1, sinA = 0;
        static constexpr int kSig = 11;
        float sig[kSig] = {};  // shape inputs [0, 8), then pose
    };

    // Compares squared distances, with equality counting as touching. For a box with hx 0.5 and a
    // disc of radius 1 centred at local (1.5, 0), the closest point is (0.5, 0) and 1 <= 1
    // overlaps. A centre inside the box clamps to itself, giving distance 0.
    static bool Overlaps(const Slot& s, Vec2 c, float r) {
        double dx = c.x - s.cx, dy = c.y - s.cy;
        if (s.circle) {
            double rr = s.radius + r;
            return dx * dx + dy * dy <= rr * rr;
        }
        // Into the box's frame, then the closest point of the box to the centre.
        double lx = dx * s.cosA + dy * s.sinA, ly = -dx * s.sinA + dy * s.cosA;
        double qx = std::clamp(lx, -s.hx, s.hx), qy = std::clamp(ly, -s.hy, s.hy);
        double ex = lx - qx, ey = ly - qy;
        return ex * ex + ey * ey <= double(r) * r;
    }

    void Reorder() {
        if (!orderDirty_) return;
        orderDirty_ = false;
        uint64_t rank = 0;
        for (Component* c : World::Get().components())
            if (auto* c2 = dynamic_cast<Collider2D*>(c))
                if (c2->slot_ >= 0) slots_[c2->slot_].rank = ++rank;
    }

    void Sync() {
        if (slots_.empty()) return;
        Reorder();
        if (!world_) world_ = std::make_unique<b2World>(b2Vec2(0, 0));
        bool moved = false;
        // The non-short-circuit |= matters: every slot must be synced even after one has reported
        // a change.
        for (Slot& s : slots_) moved |= SyncSlot(s);
        // Flushes the broadphase's move buffer; static bodies make no contacts, so this is cheap.
        if (moved) world_->Step(0, 1, 1);
    }

    // Returns whether the Box2D body was created or changed. A signature of the inputs lets an
    // unchanged collider leave early.
    bool SyncSlot(Slot& s) {
        Transform* t = s.collider->gameObject()->transform();
        Vec3 p = t->position();
        Vec3 right = t->rotation() * Vec3{1, 0, 0};
        // The 2D angle is the heading of the object's x axis seen in the xy plane: a quarter turn
        // about z gives right = (0, 1, 0) and an angle of pi/2.
        float angle = std::atan2(right.y, right.x);
        Vec3 sc = t->lossyScale();
        auto* circle = dynamic_cast<CircleCollider2D*>(s.collider);
        auto* box = dynamic_cast<BoxCollider2D*>(s.collider);
        Vec2 off = s.collider->offset;
        const float sig[Slot::kSig] = {circle ? 1.0f : 0.0f, sc.x, sc.y, off.x, off.y, circle ? circle->radius : 0.0f,
                                       box ? box->size.x : 0.0f, box ? box->size.y : 0.0f, p.x, p.y, angle};
        // A change of pose alone moves the body and keeps its fixture; a change in the first eight
        // values rebuilds the fixture.
        const bool shapeSame = s.body && std::equal(sig, sig + 8, s.sig);
        if (shapeSame && std::equal(sig + 8, sig + Slot::kSig, s.sig + 8)) return false;
        std::copy(sig, sig + Slot::kSig, s.sig);

        double ca = std::cos(double(angle)), sa = std::sin(double(angle));
        // Uses the signed scale, so a mirrored object mirrors its offset. Offset (1, 0) at scale 2
        // and a quarter turn puts the centre 2 above the object's position.
        double ox = double(off.x) * sc.x, oy = double(off.y) * sc.y;
        s.cx = p.x + ox * ca - oy * sa;
        s.cy = p.y + ox * sa + oy * ca;
        s.cosA = ca;
        s.sinA = sa;
        s.circle = circle != nullptr;
        s.radius = circle ? std::fabs(double(circle->radius)) * std::max(std::fabs(sc.x), std::fabs(sc.y)) : 0;
        s.hx = box ? std::fabs(double(box->size.x) * sc.x) * 0.5 : 0;
        s.hy = box ? std::fabs(double(box->size.y) * sc.y) * 0.5 : 0;

        if (!s.body) {
            b2BodyDef def;
            def.type = b2_staticBody;
            s.body = world_->CreateBody(&def);
        }
        s.body->SetTransform(b2Vec2(p.x, p.y), angle);
        if (!shapeSame) {
            while (b2Fixture* f = s.body->GetFixtureList()) s.body->DestroyFixture(f);
            b2FixtureDef fd;
            // Stores the collider, not its slot, because slots move when the table grows or one is
            // removed.
            fd.userData.pointer = reinterpret_cast<uintptr_t>(s.collider);
            b2CircleShape cs;
            b2PolygonShape ps;
            const b2Vec2 local{float(ox), float(oy)};
            if (circle) {
                cs.m_p = local;
                cs.m_radius = std::max(float(s.radius), 1e-4f);
                fd.shape = &cs;
            } else {
                // Box2D rejects degenerate polygons; the exact test still uses the true size.
                ps.SetAsBox(std::max(float(s.hx), 1e-3f), std::max(float(s.hy), 1e-3f), local, 0);
                fd.shape = &ps;
            }
            s.body->CreateFixture(&fd);
        }
        return true;
    }

    // Owns the bodies that the slots point to, so it may be reset only when no slot still holds
    // one.
    std::unique_ptr<b2World> world_;
    std::vector<Slot> slots_;
    bool orderDirty_ = false;
};

void Collider2D::OnEnable() { Physics2DWorld::Get().Register(this); }
void Collider2D::OnDisable() { Physics2DWorld::Get().Unregister(this); }
void Collider2D::OnDestroy() { Physics2DWorld::Get().Unregister(this); }

std::vector<Collider2D*> Physics2D::OverlapCircleAll(Vec2 centre, float radius, int layerMask) {
    return Physics2DWorld::Get().OverlapCircle(centre, radius, layerMask);
}

}  // namespace orb
