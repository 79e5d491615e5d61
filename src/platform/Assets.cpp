#include "platform/Assets.h"

#include <cstdlib>

namespace orb {

std::string AssetsDir() {
    if (const char* e = std::getenv("ORB_ASSETS"); e && *e) return e;
#ifdef ORB_ASSETS_DIR
    return ORB_ASSETS_DIR;
#else
    return "assets";
#endif
}

std::string AssetPath(const std::string& relative) { return AssetsDir() + "/" + relative; }

}  // namespace orb
