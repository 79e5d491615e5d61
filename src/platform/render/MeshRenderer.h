#pragma once
// Draws the object's MeshFilter mesh with a lit material. Hidden while disabled or while the object is
// inactive. A colour with alpha below 1 is drawn blended, after every opaque object, back to front.
#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Reflect.h"

namespace orb {

class MeshRenderer : public Component {
    ORB_COMPONENT(MeshRenderer)
public:
    Color color{1, 1, 1, 1};       // sRGB albedo; multiplies the texture
    Sprite texture;                // assets/sprites/<name>.png over the mesh's uvs; empty = plain colour
    Color emissive{0, 0, 0, 1};    // sRGB, added after lighting (rgb only); unlit glow for markers
    float specular = 0.35f;        // strength of the Blinn highlight
    float shininess = 48;          // Blinn exponent
    bool castShadows = true;
    bool receiveShadows = true;
};

}  // namespace orb
