#include "app/App.h"

#include "game/Product.h"

namespace orb::app {

std::string DataDirFor(const AppOptions& o) { return game::DataDir(o.dataDir); }

BootOptions BootFor(const AppOptions& o) {
    BootOptions b = game::GameBoot();
    b.seed = o.seed;
    b.dataDir = DataDirFor(o);
    b.screenW = o.screenW;
    b.screenH = o.screenH;
    if (!o.scene.empty()) b.scenes = {o.scene};
    return b;
}

}  // namespace orb::app
