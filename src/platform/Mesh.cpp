/*
 * Keeps a table of mesh generators by name and builds a mesh, with its bounds, the first time it
 * is asked for. Later lookups return the same cached object, which the table owns.
 */
#include "platform/Mesh.h"

#include <algorithm>
#include <map>

namespace orb {

ORB_IMPLEMENT_COMPONENT(MeshFilter, Component)
void MeshFilter::Reflect(TypeBuilder<MeshFilter>& t) { t.Field("mesh", &MeshFilter::mesh); }

void Mesh::ComputeBounds() {
    if (positions.empty()) { boundsMin = boundsMax = {}; return; }
    // Starting from a real vertex keeps the origin out of the box when the mesh lies away from it.
    boundsMin = boundsMax = positions[0];
    for (const Vec3& p : positions) {
        boundsMin = {std::min(boundsMin.x, p.x), std::min(boundsMin.y, p.y), std::min(boundsMin.z, p.z)};
        boundsMax = {std::max(boundsMax.x, p.x), std::max(boundsMax.y, p.y), std::max(boundsMax.z, p.z)};
    }
}

namespace {
struct Entry {
    MeshLibrary::Generator gen;
    std::unique_ptr<Mesh> mesh;
};
std::map<std::string, Entry>& Lib() {
    static std::map<std::string, Entry> m;
    return m;
}
}  // namespace

// Registering a name again destroys its cached mesh, so pointers that Get returned for it become
// invalid.
void MeshLibrary::Register(const std::string& name, Generator g) { Lib()[name] = Entry{std::move(g), nullptr}; }

const Mesh* MeshLibrary::Get(const std::string& name) {
    auto it = Lib().find(name);
    if (it == Lib().end()) return nullptr;
    if (!it->second.mesh) {
        it->second.mesh = std::make_unique<Mesh>(it->second.gen());
        it->second.mesh->ComputeBounds();
    }
    return it->second.mesh.get();
}

bool MeshLibrary::Has(const std::string& name) { return Lib().count(name) != 0; }

}  // namespace orb
