#include <cstdlib>

#include "platform/App.h"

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

std::vector<std::string> DefaultBuildScenes() { return {AssetPath("scenes/game.json")}; }

}  // namespace orb
