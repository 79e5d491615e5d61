/*
 * Eases an object onto one mesh with a single vertical ray each frame; a miss or a hit on some
 * other mesh leaves the position untouched.
 */
#include "core/ClampToMesh.h"

#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Mesh.h"
#include "platform/physics/Physics.h"

namespace orb {

ORB_IMPLEMENT_COMPONENT(ClampToMesh, Component)

void ClampToMesh::Reflect(TypeBuilder<ClampToMesh>& t) { t.Field("meshFilter", &ClampToMesh::meshFilter); }

void ClampToMesh::Update() {
    Vec3 p = transform()->position();
    // From 2 units above, so a surface slightly above the object is still found.
    Ray ray{p + Vec3{0, 2, 0}, Vec3{0, -1, 0}};
    RaycastHit hit;
    if (!Physics::Raycast(ray, hit)) return;
    const MeshFilter* hitFilter = hit.gameObject ? hit.gameObject->GetComponent<MeshFilter>() : nullptr;
    if (hitFilter != meshFilter.get()) return;
    // A 0.02 s frame closes a fifth of the gap; from 0.1 s up the clamp holds t at 1, so the step
    // never overshoots.
    float t = Clamp01(Time::deltaTime * 10.0f);
    transform()->SetPosition(p + (hit.point - p) * t);
}

}  // namespace orb
