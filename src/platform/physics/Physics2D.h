#pragma once
// 2D overlap queries (Box2D behind this header). 2D colliders live in the plane of the world x and y
// axes: an object's world x/y is its 2D position, its rotation about z its 2D angle, and its world z is
// ignored. They take part in queries only; nothing is simulated.
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"

namespace orb {

class Physics2DWorld;

class Collider2D : public Component {
    ORB_COMPONENT(Collider2D)
public:
    Vec2 offset{};  // local space, scaled with the object

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

protected:
    Collider2D() = default;

private:
    friend class Physics2DWorld;
    int slot_ = -1;  // index in the 2D world's table while registered
};

class CircleCollider2D : public Collider2D {
    ORB_COMPONENT(CircleCollider2D)
public:
    float radius = 0.5f;  // scaled by the larger of |scale.x|, |scale.y|
};

class BoxCollider2D : public Collider2D {
    ORB_COMPONENT(BoxCollider2D)
public:
    Vec2 size{1, 1};
};

class Physics2D {
public:
    static constexpr int DefaultRaycastLayers = ~(1 << 2);
    // Every enabled 2D collider on an active object (layer in layerMask) that overlaps the closed disc:
    // touching counts. Exact shapes, no skin. In creation order.
    static std::vector<Collider2D*> OverlapCircleAll(Vec2 centre, float radius, int layerMask = DefaultRaycastLayers);
};

}  // namespace orb
