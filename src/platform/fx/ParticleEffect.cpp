/*
 * Emits bursts of particles and moves them on the CPU. Play seeds the two generators, makes room
 * under the cap and appends a burst; from then on the late runner calls Simulate while the
 * particle list is not empty. Simulate ages, moves and fades the particles and removes the expired
 * ones. The list stays in emission order, which Play relies on when it drops the oldest from the
 * front.
 */
#include "platform/fx/ParticleEffect.h"

#include <algorithm>
#include <cmath>

#include "platform/Engine.h"
#include "platform/EventLog.h"
#include "platform/GameObject.h"
#include "platform/World.h"

namespace orb {

ORB_IMPLEMENT_COMPONENT(ParticleEffect, Component)
void ParticleEffect::Reflect(TypeBuilder<ParticleEffect>& t) {
    t.Field("maxParticles", &ParticleEffect::maxParticles)
        .Field("burstCount", &ParticleEffect::burstCount)
        .Field("lifetime", &ParticleEffect::lifetime)
        .Field("lifetimeRandom", &ParticleEffect::lifetimeRandom)
        .Field("speed", &ParticleEffect::speed)
        .Field("speedRandom", &ParticleEffect::speedRandom)
        .Field("gravity", &ParticleEffect::gravity)
        .Field("drag", &ParticleEffect::drag)
        .Field("size", &ParticleEffect::size)
        .Field("sizeEnd", &ParticleEffect::sizeEnd)
        .Field("colors", &ParticleEffect::colors)
        .Field("shape", &ParticleEffect::shape)
        .Field("coneAngle", &ParticleEffect::coneAngle)
        .Field("radius", &ParticleEffect::radius)
        .Field("playOnAwake", &ParticleEffect::playOnAwake)
        .Field("sprite", &ParticleEffect::sprite)
        .Field("spinSpeed", &ParticleEffect::spinSpeed)
        .Field("flutter", &ParticleEffect::flutter)
        .Field("drawOverUI", &ParticleEffect::drawOverUI)
        .Field("uiSortingOrder", &ParticleEffect::uiSortingOrder)
        .Method("Play", &ParticleEffect::Play)
        .Method("Stop", &ParticleEffect::Stop);
}

namespace {

class ParticleSystemRunner : public EngineSystem {
public:
    void LateFrame(float) override {
        // Game time: particles stand still under a full-screen advert as everything else does.
        float dt = Time::deltaTime;
        if (!(dt > 0)) return;
        for (ParticleEffect* e : World::Get().FindObjectsOfType<ParticleEffect>())
            if (e->isPlaying()) e->Simulate(dt);
    }
};


// Advances the state by a fixed step and returns a scrambled copy of it, so a whole stream follows
// from its seed.
uint64_t SplitMix(uint64_t& s) {
    uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

}  // namespace

void ParticleEffect::Install() {
    static ParticleSystemRunner runner;
    Engine::Get().AddSystem(&runner, Phase::Late);
}

// Keeps the top 24 bits, which a float holds exactly, so the largest result is (2^24 - 1) / 2^24
// and never rounds up to 1.
float ParticleEffect::Rand() { return static_cast<float>(SplitMix(rng_) >> 40) / static_cast<float>(1ull << 24); }
float ParticleEffect::LookRand() { return static_cast<float>(SplitMix(lookRng_) >> 40) / static_cast<float>(1ull << 24); }

void ParticleEffect::Awake() {
    if (playOnAwake) Play();
}

void ParticleEffect::OnDisable() { particles_.clear(); }

void ParticleEffect::Play() {
    Vec3 origin = transform()->position();
    EventLog::Record("particle", {{"object", gameObject()->Path()}, {"x", origin.x}, {"y", origin.y}, {"z", origin.z}});
    // Seeded from the object's identity and how often it has played: replays match, the game's own
    // random sequence is untouched.
    uint64_t h = 1469598103934665603ull;
    for (char c : gameObject()->Path()) h = (h ^ uint8_t(c)) * 1099511628211ull;
    // plays_ goes up before use and is not reset by Stop or OnDisable, so repeated bursts from one
    // object differ.
    rng_ = h ^ (++plays_ * 0x9E3779B97F4A7C15ull);
    lookRng_ = rng_ ^ 0xC2B2AE3D27D4EB4Full;

    Vec3 axis = transform()->up().Normalized();
    if (axis.Length() < 0.5f) axis = {0, 1, 0};
    // Two directions across the axis.
    Vec3 helper = std::fabs(axis.y) < 0.9f ? Vec3{0, 1, 0} : Vec3{1, 0, 0};
    // The helper switches to x when the axis is near vertical, because a cross product of nearly
    // parallel vectors has no usable direction. With axis and u at unit length and at right
    // angles, v needs no normalizing.
    Vec3 u = Vec3::Cross(axis, helper).Normalized();
    Vec3 v = Vec3::Cross(axis, u);

    int cap = std::max(0, maxParticles);
    int n = std::clamp(burstCount, 0, cap);
    // A new burst makes room by dropping the oldest particles.
    int overflow = static_cast<int>(particles_.size()) + n - cap;
    // With a cap of 200, 190 alive and a burst of 30, overflow is 20 and the first 20 go. As n is
    // at most the cap, overflow never exceeds the number alive.
    if (overflow > 0) particles_.erase(particles_.begin(), particles_.begin() + std::min<long>(overflow, static_cast<long>(particles_.size())));
    for (int k = 0; k < n; ++k) {
        Vec3 dir;
        if (shape == ParticleShape::Cone) {
            float cosMax = std::cos(std::clamp(coneAngle, 0.0f, 180.0f) * kDeg2Rad);
            // Drawing the cosine evenly, not the angle, spreads directions evenly over the cone's
            // cap instead of crowding the axis. At 30 degrees cosMax is 0.866, so a draw of 0.5
            // gives c = 0.933, about 21 degrees off the axis.
            float c = 1 - Rand() * (1 - cosMax);
            float s = std::sqrt(std::max(0.0f, 1 - c * c));
            float phi = Rand() * 2 * kPi;
            dir = axis * c + u * (s * std::cos(phi)) + v * (s * std::sin(phi));
        } else {
            float z = Rand() * 2 - 1;
            float s = std::sqrt(std::max(0.0f, 1 - z * z));
            float phi = Rand() * 2 * kPi;
            dir = axis * z + u * (s * std::cos(phi)) + v * (s * std::sin(phi));
        }
        Particle p;
        // The offset runs along the flight direction, so particles start on their own path outward
        // from the origin.
        p.position = origin + dir * (radius * Rand());
        p.velocity = dir * (speed * (1 - std::clamp(speedRandom, 0.0f, 1.0f) * Rand()));
        // The order of Rand() calls is part of the replay: an added or skipped draw shifts every
        // later one in the burst. An empty colour list already takes one draw fewer per particle.
        Color c = colors.empty() ? Color{} : colors[static_cast<size_t>(Rand() * colors.size()) % colors.size()];
        p.color = c;
        p.baseColor = c;
        p.size = size;
        // The floor of 0.01 s keeps Simulate from dividing by zero.
        p.lifetime = std::max(0.01f, lifetime * (1 - std::clamp(lifetimeRandom, 0.0f, 1.0f) * Rand()));
        p.spin = Rand() * 360;
        p.spinRate = spinSpeed * (0.5f + 0.5f * LookRand()) * (LookRand() < 0.5f ? -1.0f : 1.0f);
        p.flip = LookRand() * 360;
        p.flipRate = flutter * 360 * (0.6f + 0.8f * LookRand());
        particles_.push_back(p);
    }
}

void ParticleEffect::Stop() { particles_.clear(); }

void ParticleEffect::Simulate(float dt) {
    // Floored at 0 so that a long step stops a particle instead of reversing it. Drag 0.5 with a
    // step of 0.02 s gives 0.99.
    float damp = std::max(0.0f, 1 - drag * dt);
    for (Particle& p : particles_) {
        p.age += dt;
        p.velocity.y -= gravity * dt;
        p.velocity = p.velocity * damp;
        p.position += p.velocity * dt;
        float t = std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
        // Size, gravity and drag are read from the effect at each step, so changing them alters
        // particles in flight; lifetime and base colour were fixed at emission.
        p.size = Lerp(size, sizeEnd, t);
        p.color = p.baseColor;
        p.color.a = p.baseColor.a * (1 - t * t);  // fades out late, so a burst reads at full strength first
        p.spin += dt * p.spinRate;
        p.flip += dt * p.flipRate;
    }
    // Removal waits until the loop is done, and remove_if keeps the survivors in emission order.
    particles_.erase(std::remove_if(particles_.begin(), particles_.end(), [](const Particle& p) { return p.age >= p.lifetime; }),
                     particles_.end());
}

}  // namespace orb
