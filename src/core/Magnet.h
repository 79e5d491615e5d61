#pragma once
// A magnet: pulls every other rigid body within its attraction distance each physics step, and reports
// itself to the match controller when it touches a magnet lying on the board.
#include "platform/Component.h"
#include "platform/Object.h"
#include "platform/Reflect.h"

namespace orb {

class AudioSource;
class RigidBody;

class Magnet : public Component {
    ORB_COMPONENT(Magnet)
public:
    struct MagneticProperties {
        float attractDistance = 0;  // world units; bodies strictly inside are pulled
        float magnetStrength = 0;   // force applied to each body in range, per physics step
        static void Reflect(RecordBuilder<MagneticProperties>& b);
    };

    bool isPlaced = false;
    bool isPicked = false;
    bool isCollided = false;  // latch: reported once since the magnet last left a tray
    Ref<RigidBody> rb;
    Ref<AudioSource> audioSource;
    MagneticProperties magnetProperties;

    void Start() override;
    void FixedUpdate() override;
    void OnCollisionEnter(const Collision& collision) override;
    bool WantsFixedUpdate() const override { return true; }

    // One attraction step (public so the step can be measured on its own).
    void Attract();
};

}  // namespace orb
