/*
 * Gives a magnet its pull from the current mode's settings, runs one attraction step per physics
 * step, and reports its first contact on the board to the match controller. Two properties of the
 * game object steer it: the name marks the owner and selects the colour, and the tag tells whether
 * the magnet lies on the board. The isCollided latch ties the report to the take-back, as
 * AddInCollisionList queues the object and in solo starts MoveBack at once.
 */
#include "core/Magnet.h"

#include <string>

#include "core/AttractionField.h"
#include "core/GameManager.h"
#include "core/MagnetGameController.h"
#include "core/MatchSettings.h"
#include "core/VibrationManager.h"
#include "platform/GameObject.h"
#include "platform/Random.h"
#include "platform/audio/AudioSource.h"
#include "platform/physics/Physics.h"
#include "platform/physics/RigidBody.h"
#include "platform/render/MeshRenderer.h"

namespace orb {

ORB_IMPLEMENT_COMPONENT(Magnet, Component)

void Magnet::MagneticProperties::Reflect(RecordBuilder<MagneticProperties>& b) {
    b.Field("attractDistance", &MagneticProperties::attractDistance).Field("magnetStrength", &MagneticProperties::magnetStrength);
}

void Magnet::Reflect(TypeBuilder<Magnet>& t) {
    // Tray magnets keep the component off until they land, so the scene (and every copy) must say so.
    t.Property<bool>("enabled", &Magnet::enabled, &Magnet::SetEnabled)
        .Field("isPlaced", &Magnet::isPlaced)
        .Field("isPicked", &Magnet::isPicked)
        .Field("isCollided", &Magnet::isCollided)
        .Field("rb", &Magnet::rb)
        .Field("audioSource", &Magnet::audioSource)
        .Field("magnetProperties", &Magnet::magnetProperties)
        .Field("ownerColors", &Magnet::ownerColors);
}

// Overwrites isPlaced and rb whatever the scene held. The pull is replaced only if the mode's
// source exists: without a GameManager, a current level or MatchSettings, and in Multiplayer mode,
// the values already in magnetProperties stay.
void Magnet::Start() {
    isPlaced = false;
    rb = GetComponent<RigidBody>();
    GameManager* gm = GameManager::i.get();
    if (!gm) return;
    switch (gm->modes) {
        case GameManager::Mode::Solo:
            if (const GameManager::Levels* level = gm->CurrentLevel()) {
                magnetProperties.attractDistance = level->attractionPower;
                magnetProperties.magnetStrength = level->magnetStregth;
            }
            break;
        case GameManager::Mode::OfflineTwoPlayer:
        case GameManager::Mode::AI:
            if (MatchSettings* ms = MatchSettings::i.get()) {
                magnetProperties.attractDistance = ms->distance;
                magnetProperties.magnetStrength = ms->strength;
            }
            break;
        case GameManager::Mode::Multiplayer:
            break;
    }
}

void Magnet::FixedUpdate() { Attract(); }

// The plain scan lives on as AttractionField::AttractReference, for tests and benchmarks to compare.
void Magnet::Attract() { AttractionField::Attract(*this); }

// The list's size stands for "no owner", so one test covers both an unknown name and a missing
// colour. With a single colour, player 2 maps to seat 1, which is not below 1, and the model is
// left as it is.
void Magnet::ShowOwner() {
    const std::string& owner = gameObject()->name;
    const size_t seat = owner == MagnetGameController::kPlayer1 ? 0 : owner == MagnetGameController::kPlayer2 ? 1 : ownerColors.size();
    if (seat >= ownerColors.size()) return;
    if (MeshRenderer* model = gameObject()->GetComponentInChildren<MeshRenderer>(true)) model->color = ownerColors[seat];
}

// Both objects must carry the placed tag. The handler reports only its own magnet and leaves the
// other one to that magnet's handler.
void Magnet::OnCollisionEnter(const Collision& collision) {
    if (!collision.gameObject || collision.gameObject->tag != MagnetGameController::kPlacedMagnetTag) return;
    // A magnet back in (or flying into) a tray is not on the board: collecting it would pull it out
    // of the tray and count it twice.
    if (gameObject()->tag != MagnetGameController::kPlacedMagnetTag) return;
    if (isCollided) return;
    // Set before the report and even when no controller exists, so further contacts do not queue
    // this magnet twice.
    isCollided = true;
    MagnetGameController* mc = MagnetGameController::i.get();
    if (mc) {
        mc->AddInCollisionList(gameObject());
        if (!collision.contacts.empty()) mc->PlayParticle(collision.contacts.front().point);
        // The emptiness test must come before the draw, which needs at least one clip to index.
        if (GameManager::i && GameManager::i->isSound && !mc->CollideSounds.empty()) {
            if (AudioSource* src = audioSource.get()) {
                src->clip = mc->CollideSounds[Random::Range(static_cast<int>(mc->CollideSounds.size()))];
                src->pitch = Random::Range(1.0f, 1.5f);
                src->Play();
            }
        }
    }
    // Outside the controller block on purpose of order: it follows the latch alone, so it also
    // runs with sound off or without a controller.
    VibrationManager::Instance().SoftVibration();
}

}  // namespace orb
