/*
 * Hands the static type of each menu component whose header is included here to the shared
 * TypeRegistry, as one flat list. A new component needs its own header and Add line, because
 * nothing here discovers types by itself.
 */
#include "menus/MenuTypes.h"

#include "menus/AdsHandler.h"
#include "menus/CoinsKeeper.h"
#include "menus/LoadingHandler.h"
#include "menus/LocalAdsBanner.h"
#include "menus/RemoveBannerOnAwake.h"
#include "menus/RewardedVideoAdsSingle.h"
#include "menus/ShopSystem.h"
#include "menus/privacy.h"
#include "platform/Reflect.h"

namespace orb {

void RegisterMenuTypes() {
    TypeRegistry::Add(AdsHandler::StaticType());
    TypeRegistry::Add(CoinsKeeper::StaticType());
    TypeRegistry::Add(LoadingHandler::StaticType());
    TypeRegistry::Add(LocalAdsBanner::StaticType());
    TypeRegistry::Add(RemoveBannerOnAwake::StaticType());
    TypeRegistry::Add(RewardedVideoAdsSingle::StaticType());
    TypeRegistry::Add(ShopSystem::StaticType());
    TypeRegistry::Add(privacy::StaticType());
}

}  // namespace orb
