#include "platform/PlatformTypes.h"

#include "platform/Mesh.h"
#include "platform/Transform.h"

namespace orb {

void RegisterPlatformTypes() {
    TypeRegistry::Add(Transform::StaticType());
    TypeRegistry::Add(MeshFilter::StaticType());
}

}  // namespace orb
