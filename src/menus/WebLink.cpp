#include "menus/WebLink.h"

#include "platform/services/WebOpener.h"

namespace orb {

bool IsWebLink(const std::string& url) { return WebOpener::Check(url).empty(); }

// The opener refuses what it must not open and says why, once on stderr and in an event.
bool OpenWebLink(const std::string& url) { return WebOpener::Open(url); }

}  // namespace orb
