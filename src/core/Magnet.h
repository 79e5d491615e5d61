#pragma once
// A magnet: pulls every other rigid body within its attraction distance each physics step, and reports
// itself to the match controller when it touches a magnet lying on the board.
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"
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
    // Colours of a match copy by owner: player 1's, then player 2's. The model keeps its own colour
    // (the solo one) for a magnet that belongs to neither, or when an entry is missing.
    std::vector<Color> ownerColors;

    void Start() override;
    void FixedUpdate() override;
    void OnCollisionEnter(const Collision& collision) override;
    bool WantsFixedUpdate() const override { return true; }

    // One attraction step (public so the step can be measured on its own).
    void Attract();
    // Paints the model in the colour of the owner the object's name marks; called whenever a match
    // deals the magnet or a take-back hands it to a player.
    void ShowOwner();
};

}  // namespace orb
