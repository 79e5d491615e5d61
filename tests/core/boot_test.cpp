// The game's boot: the shipped scene built with every system in its phase, a store in memory that
// keeps nothing, and the ways a boot is refused.
#include <filesystem>
#include <string>
#include <vector>

#include "core/AttractionField.h"
#include "core/MagnetGameController.h"
#include "game/Product.h"
#include "platform/Boot.h"
#include "platform/Settings.h"
#include "platform/audio/Audio.h"
#include "support/EngineFixture.h"

namespace orb::test {
namespace {

class GameBootTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        Audio::SetDeviceEnabled(false);
    }
    void TearDown() override {
        Shutdown();
        EngineFixture::TearDown();
    }
};

TEST_F(GameBootTest, BuildsTheGameOnceWithTheAttractionBeforePhysicsAndAStoreInMemory) {
    std::vector<std::string> errors;
    ASSERT_TRUE(Boot(game::GameBoot(), errors)) << (errors.empty() ? "" : errors.front());
    EXPECT_TRUE(errors.empty());
    ASSERT_TRUE(MagnetGameController::i);
    EXPECT_EQ(Engine::Get().phaseOf(&AttractionField::Get()), Phase::PrePhysics);
    EXPECT_FALSE(Settings::IsPersistent());
    EXPECT_EQ(Settings::DataDir(), "");

    // Nothing joins the frame once the game runs, and a second boot adds nothing twice.
    const std::vector<EngineSystem*> booted = Engine::Get().systems();
    for (int k = 0; k < 120; ++k) Engine::Get().Frame(1.0 / 60);
    EXPECT_EQ(Engine::Get().systems(), booted);
    ASSERT_TRUE(Boot(game::GameBoot(), errors));
    EXPECT_EQ(Engine::Get().systems(), booted);
}

TEST_F(GameBootTest, RefusedBootsSayWhy) {
    const std::string missing = (std::filesystem::temp_directory_path() / "orb_no_such_scene.json").string();
    struct Case {
        const char* what;
        std::vector<std::string> scenes;
        bool loadScene;
        bool beforeSceneAgrees;
        bool ok;
        std::string error;  // in the first error; "" for none at all
    };
    const Case cases[] = {
        {"a missing scene file", {missing}, true, true, false, missing},
        {"the caller's step refuses", game::DefaultScenes(), true, false, false, ""},
        {"no scene asked for", {missing}, false, true, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BootOptions o = game::GameBoot();
        o.scenes = c.scenes;
        o.loadScene = c.loadScene;
        o.beforeScene = [&c] { return c.beforeSceneAgrees; };
        std::vector<std::string> errors;
        EXPECT_EQ(Boot(o, errors), c.ok);
        if (c.error.empty()) {
            EXPECT_TRUE(errors.empty()) << errors.front();
        } else {
            ASSERT_FALSE(errors.empty());
            EXPECT_NE(errors.front().find(c.error), std::string::npos) << errors.front();
        }
        EXPECT_FALSE(MagnetGameController::i);
    }
}

}  // namespace
}  // namespace orb::test
