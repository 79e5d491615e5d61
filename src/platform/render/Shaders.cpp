/*
 * Keeps the GLSL of the renderer's five programs and assembles it into the text of one stage in
 * one dialect. Each body holds both stages, split by VERTEX and FRAGMENT blocks, and
 * ShaderStageText puts the version and the matching define in front, so a body must not carry a
 * version line itself. Vertex inputs share fixed locations: 0 position, 1 normal, 2 texture
 * coordinates, 3 colour. The lit, particle and UI programs write premultiplied colour, which the
 * passes' blending of one and one minus alpha relies on. Draw code finds uniforms by name, so a
 * rename has to be made on both sides.
 */
#include "platform/render/Shaders.h"

namespace orb {

namespace {

// Colours arrive as sRGB; lighting is summed in linear light and written back as sRGB, so a colour
// picked in the scene file shows as picked under a key light of intensity 1.
const char* kLit = R"GLSL(
#ifdef VERTEX
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
uniform mat4 uModel;
uniform mat3 uNormalMatrix;
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
uniform float uShadowNormalOffset;  // world units
out vec3 vWorldPos;
out vec3 vNormal;
out vec2 vUv;
out vec4 vShadowPos;
void main() {
    vec4 world = uModel * vec4(aPosition, 1.0);
    vWorldPos = world.xyz;
    vNormal = uNormalMatrix * aNormal;
    vUv = aUv;
    // Looked up a little off the surface, so curved low-poly faces do not shadow themselves.
    vShadowPos = uLightViewProj * vec4(world.xyz + normalize(vNormal) * uShadowNormalOffset, 1.0);
    gl_Position = uViewProj * world;
}
#endif

#ifdef FRAGMENT
in vec3 vWorldPos;
in vec3 vNormal;
in vec2 vUv;
in vec4 vShadowPos;
uniform vec4 uColor;          // linear rgb, alpha
uniform vec3 uEmissive;       // linear
uniform float uSpecular;
uniform float uShininess;
uniform sampler2D uTexture;
uniform int uHasTexture;
uniform sampler2DShadow uShadowMap;
uniform float uShadowStrength; // 0 when this object receives no shadow
uniform vec2 uShadowTexel;
uniform vec3 uLightDir;        // the way the light travels
uniform vec3 uLightColor;      // linear, intensity applied
uniform vec3 uAmbientSky;
uniform vec3 uAmbientGround;
uniform vec3 uCameraPos;
layout(location = 0) out vec4 fragColor;

float Shadow(vec3 n, vec3 l) {
    vec3 p = vShadowPos.xyz / vShadowPos.w * 0.5 + 0.5;
    if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
    // Slope-scaled bias keeps grazing faces free of acne without detaching contact shadows.
    float bias = max(0.002 * (1.0 - dot(n, l)), 0.0005);
    // Four bilinear comparisons half a texel apart: a smooth 3x3-texel footprint for the cost of four.
    vec2 o = uShadowTexel * 0.75;
    float z = p.z - bias;
    return 0.25 * (texture(uShadowMap, vec3(p.xy + vec2(-o.x, -o.y), z)) + texture(uShadowMap, vec3(p.xy + vec2(o.x, -o.y), z)) +
                   texture(uShadowMap, vec3(p.xy + vec2(-o.x, o.y), z)) + texture(uShadowMap, vec3(p.xy + vec2(o.x, o.y), z)));
}

void main() {
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    vec3 l = -uLightDir;
    vec4 albedo = uColor;
    if (uHasTexture != 0) {
        vec4 t = texture(uTexture, vUv);  // premultiplied
        albedo *= vec4(pow(t.rgb / max(t.a, 0.0001), vec3(2.2)), t.a);
    }
    float ndl = max(dot(n, l), 0.0);
    float lit = 1.0;
    if (uShadowStrength > 0.0 && ndl > 0.0) lit = mix(1.0, Shadow(n, l), uShadowStrength);
    vec3 v = normalize(uCameraPos - vWorldPos);
    vec3 h = normalize(l + v);
    float spec = ndl > 0.0 ? pow(max(dot(n, h), 0.0), uShininess) * uSpecular : 0.0;
    vec3 ambient = mix(uAmbientGround, uAmbientSky, n.y * 0.5 + 0.5);
    vec3 c = albedo.rgb * (ambient + uLightColor * (ndl * lit)) + uLightColor * (spec * lit) + uEmissive;
    fragColor = vec4(pow(clamp(c, 0.0, 1.0), vec3(1.0 / 2.2)) * albedo.a, albedo.a);  // premultiplied
}
#endif
)GLSL";

// Used for the shadow map: DrawScene passes the light's view-projection times the model as uMvp.
// Only positions are read, from the same vertex arrays as the lit pass, and the empty fragment
// stage leaves the rasteriser's depth as the sole result.
const char* kDepth = R"GLSL(
#ifdef VERTEX
layout(location = 0) in vec3 aPosition;
uniform mat4 uMvp;
void main() { gl_Position = uMvp * vec4(aPosition, 1.0); }
#endif

#ifdef FRAGMENT
void main() {}
#endif
)GLSL";

// DrawParticles sends corners already in world space, nine floats a vertex, so there is no model
// matrix. Without a picture the coordinates are remapped to run from -1 to 1, making d the
// distance from the centre: full strength up to 0.55, half at 0.775, nothing from 1 outward, which
// rounds off the quad's corners.
const char* kParticle = R"GLSL(
#ifdef VERTEX
layout(location = 0) in vec3 aPosition;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
uniform mat4 uViewProj;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = uViewProj * vec4(aPosition, 1.0);
}
#endif

#ifdef FRAGMENT
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
uniform int uHasTexture;
layout(location = 0) out vec4 fragColor;
void main() {
    vec4 c = vec4(vColor.rgb * vColor.a, vColor.a);  // premultiplied out
    if (uHasTexture != 0) {
        c *= texture(uTexture, vUv);
    } else {
        // A soft round spark.
        float d = length(vUv * 2.0 - 1.0);
        c *= 1.0 - smoothstep(0.55, 1.0, d);
    }
    if (c.a <= 0.003) discard;
    fragColor = c;
}
#endif
)GLSL";

// Positions come in as pixels and are mapped to clip space with y turned over: on a 1280 x 720
// screen, pixel (320, 180) lands at (-0.5, 0.5). The uMode values must match the Mode enum of the
// UI pass. Glyphs read only red because the font atlas has a single channel, and that coverage
// scales colour and alpha alike, as premultiplied blending needs.
const char* kUi = R"GLSL(
#ifdef VERTEX
layout(location = 0) in vec2 aPosition;   // screen pixels, top-left origin, y down
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = vec4(aPosition.x / uScreen.x * 2.0 - 1.0, 1.0 - aPosition.y / uScreen.y * 2.0, 0.0, 1.0);
}
#endif

#ifdef FRAGMENT
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
uniform int uMode;   // 0 plain colour, 1 sprite, 2 glyph coverage in the red channel
layout(location = 0) out vec4 fragColor;
void main() {
    vec4 c = vec4(vColor.rgb * vColor.a, vColor.a);  // premultiplied out; sprites are stored premultiplied
    if (uMode == 1) c *= texture(uTexture, vUv);
    else if (uMode == 2) c *= texture(uTexture, vUv).r;
    fragColor = c;
}
#endif
)GLSL";

// Draws a finished frame into the window's letterbox: one triangle covering the viewport.
const char* kPresent = R"GLSL(
#ifdef VERTEX
out vec2 vUv;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    vUv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
#endif

#ifdef FRAGMENT
in vec2 vUv;
uniform sampler2D uTexture;
layout(location = 0) out vec4 fragColor;
void main() { fragColor = vec4(texture(uTexture, vUv).rgb, 1.0); }
#endif
)GLSL";

}  // namespace

// The table is built on the first call and never changes, so references and pointers into it stay
// good for the rest of the run.
const std::vector<ShaderProgramSource>& ShaderPrograms() {
    static const std::vector<ShaderProgramSource> all{
        {"lit", kLit}, {"depth", kDepth}, {"particle", kParticle}, {"ui", kUi}, {"present", kPresent}};
    return all;
}

// Matches the exact name and returns a pointer into the shared table, which the caller must not
// free; null when no program has that name.
const ShaderProgramSource* FindShaderProgram(const std::string& name) {
    for (const ShaderProgramSource& p : ShaderPrograms())
        if (name == p.name) return &p;
    return nullptr;
}

std::string ShaderStageText(const ShaderProgramSource& p, ShaderStage stage, GlslDialect dialect) {
    std::string s = dialect == GlslDialect::Es300 ? "#version 300 es\n" : "#version 330 core\n";
    // Exactly one of the two is defined, so the body's other stage drops out in the preprocessor
    // and its main does not clash.
    s += stage == ShaderStage::Vertex ? "#define VERTEX 1\n" : "#define FRAGMENT 1\n";
    if (dialect == GlslDialect::Es300) {
        // Fragment shaders in ES have no default float precision; shadow samplers none at all.
        s += "precision highp float;\nprecision highp int;\nprecision mediump sampler2D;\n"
             "precision highp sampler2DShadow;\n";
    }
    s += p.body;
    return s;
}

}  // namespace orb
