#pragma once
// A short CPU particle burst for hit sparks and confetti. Play() emits burstCount particles at the
// transform's world position, into a sphere or a cone around the transform's up axis; they fly with
// gravity and drag, fade over their lifetime and die. Particles live in world space (moving the
// effect afterwards does not drag them along) and advance with game time, so they freeze while the
// engine is paused. Each effect draws from its own generator, seeded from its object's path and
// play count, so the game's random sequence is never touched and runs replay exactly.
// Play records a `particle` event {object, x, y, z}.
//
// Each particle is a camera-facing quad showing `sprite`, tinted by its colour, turning in the view
// plane; with flutter it also flips about its own axis, like a falling paper piece. An effect drawn
// over the UI (drawOverUI) is drawn in the UI pass instead of among the meshes: over the canvases whose
// sortingOrder is at most uiSortingOrder and under the rest (so confetti can fall over a result screen
// and still stay under an advert).
#include <cstdint>
#include <vector>

#include "platform/Component.h"
#include "platform/GameObject.h"  // GetComponent<T> of components is defined there
#include "platform/Math.h"
#include "platform/Reflect.h"
#include "platform/NamedEnum.h"

namespace orb {

enum class ParticleShape { Sphere, Cone };
ORB_NAMED_ENUM_CODEC(ParticleShape, "Sphere", "Cone")

struct Particle {
    Vec3 position;
    Vec3 velocity;
    Color color;     // alpha includes the fade
    Color baseColor; // as emitted
    float size = 0;  // world units (diameter)
    float age = 0;
    float lifetime = 1;
    float spin = 0;      // degrees, the quad's turn in the view plane
    float spinRate = 0;  // degrees per second
    float flip = 0;      // degrees about the piece's own axis; the quad's height goes as |cos(flip)|
    float flipRate = 0;  // degrees per second
};

class ParticleEffect : public Component {
    ORB_COMPONENT(ParticleEffect)
public:
    int maxParticles = 200;
    int burstCount = 30;
    float lifetime = 0.8f;          // seconds; each particle gets lifetime * [1 - lifetimeRandom, 1]
    float lifetimeRandom = 0.3f;
    float speed = 3;                // world units per second; each particle speed * [1 - speedRandom, 1]
    float speedRandom = 0.5f;
    float gravity = 9.81f;          // world units per second squared, downwards
    float drag = 0.5f;              // per second
    float size = 0.08f;
    float sizeEnd = 0.02f;          // size at the end of life (linear)
    std::vector<Color> colors;      // each particle picks one; empty = white
    ParticleShape shape = ParticleShape::Sphere;
    float coneAngle = 30;           // degrees from the axis (Cone)
    float radius = 0;               // emission sphere radius
    bool playOnAwake = false;
    Sprite sprite{"spark"};         // assets/sprites/<name>.png, the round dot unless set; keeps its aspect, size is its width
    float spinSpeed = 180;          // degrees per second; each particle turns at [0.5, 1] of it, either way
    float flutter = 0;              // flips per second about each piece's own axis; each gets [0.6, 1.4] of it
    bool drawOverUI = false;
    int uiSortingOrder = 0;         // drawOverUI: drawn over canvases up to this sortingOrder

    void Play();
    void Stop();                    // removes every particle
    bool isPlaying() const { return !particles_.empty(); }
    const std::vector<Particle>& particles() const { return particles_; }

    void Awake() override;
    // Adds the system that simulates every effect (Phase::Late); the boot does it.
    static void Install();
    void OnDisable() override;
    // Advances the simulation by dt seconds (the particle system calls it each frame with game time).
    void Simulate(float dt);

private:
    float Rand();      // [0, 1)
    float LookRand();  // [0, 1), for spin and flutter only, so the look never moves a particle
    std::vector<Particle> particles_;
    uint64_t rng_ = 0;
    uint64_t lookRng_ = 0;
    uint64_t plays_ = 0;
};

}  // namespace orb
