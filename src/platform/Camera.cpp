/*
 * Turns a camera's pose, its lens fields and the Screen's size into matrices for drawing and into
 * conversions between pixels and world points. ScreenPointToRay and WorldToScreenPoint use the
 * same half-height and aspect scaling as ProjectionMatrix, so a change to one must be made in all
 * three or picked points drift from what is drawn. Nothing is cached: each call reads the
 * transform and fields afresh.
 */
#include "platform/Camera.h"

#include <cmath>

#include "platform/GameObject.h"
#include "platform/Input.h"
#include "platform/Screen.h"
#include "platform/Transform.h"
#include "platform/World.h"

namespace orb {

ORB_IMPLEMENT_COMPONENT(Camera, Component)
void Camera::Reflect(TypeBuilder<Camera>& t) {
    t.Field("fieldOfView", &Camera::fieldOfView)
        .Field("nearClipPlane", &Camera::nearClipPlane)
        .Field("farClipPlane", &Camera::farClipPlane)
        .Field("orthographic", &Camera::orthographic)
        .Field("orthographicSize", &Camera::orthographicSize)
        .Field("backgroundColor", &Camera::backgroundColor)
        .Field("depth", &Camera::depth);
}

void Camera::Awake() {}

Camera* Camera::main() {
    Camera* first = nullptr;
    for (Camera* c : World::Get().FindObjectsOfType<Camera>()) {
        if (c->gameObject()->CompareTag("MainCamera")) return c;
        if (!first) first = c;
    }
    return first;
}

float Camera::aspect() const { return Screen::height > 0 ? float(Screen::width) / float(Screen::height) : 1.0f; }

Mat4 Camera::ViewMatrix() const {
    // The inverse of the camera's unscaled pose, with z flipped: the engine's cameras look along +z,
    // GL's view space looks down -z.
    Mat4 pose = Mat4::TRS(transform()->position(), transform()->rotation(), Vec3{1, 1, 1});
    // A point 5 units ahead of the camera comes out at z = -5.
    Mat4 flip;
    flip.at(2, 2) = -1;
    return flip * pose.Inverse();
}

Mat4 Camera::ProjectionMatrix(float aspectRatio) const {
    if (orthographic) {
        // Half extents: a size of 5 at aspect 0.5 shows 5 units across and 10 up.
        float h = orthographicSize, w = orthographicSize * aspectRatio;
        return Mat4::Ortho(-w, w, -h, h, nearClipPlane, farClipPlane);
    }
    return Mat4::Perspective(fieldOfView, aspectRatio, nearClipPlane, farClipPlane);
}

Ray Camera::ScreenPointToRay(Vec2 px) const {
    const float w = float(Screen::width > 0 ? Screen::width : 1), h = float(Screen::height > 0 ? Screen::height : 1);
    // Normalised device coordinates, y up.
    float nx = 2.0f * px.x / w - 1.0f;
    // Pixel rows count downwards, so row 0 gives +1 and row h gives -1.
    float ny = 1.0f - 2.0f * px.y / h;
    Transform* t = transform();
    Quat rot = t->rotation();
    Vec3 right = rot * Vec3{1, 0, 0}, up = rot * Vec3{0, 1, 0}, fwd = rot * Vec3{0, 0, 1};
    Vec3 eye = t->position();
    if (orthographic) {
        Vec3 o = eye + right * (nx * orthographicSize * aspect()) + up * (ny * orthographicSize) + fwd * nearClipPlane;
        return Ray{o, fwd};
    }
    // Half the view's height one unit ahead: a 60 degree view gives about 0.577.
    float ty = std::tan(fieldOfView * kDeg2Rad * 0.5f);
    Vec3 d = right * (nx * ty * aspect()) + up * (ny * ty) + fwd;
    // d has unit length along forward, so the near plane is at nearClipPlane times d.
    return Ray{eye + d * nearClipPlane, d.Normalized()};
}

std::optional<Vec2> Camera::WorldToScreenPoint(Vec3 p) const {
    Transform* t = transform();
    Quat inv = t->rotation().Inverse();
    Vec3 local = inv * (p - t->position());  // camera space, +z forward
    const float w = float(Screen::width), h = float(Screen::height);
    float nx, ny;
    if (orthographic) {
        if (!(local.z >= 0)) return std::nullopt;
        nx = local.x / (orthographicSize * aspect());
        ny = local.y / orthographicSize;
    } else {
        // The division by z below needs it clear of zero, unlike the orthographic case. The
        // negated test also turns away a NaN depth.
        if (!(local.z > 1e-6f)) return std::nullopt;
        float ty = std::tan(fieldOfView * kDeg2Rad * 0.5f);
        nx = local.x / (local.z * ty * aspect());
        ny = local.y / (local.z * ty);
    }
    // Undoes the pixel mapping of ScreenPointToRay: the centre (0, 0) on a 1080 by 2340 screen
    // gives (540, 1170).
    return Vec2{(nx + 1.0f) * 0.5f * w, (1.0f - ny) * 0.5f * h};
}

}  // namespace orb
