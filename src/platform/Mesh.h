#pragma once
// Meshes are named and built by code (no model files): "box", "sphere", "cylinder", "capsule",
// "board", "tray", "magnet", "hand", ... Generators register by name; the renderer draws them and the
// physics layer builds mesh colliders from the same data.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Reflect.h"

namespace orb {

struct Mesh {
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;
    std::vector<Vec2> uvs;
    std::vector<uint32_t> indices;  // triangles
    Vec3 boundsMin{}, boundsMax{};
    void ComputeBounds();
};

class MeshLibrary {
public:
    using Generator = std::function<Mesh()>;
    static void Register(const std::string& name, Generator g);
    // Built on first use and cached; null for an unknown name.
    static const Mesh* Get(const std::string& name);
    static bool Has(const std::string& name);
};

// Which mesh an object shows and collides with.
class MeshFilter : public Component {
    ORB_COMPONENT(MeshFilter)
public:
    MeshName mesh;
    const Mesh* GetMesh() const { return MeshLibrary::Get(mesh.name); }
};

}  // namespace orb
