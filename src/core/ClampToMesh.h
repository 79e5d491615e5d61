#pragma once
// Keeps its object glued to one mesh's surface: each frame it looks straight down from 2 units above
// and, if that mesh is the first thing below, closes a frame-time fraction of the height difference.
#include "platform/Component.h"
#include "platform/Object.h"

namespace orb {

class MeshFilter;

class ClampToMesh : public Component {
    ORB_COMPONENT(ClampToMesh)
public:
    // Compared by identity with the mesh filter on whatever the ray hits.
    Ref<MeshFilter> meshFilter;

    void Update() override;
};

}  // namespace orb
