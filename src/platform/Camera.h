#pragma once
// A camera in the mainstream-engine convention: it looks along its transform's forward (+z), y up.
// Screen points are pixels from the TOP-left of the Screen (window or headless virtual screen).
#include <optional>

#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/physics/Physics.h"

namespace orb {

class Camera : public Component {
    ORB_COMPONENT(Camera)
public:
    float fieldOfView = 60;  // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;
    bool orthographic = false;
    float orthographicSize = 5;  // half the view's height in world units
    Color backgroundColor{0.19f, 0.30f, 0.47f, 1};
    float depth = -1;  // cameras draw in increasing depth

    // The first active and enabled camera tagged "MainCamera", else the first active camera; null if none.
    static Camera* main();

    float aspect() const;  // Screen width / height
    // From the near plane through the pixel; direction is unit length.
    Ray ScreenPointToRay(Vec2 px) const;
    // nullopt when the point is not in front of the camera. Points off screen still map.
    std::optional<Vec2> WorldToScreenPoint(Vec3 p) const;

    // For the renderer: GL conventions (view space looks down -z, clip z in [-1, 1]).
    Mat4 ViewMatrix() const;
    Mat4 ProjectionMatrix(float aspect) const;

    void Awake() override;
};

}  // namespace orb
