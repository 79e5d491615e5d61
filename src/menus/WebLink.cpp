#include "menus/WebLink.h"

#include "platform/services/WebOpener.h"

namespace orb {

bool IsWebLink(const std::string& url) { return WebOpener::Check(url).empty(); }

bool OpenWebLink(const std::string& url) {
    if (!IsWebLink(url)) return false;
    return WebOpener::Open(url);
}

}  // namespace orb
