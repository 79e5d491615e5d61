#include "platform/PlatformTypes.h"

#include "platform/Camera.h"
#include "platform/Mesh.h"
#include "platform/Transform.h"
#include "platform/physics/Colliders.h"
#include "platform/physics/Physics2D.h"
#include "platform/physics/RigidBody.h"
#include "platform/render/Light.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ProceduralMeshes.h"
#include "platform/render/RenderSettings.h"

namespace orb {

void RegisterPlatformTypes() {
    RegisterProceduralMeshes();
    TypeRegistry::Add(Transform::StaticType());
    TypeRegistry::Add(MeshFilter::StaticType());
    TypeRegistry::Add(MeshRenderer::StaticType());
    TypeRegistry::Add(Light::StaticType());
    TypeRegistry::Add(RenderSettings::StaticType());
    TypeRegistry::Add(Camera::StaticType());
    TypeRegistry::Add(RigidBody::StaticType());
    TypeRegistry::Add(BoxCollider::StaticType());
    TypeRegistry::Add(SphereCollider::StaticType());
    TypeRegistry::Add(CapsuleCollider::StaticType());
    TypeRegistry::Add(CylinderCollider::StaticType());
    TypeRegistry::Add(MeshCollider::StaticType());
    TypeRegistry::Add(CircleCollider2D::StaticType());
    TypeRegistry::Add(BoxCollider2D::StaticType());
}

}  // namespace orb
