/*
 * Offers the address and its tap handler through reflection; a tap passes the address to
 * OpenWebLink and ignores the result.
 */
#include "menus/privacy.h"

#include "menus/WebLink.h"

namespace orb {

ORB_IMPLEMENT_COMPONENT(privacy, Component)

void privacy::Reflect(TypeBuilder<privacy>& t) {
    t.Field("privacyPolicyURL", &privacy::privacyPolicyURL);
    t.Method("clickPrivacy", &privacy::clickPrivacy);
}

void privacy::clickPrivacy() { OpenWebLink(privacyPolicyURL); }

}  // namespace orb
