#pragma once
// Where shipped content is read from.
#include <string>

namespace orb {

// Folder of shipped content: $ORB_ASSETS, else the source tree's assets/ baked in at build time.
std::string AssetsDir();
std::string AssetPath(const std::string& relative);

}  // namespace orb
