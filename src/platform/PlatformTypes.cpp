#include "platform/PlatformTypes.h"

#include "platform/Camera.h"
#include "platform/Mesh.h"
#include "platform/Transform.h"
#include "platform/physics/Colliders.h"
#include "platform/physics/Physics2D.h"
#include "platform/physics/RigidBody.h"
#include "platform/render/ProceduralMeshes.h"

namespace orb {

void RegisterPlatformTypes() {
    RegisterProceduralMeshes();
    TypeRegistry::Add(Transform::StaticType());
    TypeRegistry::Add(MeshFilter::StaticType());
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
