#pragma once
// Addresses from scene data reach the device's web handler only as absolute http or https URLs.
#include <string>

namespace orb {

// Opens `url` when it is acceptable; anything else is refused with a stderr line (once per address)
// and an `open-url` event giving the reason. True when opened.
bool OpenWebLink(const std::string& url);
bool IsWebLink(const std::string& url);

}  // namespace orb
