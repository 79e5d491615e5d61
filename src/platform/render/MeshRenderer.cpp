/*
 * Registers MeshRenderer as a component and ties its material and shadow settings to names for
 * reflection. It does no drawing itself; it only describes the data.
 */
#include "platform/render/MeshRenderer.h"

namespace orb {

ORB_IMPLEMENT_COMPONENT(MeshRenderer, Component)
void MeshRenderer::Reflect(TypeBuilder<MeshRenderer>& t) {
    t.Field("color", &MeshRenderer::color)
        .Field("texture", &MeshRenderer::texture)
        .Field("emissive", &MeshRenderer::emissive)
        .Field("specular", &MeshRenderer::specular)
        .Field("shininess", &MeshRenderer::shininess)
        .Field("castShadows", &MeshRenderer::castShadows)
        .Field("receiveShadows", &MeshRenderer::receiveShadows);
}

}  // namespace orb
