// The collision list and the hit effect.
#include "core/GameManager.h"
#include "core/MagnetGameController.h"
#include "platform/GameObject.h"
#include "platform/fx/ParticleEffect.h"

namespace orb {

void MagnetGameController::AddInCollisionList(GameObject* o) {
    moveBack = true;
    collidedMagnets.push_back(o);
    // Elsewhere the landing itself starts the take-back.
    if (GameManager::i && GameManager::i->modes == GameManager::Mode::Solo) StartCoroutine(MoveBack(true));
}

void MagnetGameController::PlayParticle(Vec3 pos) {
    ParticleEffect* fx = hitFx.get();
    if (!fx) return;
    fx->transform()->SetPosition(pos);
    fx->Play();
}

}  // namespace orb
