// The money label's short form, and the label and shop button in the real scene.
#include "menus/CoinsKeeper.h"

#include <limits>

#include "menus/MenuScene.h"

namespace orb::test {
namespace {

TEST(ScoreShow, ShortFormCutsDigitsNeverRoundsUp) {
    struct Case {
        float money;
        const char* shown;
    };
    const Case cases[] = {
        {0, "0"},
        {12.5f, "12.5"},
        {899, "899"},
        {900, "0.9K"},
        {999, "0.9K"},
        {1000, "1K"},
        {1299, "1.2K"},
        {2000, "2K"},
        {15500, "15.5K"},
        {999999, "0.9M"},
        {950000, "0.9M"},
        {1000000, "1M"},
        {123456789.0f, "123.4M"},
        {2.5e9f, "2.5B"},
        {7e12f, "7T"},
        {8.99e14f, "899T"},  // still under 900 of the last unit
    };
    for (const Case& c : cases) EXPECT_EQ(CoinsKeeper::ScoreShow(c.money), c.shown) << c.money;
}

// Past "T" there is no suffix left: a power of ten with the mantissa cut to one decimal.
TEST(ScoreShow, AmountsPastTheLastSuffixUseAPowerOfTen) {
    struct Case {
        float money;
        const char* shown;
    };
    const Case cases[] = {
        {1125899906842624.0f, "1.1e15"},  // 2^50, held exactly
        {9007199254740992.0f, "9e15"},    // 2^53
        {1.29e18f, "1.2e18"},
        {std::numeric_limits<float>::max(), "3.4e38"},
        {std::numeric_limits<float>::infinity(), "\xE2\x88\x9E"},
        {std::numeric_limits<float>::quiet_NaN(), "0"},
    };
    for (const Case& c : cases) EXPECT_EQ(CoinsKeeper::ScoreShow(c.money), c.shown) << c.money;
}

class CoinsScene : public MenuScene {};

TEST_F(CoinsScene, LabelFollowsTheMoneyWithinAFrameAndTheShopOnlyClicks) {
    Settings::SetFloat("Money", 15500);
    LoadAnswered();
    Frames(1);
    EXPECT_EQ(TextOf("moneyText"), "15.5K");

    gm().AddMoney(200);
    Frames(1);
    EXPECT_EQ(TextOf("moneyText"), "15.7K");

    const size_t mark = EventLog::All().size();
    const float before = gm().totalMoney;
    ASSERT_TRUE(Tap("ShopSystem", "OnButtonClicked"));
    EXPECT_EQ(Since(mark, "sound", "clip", "click"), 1u);
    EXPECT_EQ(gm().totalMoney, before);
    EXPECT_EQ(Since(mark, "reload"), 0u);

    gm().isSound = false;
    ASSERT_TRUE(Tap("ShopSystem", "OnButtonClicked"));
    EXPECT_EQ(Since(mark, "sound", "clip", "click"), 1u) << "no click with sound off";
}

}  // namespace
}  // namespace orb::test
