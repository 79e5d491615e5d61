#include <cstdlib>

#include "platform/App.h"
#include "platform/Settings.h"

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

std::string DataDirFor(const AppOptions& o) {
    if (!o.dataDir.empty()) return o.dataDir;
    if (const char* e = std::getenv("ORBELLO_DATA_DIR"); e && *e) return e;
    return Settings::DefaultDataDir();
}

std::vector<std::string> DefaultBuildScenes() { return {AssetPath("scenes/game.json")}; }

}  // namespace orb
