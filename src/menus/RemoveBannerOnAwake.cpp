#include "menus/RemoveBannerOnAwake.h"

#include "menus/AdsHandler.h"

namespace orb {

ORB_IMPLEMENT_COMPONENT(RemoveBannerOnAwake, Component)

void RemoveBannerOnAwake::Reflect(TypeBuilder<RemoveBannerOnAwake>&) {}

// Without the ads glue (a scene tried on its own) there is no banner to manage.
void RemoveBannerOnAwake::OnEnable() {
    if (AdsHandler* ads = AdsHandler::Instance.get()) ads->RemoveBanner();
}

void RemoveBannerOnAwake::OnDisable() {
    if (AdsHandler* ads = AdsHandler::Instance.get()) ads->ShowBanner();
}

}  // namespace orb
