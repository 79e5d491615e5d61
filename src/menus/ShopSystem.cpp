/*
 * Offers one tap handler through reflection, which plays the manager's click if there is a
 * manager.
 */
#include "menus/ShopSystem.h"

#include "core/GameManager.h"

namespace orb {

ORB_IMPLEMENT_COMPONENT(ShopSystem, Component)

void ShopSystem::Reflect(TypeBuilder<ShopSystem>& t) { t.Method("OnButtonClicked", &ShopSystem::OnButtonClicked); }

void ShopSystem::OnButtonClicked() {
    if (GameManager::i) GameManager::i->PlayClick();
}

}  // namespace orb
