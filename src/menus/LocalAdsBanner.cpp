#include "menus/LocalAdsBanner.h"

#include "menus/WebLink.h"
#include "platform/GameObject.h"
#include "platform/Settings.h"
#include "platform/ui/Image.h"

namespace orb {

ORB_IMPLEMENT_COMPONENT(LocalAdsBanner, Component)

void LocalAdsBanner::Reflect(TypeBuilder<LocalAdsBanner>& t) {
    t.Field("AdsImages", &LocalAdsBanner::AdsImages)
        .Field("gameLink", &LocalAdsBanner::gameLink)
        .Field("numberAD", &LocalAdsBanner::numberAD);
    t.Method("LoadAD", &LocalAdsBanner::LoadAD).Method("ClickADs", &LocalAdsBanner::ClickADs);
}

void LocalAdsBanner::OnEnable() { LoadAD(); }

void LocalAdsBanner::LoadAD() {
    const int count = static_cast<int>(AdsImages.size());
    if (count == 0) {
        numberAD = -1;
        return;
    }
    int last = orb::Settings::GetInt("AdsBanner");
    // A stored index this table cannot show (damaged, or from a build with more pictures) counts as
    // no picture shown yet.
    if (last < 0 || last >= count) last = 0;
    orb::Settings::SetInt("AdsBanner", last < count - 1 ? last + 1 : 0);
    numberAD = orb::Settings::GetInt("AdsBanner");
    if (numberAD < 0 || numberAD >= count) numberAD = 0;  // the store could not keep the value
    if (auto* image = GetComponent<Image>()) image->sprite = AdsImages[numberAD];
}

void LocalAdsBanner::ClickADs() {
    if (numberAD < 0 || numberAD >= static_cast<int>(gameLink.size())) return;
    OpenWebLink(gameLink[numberAD]);
}

}  // namespace orb
