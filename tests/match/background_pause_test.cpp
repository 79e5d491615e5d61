// A solo level while the app is in the background (the desktop loop, its window away): the level's
// countdown and the hand flying to a picked magnet stand still and nothing is drawn; back, they go on
// from there. A question or an advert that was up stays up, and the game stays held behind it.
#include "match/MatchScene.h"
#include "platform/Background.h"
#include "platform/services/Dialog.h"
#include "support/LoopHarness.h"

namespace orb::test {
namespace {

class BackgroundPause : public MatchScene {
protected:
    void SetUp() override {
        MatchScene::SetUp();
        Load();
        PlaySoloAndFill(2);
        ASSERT_TRUE(countdown() && countdown()->startTime);
    }
    // The window's events as the loop sees them: away or not, then open.
    bool Pump() {
        away ? Background::Enter() : Background::Leave();
        return true;
    }

    bool away = false;
    LoopHarness run{[this] { return Pump(); }};
};

TEST_F(BackgroundPause, CountdownAndFlightsStandStillAndNothingIsDrawn) {
    CountdownTimer& cd = *countdown();
    GameObject* hand = mc().Hand.get();
    GameObject* magnet = SoloMagnet(0);
    ASSERT_NE(magnet, nullptr);
    probe().PickMagnet(magnet);  // the hand sets off for it: 0.2 s
    run.Steps(3);
    ASSERT_FALSE(mc().selectMagnet) << "the hand should still be on its way";
    const Vec3 handAt = hand->transform()->position();
    const float left = cd.currentTime;
    const std::string shown = cd.timerText->text;
    const int64_t frames = frame();
    const int presents = run.presents;

    away = true;
    run.Steps(240);  // a minute away
    EXPECT_EQ(cd.currentTime, left);
    EXPECT_EQ(cd.timerText->text, shown);
    EXPECT_EQ(hand->transform()->position(), handAt);
    EXPECT_EQ(frame(), frames);
    EXPECT_EQ(run.presents, presents);
    EXPECT_EQ(run.waits, 240);

    away = false;
    run.Steps(1);
    EXPECT_NEAR(cd.currentTime, left - 1.0f / 60, 1e-4) << "the countdown went on by more than the one frame back";
    EXPECT_NE(hand->transform()->position(), handAt);
    run.Steps(60);
    EXPECT_TRUE(mc().selectMagnet) << "the hand never got there";
}

// Back from the background with "Leave this game?" or an advert up: it is still up, the countdown
// still held; answered or closed, the level runs on.
TEST_F(BackgroundPause, AQuestionOrAnAdvertUpStaysUpAndHoldsTheGame) {
    CountdownTimer& cd = *countdown();
    const struct {
        const char* name;
        std::function<void()> open;
        std::function<bool()> up;
        std::function<void()> close;
    } holds[] = {
        {"the back key's question", [] { Input::InjectKey({Key::Escape, false}); }, [] { return Dialog::open(); }, [] { Dialog::AnswerNo(); }},
        {"an interstitial", [] { Ads::ShowInterstitial(); }, [] { return Ads::IsShowingFullScreen(); },
         [this] { run.Steps(int(Ads::interstitialSeconds * 60) + 5); }},
    };
    for (const auto& h : holds) {
        SCOPED_TRACE(h.name);
        h.open();
        run.Steps(1);
        ASSERT_TRUE(h.up());
        ASSERT_TRUE(Engine::Get().paused());
        const float left = cd.currentTime;

        away = true;
        run.Steps(400);  // longer than the advert's seconds, had its clock run
        away = false;
        run.Steps(30);
        EXPECT_TRUE(h.up()) << "coming back closed it";
        EXPECT_TRUE(Engine::Get().paused()) << "coming back lifted its pause";
        EXPECT_EQ(cd.currentTime, left);

        h.close();
        ASSERT_FALSE(h.up());
        run.Steps(2);
        EXPECT_FALSE(Engine::Get().paused());
        EXPECT_LT(cd.currentTime, left);
    }
}

}  // namespace
}  // namespace orb::test
