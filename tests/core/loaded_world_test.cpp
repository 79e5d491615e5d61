// The objects the shipped scene files load, compared with a stored dump of them. The scene files can
// be reshaped (templates, named values, layout) without the game noticing; this test is what proves
// it. A deliberate change to the scene shows up here as a diff to review: regenerate the dump with
//   ORB_REWRITE_WORLD=1 build/release/tests/game_tests --gtest_filter=LoadedWorldTest.*
// (which then fails once, so a rewritten dump is never mistaken for a passing comparison).
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/GameScene.h"
#include "platform/SceneFormat.h"
#include "platform/SceneLoader.h"

namespace orb::test {
namespace {

const std::string kDumpFile = std::string(ORB_TEST_DATA) + "/scenes/game_loaded_world.json";

// Every root as a node, with ids and every registered field, references written as paths. Floats
// pass through JSON text so a dump read back from disk compares exactly with a fresh one.
Json LoadedWorld() {
    Json roots = Json::array();
    for (const GameObject* g : World::Get().Roots()) roots.push_back(SceneLoader::WriteTree(g, false));
    return Json::parse(roots.dump());
}

// The first differences as "JSON pointer: old -> new", enough to see what moved.
std::string Differences(const Json& before, const Json& after) {
    std::string out;
    int shown = 0;
    for (const Json& op : Json::diff(before, after)) {
        if (++shown > 12) { out += "...\n"; break; }
        std::string path = op.value("path", "");
        out += op.value("op", "") + " " + path;
        if (op.contains("value")) out += " = " + op["value"].dump().substr(0, 160);
        out += "\n";
    }
    return out;
}

class LoadedWorldTest : public GameScene {};

TEST_F(LoadedWorldTest, ShippedScenesLoadTheStoredObjects) {
    std::vector<std::string> errors;
    ASSERT_TRUE(World::Get().LoadSceneNow(0, &errors)) << (errors.empty() ? "" : errors.front());
    const Json world = LoadedWorld();
    ASSERT_GT(world.size(), 10u);

    if (std::getenv("ORB_REWRITE_WORLD")) {
        std::ofstream(kDumpFile, std::ios::binary) << FormatSceneJson(world);
        FAIL() << "rewrote " << kDumpFile << "; review its diff and run again without ORB_REWRITE_WORLD";
    }
    std::ifstream in(kDumpFile, std::ios::binary);
    ASSERT_TRUE(in) << "no stored dump at " << kDumpFile;
    std::stringstream text;
    text << in.rdbuf();
    const Json stored = Json::parse(text.str());
    EXPECT_TRUE(stored == world) << "the loaded world differs from " << kDumpFile << ":\n" << Differences(stored, world);
}

}  // namespace
}  // namespace orb::test
