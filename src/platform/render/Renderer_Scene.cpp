// The 3D pass: gathering mesh renderers, the shadow map, lit opaque then blended meshes.
#include <algorithm>
#include <cmath>

#include "platform/Camera.h"
#include "platform/GameObject.h"
#include "platform/Mesh.h"
#include "platform/Transform.h"
#include "platform/World.h"
#include "platform/render/Light.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderSettings.h"
#include "platform/render/RendererImpl.h"

namespace orb {

namespace {

// Sets the map's storage as well as both texel sizes handed to the lit shader, the one in map
// coordinates and the one in world units, so the three stay in step when it changes.
constexpr int kShadowMapSize = 2048;
// Travels down and away from a camera at the player's side of the board, slightly from the left.
const Vec3 kDefaultLightDir = Vec3{-0.3f, -1.0f, 0.45f}.Normalized();

// One drawable mesh for the length of a single DrawScene call. The renderer and buffer pointers
// are borrowed, so buf has to stay valid while later meshes are fetched from the cache.
struct Item {
    const MeshRenderer* r;
    const gpu::MeshBuffers* buf;
    Mat4 model;
    float normal[9];
    Vec3 bmin, bmax;  // world bounds
    bool visible;
    bool mirrored;    // faces show clockwise on screen (the view's mirror and the object's combined)
    float depth;      // view distance, for blending order
};

// Determinant of the upper 3x3 part: negative when the matrix mirrors, near zero when it flattens.
// A scale of (-1, 1, 1) gives -1, a scale of 2 on each axis gives 8.
float Det3(const Mat4& m) {
    return m.at(0, 0) * (m.at(1, 1) * m.at(2, 2) - m.at(1, 2) * m.at(2, 1)) -
           m.at(0, 1) * (m.at(1, 0) * m.at(2, 2) - m.at(1, 2) * m.at(2, 0)) +
           m.at(0, 2) * (m.at(1, 0) * m.at(2, 1) - m.at(1, 1) * m.at(2, 0));
}

// A plain 2.2 power, undone by the lit shader's 1/2.2: 0.5 becomes about 0.218. Negative input is
// raised to 0 first, since pow of a negative base would give NaN; values above 1 pass through.
float ToLinear(float c) { return std::pow(std::max(c, 0.0f), 2.2f); }
// The factor is applied after the conversion, so an intensity of 2 doubles the linear light. Alpha
// is dropped.
Vec3 Linear(Color c, float k = 1) { return Vec3{ToLinear(c.r), ToLinear(c.g), ToLinear(c.b)} * k; }

// The bits of i pick the side on x, y and z: i = 5 (binary 101) gives max x, min y, max z.
void Corners(Vec3 mn, Vec3 mx, Vec3 out[8]) {
    for (int i = 0; i < 8; ++i) out[i] = {(i & 1) ? mx.x : mn.x, (i & 2) ? mx.y : mn.y, (i & 4) ? mx.z : mn.z};
}

// True when the box lies wholly outside one plane of the clip volume.
bool Outside(const Mat4& vp, Vec3 mn, Vec3 mx) {
    Vec3 c[8];
    Corners(mn, mx, c);
    // One counter for each clip plane. Testing against w before any divide keeps corners behind
    // the eye, where w is negative, from being folded back into view.
    int out[6] = {0, 0, 0, 0, 0, 0};
    for (const Vec3& p : c) {
        Vec4 q = vp * Vec4{p.x, p.y, p.z, 1};
        out[0] += q.x < -q.w;
        out[1] += q.x > q.w;
        out[2] += q.y < -q.w;
        out[3] += q.y > q.w;
        out[4] += q.z < -q.w;
        out[5] += q.z > q.w;
    }
    // All eight corners must fail the same plane. A box with four corners off the left and four
    // off the top is kept, which costs at most a needless draw and never loses a visible mesh.
    for (int k : out)
        if (k == 8) return true;
    return false;
}

// Null when the world has none; both callers then fall back to built-in values.
template <class T>
T* FirstActive() {
    return World::Get().FindObjectOfType<T>();
}

}  // namespace

// Stops at the first mesh that the cache lacks. Meshes without indices are passed over, having
// nothing to draw.
bool Renderer::Impl::SceneHasNewParts() const {
    for (MeshRenderer* r : World::Get().FindObjectsOfType<MeshRenderer>()) {
        const MeshFilter* f = r->GetComponent<MeshFilter>();
        const Mesh* mesh = f ? f->GetMesh() : nullptr;
        if (mesh && !mesh->indices.empty() && !meshes.Has(mesh)) return true;
    }
    return false;
}

// Gathers the items, fits a light-space box round the visible receivers, draws the casters into
// the shadow map, then draws the lit meshes. The gathering runs whatever the parts are, so each
// warm-up step also uploads meshes. The caller must have built the scene programs, and must have
// targetFbo bound with its viewport set, because they are set here only after shadow work.
void Renderer::Impl::DrawScene(Camera& cam, GLuint targetFbo, int w, int h, unsigned parts) {
    const Mat4 view = cam.ViewMatrix();
    const Mat4 vp = cam.ProjectionMatrix(cam.aspect()) * view;
    const Vec3 eye = cam.transform()->position();
    // The engine's cameras look along +z with +x to the right, so the view is a mirror of GL's:
    // counter-clockwise faces of the meshes show clockwise on screen.
    const bool viewMirrors = Det3(view) < 0;
    const RenderSettings* rs = FirstActive<RenderSettings>();
    const RenderSettings defaults;
    if (!rs) rs = &defaults;

    std::vector<Item> items;
    for (MeshRenderer* r : World::Get().FindObjectsOfType<MeshRenderer>()) {
        MeshFilter* f = r->GetComponent<MeshFilter>();
        const Mesh* mesh = f ? f->GetMesh() : nullptr;
        // Fetched before the scale and visibility tests on purpose: were it moved below them, a
        // hidden mesh would never upload and SceneHasNewParts would go on answering true.
        const gpu::MeshBuffers* buf = mesh ? meshes.Get(mesh) : nullptr;
        if (!buf) continue;
        Item it{};
        it.r = r;
        it.buf = buf;
        it.model = r->transform()->localToWorldMatrix();
        Vec3 c[8];
        Corners(mesh->boundsMin, mesh->boundsMax, c);
        // The world box encloses the eight moved corners of the local box, so it still holds the
        // mesh after a rotation but may be looser: a unit cube turned 45 degrees about y spans
        // about 1.41 in x and z.
        it.bmin = it.bmax = it.model.MultiplyPoint(c[0]);
        for (const Vec3& p : c) {
            Vec3 q = it.model.MultiplyPoint(p);
            it.bmin = {std::min(it.bmin.x, q.x), std::min(it.bmin.y, q.y), std::min(it.bmin.z, q.z)};
            it.bmax = {std::max(it.bmax.x, q.x), std::max(it.bmax.y, q.y), std::max(it.bmax.z, q.z)};
        }
        const Mat4 inv = it.model.Inverse();
        // Inverse transpose, column-major: keeps normals right under non-uniform scale.
        for (int col = 0; col < 3; ++col)
            for (int row = 0; row < 3; ++row) it.normal[col * 3 + row] = inv.at(col, row);
        const float det = Det3(it.model);
        // The determinant is a volume, so the limit matches a uniform scale of 0.0001 (cubed,
        // 1e-12). A flattened model has no inverse, and leaving here keeps its normal matrix from
        // being used.
        if (std::fabs(det) < 1e-12f) continue;  // scaled to nothing (a marker hidden by scale 0)
        // With the usual mirroring view, a plain object gives true and is drawn with clockwise
        // fronts; one with a negative scale mirrors twice and gives false.
        it.mirrored = (det < 0) != viewMirrors;
        // Items out of view stay in the list because they may still cast a shadow into it.
        it.visible = !Outside(vp, it.bmin, it.bmax);
        it.depth = Vec3::Distance((it.bmin + it.bmax) * 0.5f, eye);
        items.push_back(it);
    }

    // Key light and shadow map.
    const Light* light = FirstActive<Light>();
    const Vec3 lightDir = light ? light->transform()->forward().Normalized() : kDefaultLightDir;
    const Vec3 lightColor = light ? Linear(light->color, light->intensity) : Vec3{0.95f, 0.92f, 0.86f};
    // Zero, from a light with shadows off or with no strength, skips all the shadow work below.
    const float shadowStrength = light ? (light->shadows ? Clamp01(light->shadowStrength) : 0.0f) : 0.6f;
    Mat4 lightVP;
    float shadowTexelWorld = 0;
    bool shadowed = false;
    if (shadowStrength > 0) {
        // Starts inside out, so that if no receiver qualifies min stays above max and the test
        // after the loop skips the map.
        Vec3 rmin{1e30f, 1e30f, 1e30f}, rmax{-1e30f, -1e30f, -1e30f};
        for (const Item& it : items) {
            // Only receivers the camera can see, and near enough, shape the box; the map's texels
            // are then spent on what shows.
            if (!it.visible || !it.r->receiveShadows) continue;
            if (Vec3::Distance((it.bmin + it.bmax) * 0.5f, eye) > rs->shadowDistance) continue;
            rmin = {std::min(rmin.x, it.bmin.x), std::min(rmin.y, it.bmin.y), std::min(rmin.z, it.bmin.z)};
            rmax = {std::max(rmax.x, it.bmax.x), std::max(rmax.y, it.bmax.y), std::max(rmax.z, it.bmax.z)};
        }
        if (rmin.x <= rmax.x) {
            const Vec3 centre = (rmin + rmax) * 0.5f;
            // A light pointing almost straight up or down would be parallel to the y axis and
            // leave LookAt no sideways direction, so z serves as up instead.
            const Vec3 up = std::fabs(lightDir.y) > 0.99f ? Vec3{0, 0, 1} : Vec3{0, 1, 0};
            // The 50 units only place the view's origin. The projection is orthographic with near
            // and far taken from the boxes, so casters further back are not cut off.
            const Mat4 lv = Mat4::LookAt(centre - lightDir * 50.0f, centre, up);
            Vec3 lmin{1e30f, 1e30f, 1e30f}, lmax{-1e30f, -1e30f, -1e30f};
            auto grow = [&](Vec3 mn, Vec3 mx, Vec3& a, Vec3& b) {
                Vec3 c[8];
                Corners(mn, mx, c);
                for (const Vec3& p : c) {
                    Vec3 q = lv.MultiplyPoint(p);
                    a = {std::min(a.x, q.x), std::min(a.y, q.y), std::min(a.z, q.z)};
                    b = {std::max(b.x, q.x), std::max(b.y, q.y), std::max(b.z, q.z)};
                }
            };
            grow(rmin, rmax, lmin, lmax);
            // Rounded out to whole units so objects moving among the receivers do not make the map
            // (and so the shadow edges) crawl every frame.
            lmin.x = std::floor(lmin.x), lmin.y = std::floor(lmin.y);
            // A receiver span of -3.2 to 4.1 becomes -4 to 5, nine units across 2048 texels.
            lmax.x = std::ceil(lmax.x), lmax.y = std::ceil(lmax.y);
            // Casters between the light and the receivers stretch the depth range toward the light.
            for (const Item& it : items) {
                // No visibility test here: a caster off screen can still shade something on it.
                if (!it.r->castShadows) continue;
                Vec3 a{1e30f, 1e30f, 1e30f}, b{-1e30f, -1e30f, -1e30f};
                grow(it.bmin, it.bmax, a, b);
                // Compared in the light's x and y only, since a caster at any distance along the
                // light can matter.
                if (b.x < lmin.x || a.x > lmax.x || b.y < lmin.y || a.y > lmax.y) continue;
                lmax.z = std::max(lmax.z, b.z);
                lmin.z = std::min(lmin.z, a.z);
            }
            shadowTexelWorld = std::max(lmax.x - lmin.x, lmax.y - lmin.y) / kShadowMapSize;
            // The light looks down -z, so the largest z is the nearest. Depths from -55 to -45
            // give near 44.5 and far 55.5, with half a unit to spare at each end.
            lightVP = Mat4::Ortho(lmin.x, lmax.x, lmin.y, lmax.y, -lmax.z - 0.5f, -lmin.z + 0.5f) * lv;

            // The map lit by a part-pass that leaves out its draws is the last one drawn (or blank):
            // those passes lie under an opaque screen.
            const bool haveMap = (parts & (kShadowMapPart | kShadowDrawPart)) ? shadow.Ensure(kShadowMapSize, error)
                                                                              : shadow.fbo && shadow.size == kShadowMapSize;
            shadowed = haveMap;
            if (haveMap && (parts & kShadowDrawPart)) {
                glBindFramebuffer(GL_FRAMEBUFFER, shadow.fbo);
                glViewport(0, 0, shadow.size, shadow.size);
                // glClear obeys the depth mask, so writing must be on before the clear or the old
                // map would remain.
                glDepthMask(GL_TRUE);
                glClear(GL_DEPTH_BUFFER_BIT);
                glEnable(GL_DEPTH_TEST);
                glDepthFunc(GL_LEQUAL);
                // Both faces: open meshes (quads, the board's top) must still cast.
                glDisable(GL_CULL_FACE);
                // Pushes the stored depths slightly away from the light, so a lit surface does not
                // shadow itself; this adds to the shader's own bias.
                glEnable(GL_POLYGON_OFFSET_FILL);
                glPolygonOffset(1.5f, 3.0f);
                depth.Use();
                const GLint uMvp = depth.U("uMvp");
                for (const Item& it : items) {
                    // Depth has no partial cover, so objects under half alpha cast nothing and the
                    // rest cast in full.
                    if (!it.r->castShadows || it.r->color.a < 0.5f) continue;
                    Mat4 mvp = lightVP * it.model;
                    glUniformMatrix4fv(uMvp, 1, GL_FALSE, mvp.m);
                    glBindVertexArray(it.buf->vao);
                    glDrawElements(GL_TRIANGLES, it.buf->indexCount, GL_UNSIGNED_INT, nullptr);
                    ++stats.shadowCasters;
                }
                glDisable(GL_POLYGON_OFFSET_FILL);
            }
            glBindFramebuffer(GL_FRAMEBUFFER, targetFbo);
            glViewport(0, 0, w, h);
        }
    }
    if (!(parts & kLitPart)) return;

    lit.Use();
    glUniformMatrix4fv(lit.U("uViewProj"), 1, GL_FALSE, vp.m);
    glUniformMatrix4fv(lit.U("uLightViewProj"), 1, GL_FALSE, lightVP.m);
    glUniform3f(lit.U("uLightDir"), lightDir.x, lightDir.y, lightDir.z);
    glUniform3f(lit.U("uLightColor"), lightColor.x, lightColor.y, lightColor.z);
    Vec3 sky = Linear(rs->ambientSky, rs->ambientIntensity), ground = Linear(rs->ambientGround, rs->ambientIntensity);
    glUniform3f(lit.U("uAmbientSky"), sky.x, sky.y, sky.z);
    glUniform3f(lit.U("uAmbientGround"), ground.x, ground.y, ground.z);
    glUniform3f(lit.U("uCameraPos"), eye.x, eye.y, eye.z);
    glUniform1i(lit.U("uTexture"), 0);
    glUniform1i(lit.U("uShadowMap"), 1);
    glUniform2f(lit.U("uShadowTexel"), 1.0f / kShadowMapSize, 1.0f / kShadowMapSize);
    // Two texels in world units: a nine-unit box gives 2 * 9 / 2048, about 0.009.
    glUniform1f(lit.U("uShadowNormalOffset"), 2.0f * shadowTexelWorld);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, shadowed ? shadow.depthTex : 0);
    const GLint uModel = lit.U("uModel"), uNormal = lit.U("uNormalMatrix"), uColor = lit.U("uColor"),
                uEmissive = lit.U("uEmissive"), uSpec = lit.U("uSpecular"), uShine = lit.U("uShininess"),
                uHasTex = lit.U("uHasTexture"), uShadow = lit.U("uShadowStrength");

    // Sets each per-object uniform afresh, so nothing carries over from the item drawn before.
    auto draw = [&](const Item& it) {
        const MeshRenderer& r = *it.r;
        glUniformMatrix4fv(uModel, 1, GL_FALSE, it.model.m);
        glUniformMatrix3fv(uNormal, 1, GL_FALSE, it.normal);
        Vec3 c = Linear(r.color), e = Linear(r.emissive);
        glUniform4f(uColor, c.x, c.y, c.z, Clamp01(r.color.a));
        glUniform3f(uEmissive, e.x, e.y, e.z);
        glUniform1f(uSpec, r.specular);
        // Kept at 1 or more because GLSL leaves pow(0, 0) undefined.
        glUniform1f(uShine, std::max(r.shininess, 1.0f));
        glUniform1f(uShadow, shadowed && r.receiveShadows ? shadowStrength : 0.0f);
        const gpu::Texture* tex = textures.Get(r.texture.name);
        glUniform1i(uHasTex, tex ? 1 : 0);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, tex ? tex->id : 0);
        glFrontFace(it.mirrored ? GL_CW : GL_CCW);
        glBindVertexArray(it.buf->vao);
        glDrawElements(GL_TRIANGLES, it.buf->indexCount, GL_UNSIGNED_INT, nullptr);
        ++stats.meshes;
    };

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    // Holds pointers into items, which must not grow or be reordered from here on.
    std::vector<const Item*> blended;
    for (const Item& it : items) {
        if (!it.visible) {
            ++stats.culled;
            continue;
        }
        if (it.r->color.a < 1) blended.push_back(&it);
        else draw(it);
    }
    if (!blended.empty()) {
        // Farthest first, by box centre. The stable sort keeps equal depths in gathered order, so
        // they do not swap between frames.
        std::stable_sort(blended.begin(), blended.end(), [](const Item* a, const Item* b) { return a->depth > b->depth; });
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        // Blended meshes are still hidden by opaque ones but leave no depth, so they cannot cut
        // out what is drawn after them.
        glDepthMask(GL_FALSE);
        for (const Item* it : blended) draw(*it);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }
    // Later passes expect the default winding and unit 0 active.
    glFrontFace(GL_CCW);
    glBindVertexArray(0);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
}

}  // namespace orb
