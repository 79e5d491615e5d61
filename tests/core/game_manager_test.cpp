// The game manager and the controller at start-up, across reloads, and with stored values out of range.
#include "support/GameScene.h"
#include "platform/Engine.h"

namespace orb::test {
namespace {

class GameManagerTest : public GameScene {};

TEST_F(GameManagerTest, StartUpLoadsReportsAndWaitsInTheMenu) {
    Settings::SetFloat("Money", 50);
    Settings::SetInt("LevelCounter", 3);
    VibrationManager::Instance().isVibrate = false;
    Application::targetFrameRate = -1;
    Load();

    EXPECT_FLOAT_EQ(gm().totalMoney, 50);
    EXPECT_EQ(gm().LevelCounter, 3);
    EXPECT_TRUE(VibrationManager::Instance().isVibrate);
    ASSERT_EQ(CountEvents("leaderboard", "action", "report"), 1u);
    for (const Json& e : EventLog::All())
        if (e["kind"] == "leaderboard") {
            EXPECT_EQ(e["board"], gm().leaderboardID);
            EXPECT_EQ(e["score"], 50.0);
        }
    EXPECT_EQ(Application::targetFrameRate, 60);
    EXPECT_TRUE(gm().SettingImage->activeSelf());
    EXPECT_TRUE(gm().MoneyImage->activeSelf());
    EXPECT_TRUE(gm().LeaderboardButton->activeSelf());
    EXPECT_FALSE(mc().canPlay);
    EXPECT_TRUE(gm().gameObject()->dontDestroyOnLoad());
}

TEST_F(GameManagerTest, FirstStartHasNothingStored) {
    Load();
    EXPECT_FLOAT_EQ(gm().totalMoney, 0);
    EXPECT_EQ(gm().LevelCounter, 0);
    EXPECT_EQ(CountEvents("leaderboard", "score", 0.0), 1u);
}

// A counter outside the table (a damaged store, or a shorter table in a newer build) is read as the
// first level; the next win stores a valid value.
TEST_F(GameManagerTest, StoredLevelCounterOutsideTheTableReadsAsFirstLevel) {
    struct Case {
        int stored;
        int expected;
    };
    const int last = 21;  // the shipped table has 22 levels
    for (Case c : {Case{-1, 0}, Case{-1000, 0}, Case{last + 1, 0}, Case{1 << 30, 0}, Case{last, last}, Case{7, 7}}) {
        SCOPED_TRACE(c.stored);
        ResetEngine();
        Settings::SetInt("LevelCounter", c.stored);
        Load();
        ASSERT_EQ(static_cast<int>(gm().levels.size()), last + 1);
        EXPECT_EQ(gm().LevelCounter, c.expected);
        ASSERT_NE(gm().CurrentLevel(), nullptr);
        EXPECT_EQ(Settings::GetInt("LevelCounter"), c.stored) << "nothing is stored until a win";
    }
}

TEST_F(GameManagerTest, ReloadKeepsTheFirstInstanceAndThePlayersVibrationChoice) {
    Load();
    Ref<GameManager> first = GameManager::i;
    Ref<GameObject> home = gm().Home.get();
    gm().LevelCounter = 5;
    gm().modes = GameManager::Mode::OfflineTwoPlayer;
    gm().isSound = false;
    VibrationManager::Instance().isVibrate = false;  // the settings panel switched it off
    const size_t reports = CountEvents("leaderboard", "action", "report");

    gm().OnHomeButtonClicked();
    EXPECT_EQ(CountEvents("reload"), 1u);
    Frames(1, fps_);  // the reload happens at the end of this frame, the duplicate's removal at the next
    Frames(1, fps_);

    EXPECT_TRUE(GameManager::i == first.get());
    EXPECT_EQ(World::Get().FindObjectsOfType<GameManager>(true).size(), 1u);
    EXPECT_TRUE(home) << "the surviving interface objects are the original ones";
    EXPECT_EQ(gm().LevelCounter, 5);
    EXPECT_EQ(gm().modes, GameManager::Mode::OfflineTwoPlayer);
    EXPECT_FALSE(gm().isSound);
    EXPECT_FALSE(VibrationManager::Instance().isVibrate);
    EXPECT_EQ(CountEvents("leaderboard", "action", "report"), reports + 1) << "the duplicate still reports";
    // A fresh controller took over and showed the menu again.
    EXPECT_TRUE(MagnetGameController::i);
    EXPECT_FALSE(mc().canPlay);
    EXPECT_TRUE(gm().MoneyImage->activeSelf());
}

TEST_F(GameManagerTest, MoneyIsStoredAtOnceAndReportedByTheCaller) {
    Load();
    gm().totalMoney = 50;
    const size_t reports = CountEvents("leaderboard");
    gm().AddMoney(200);
    EXPECT_FLOAT_EQ(gm().totalMoney, 250);
    EXPECT_FLOAT_EQ(Settings::GetFloat("Money"), 250);
    EXPECT_EQ(CountEvents("leaderboard"), reports);

    EventLog::SetMark();
    gm().OnLeaderboardClicked();
    std::vector<std::string> actions;
    for (size_t k = EventLog::MarkIndex(); k < EventLog::All().size(); ++k)
        if (EventLog::All()[k]["kind"] == "leaderboard") actions.push_back(EventLog::All()[k]["action"]);
    EXPECT_EQ(actions, (std::vector<std::string>{"report", "show"}));
}

}  // namespace
}  // namespace orb::test
