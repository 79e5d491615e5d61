// Particles: camera-facing quads, drawn blended after the meshes (or within the UI pass, for effects
// drawn over the UI).
#include <algorithm>
#include <cmath>

#include "platform/Camera.h"
#include "platform/GameObject.h"
#include "platform/Transform.h"
#include "platform/fx/ParticleEffect.h"
#include "platform/render/RendererImpl.h"

namespace orb {

void Renderer::Impl::DrawParticles(const Camera& cam, const Mat4& viewProj, const std::vector<ParticleEffect*>& effects,
                                   bool depthTest) {
    if (effects.empty() || !BuildScenePrograms()) return;
    const Quat rot = cam.transform()->rotation();
    const Vec3 right = rot * Vec3{1, 0, 0}, up = rot * Vec3{0, 1, 0}, eye = cam.transform()->position();

    particle.Use();
    glUniformMatrix4fv(particle.U("uViewProj"), 1, GL_FALSE, viewProj.m);
    glUniform1i(particle.U("uTexture"), 0);
    const GLint uHasTex = particle.U("uHasTexture");
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    if (depthTest) glEnable(GL_DEPTH_TEST);
    else glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glActiveTexture(GL_TEXTURE0);

    std::vector<const Particle*> order;
    std::vector<float> v;
    for (ParticleEffect* fx : effects) {
        const std::vector<Particle>& ps = fx->particles();
        if (ps.empty()) continue;
        // No picture (none named, or it failed to load): soft round sparks from the shader.
        const gpu::Texture* tex = fx->sprite.empty() ? nullptr : textures.Get(fx->sprite.name);
        order.clear();
        for (const Particle& p : ps)
            if (p.size > 0 && p.color.a > 0) order.push_back(&p);
        std::sort(order.begin(), order.end(), [&](const Particle* a, const Particle* b) {
            return Vec3::Distance(a->position, eye) > Vec3::Distance(b->position, eye);
        });
        // A sprite keeps its shape: size is its width.
        const float aspect = tex && tex->width > 0 ? float(tex->height) / float(tex->width) : 1.0f;
        v.clear();
        v.reserve(order.size() * 6 * 9);
        for (const Particle* p : order) {
            const float h = p->size * 0.5f, a = p->spin * kDeg2Rad, c = std::cos(a), s = std::sin(a);
            // Flipping about its own axis: the piece thins to a sliver edge-on (never to nothing) and
            // its back, turned from the light, is a little darker.
            const float facing = std::fabs(std::cos(p->flip * kDeg2Rad));
            const float shade = p->flipRate != 0 ? 0.7f + 0.3f * facing : 1.0f;
            const float thin = p->flipRate != 0 ? 0.15f + 0.85f * facing : 1.0f;
            const Vec3 rx = (right * c + up * s) * h, ry = (up * c - right * s) * (h * aspect * thin);
            const Vec3 corner[4] = {p->position - rx - ry, p->position + rx - ry, p->position + rx + ry,
                                    p->position - rx + ry};
            const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
            for (int k : {0, 1, 2, 0, 2, 3})
                v.insert(v.end(), {corner[k].x, corner[k].y, corner[k].z, uv[k][0], uv[k][1], p->color.r * shade,
                                   p->color.g * shade, p->color.b * shade, p->color.a});
        }
        glUniform1i(uHasTex, tex ? 1 : 0);
        glBindTexture(GL_TEXTURE_2D, tex ? tex->id : 0);
        particleBuffer.Draw(v);
        stats.particles += static_cast<int>(order.size());
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

}  // namespace orb
