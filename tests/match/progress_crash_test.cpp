// The player's progress as the game stores it, in a game process killed with SIGKILL at random
// moments: coins through GameManager::AddMoney and the level counter through a won level's ending.
// Every write that had returned is there afterwards, the store opens cleanly every time, and the
// next start reads it back as the game's own progress.
#include "match/MatchScene.h"
#include "platform/Settings.h"
#include "support/KillRounds.h"

namespace orb::test {
namespace {

constexpr float kCoins = 0.5f;  // exact in float for every total the test reaches
constexpr char kMoney = 'm', kLevel = 'l', kLevels = 'n';

class ProgressCrashTest : public MatchScene {
protected:
    // The child: a game started on the stored progress, earning coins and winning levels until it
    // is killed. One frame between wins lets the endings run as they do in play.
    [[noreturn]] void PlayUntilKilled(int fd) {
        Settings::Open(dir_.string());
        std::vector<std::string> errors;
        if (!World::Get().LoadSceneNow(0, &errors) || !GameManager::i || !MagnetGameController::i) _exit(4);
        Frame();
        SendAck(fd, kLevels, static_cast<double>(gm().levels.size()));
        SendAck(fd, kMoney, gm().totalMoney);
        SendAck(fd, kLevel, gm().LevelCounter);
        SendAck(fd, kReady, 0);
        for (;;) {
            gm().AddMoney(kCoins);
            SendAck(fd, kMoney, gm().totalMoney);
            probe().LevelComplete(true);  // a won level moves the counter on and stores it at once
            SendAck(fd, kLevel, gm().LevelCounter);
            Frame();
        }
    }
};

TEST_F(ProgressCrashTest, KillAtRandomMomentsKeepsEveryAcknowledgedWrite) {
    Settings::Close();  // the children open the store; no connection may cross a fork
    // From the ready record on: opening and recovery are the store test's; here the kills land
    // among the game's writes and frames.
    KillDelays delays(20261223, 100.0, 60000.0);
    double money = 0, level = 0;  // what the store held after the last round
    int roundsWithWrites = 0;

    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        KilledRun run = RunUntilKilled([&](int fd) { PlayUntilKilled(fd); }, delays.NextUs(), true);
        ASSERT_TRUE(run.killed) << "the game died on its own, status " << run.status;
        ASSERT_GE(run.acks.size(), 4u);
        const int levels = static_cast<int>(run.acks[0].value);
        ASSERT_GT(levels, 1);
        // The started game read back exactly what the store held.
        EXPECT_EQ(run.acks[1].value, money);
        EXPECT_EQ(run.acks[2].value, level);

        double ackMoney = money, ackLevel = level;
        for (size_t k = 4; k < run.acks.size(); ++k) (run.acks[k].key == kMoney ? ackMoney : ackLevel) = run.acks[k].value;
        roundsWithWrites += run.acks.size() > 4;

        ::testing::internal::CaptureStderr();
        const bool persistent = Settings::Open(dir_.string());
        const std::string err = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(persistent) << err;
        ASSERT_EQ(err, "") << "the store must open cleanly after a kill";
        // The write in flight at the kill may have landed too, but nothing past it. After the last
        // level the counter starts again at the first.
        const double m = Settings::GetFloat("Money", 0), l = Settings::GetInt("LevelCounter", 0);
        const double nextLevel = ackLevel < levels - 1 ? ackLevel + 1 : 0;
        ASSERT_TRUE(m == ackMoney || m == ackMoney + kCoins) << "Money " << m << ", last acknowledged " << ackMoney;
        ASSERT_TRUE(l == ackLevel || l == nextLevel) << "LevelCounter " << l << ", last acknowledged " << ackLevel;
        money = m;
        level = l;
        Settings::Close();
    }
    // Otherwise every kill came before the first write and the test proved nothing.
    EXPECT_GT(roundsWithWrites, 0);
}

}  // namespace
}  // namespace orb::test
