// The match settings screen as the mode selection opens it: default highlights, the name fields and
// what OK lets through, and names that must stay readable all the way to the result screen.
#include "core/MatchSettings.h"

#include "match/CountdownTimer.h"
#include "menus/LoadingHandler.h"
#include "menus/MenuScene.h"
#include "menus/PlayerName.h"
#include "platform/ui/Font.h"
#include "platform/ui/InputField.h"
#include "results/LevelCompleteForTwoPlayer.h"

namespace orb::test {
namespace {

TEST(PlayerName, KeptAsPlainSafeText) {
    struct Case {
        const char* typed;
        const char* kept;
    };
    const Case cases[] = {
        {"Ada", "Ada"},
        {"<b>Ann</b>", "<b>Ann</b>"},                        // markup is only text
        {"Bo\x01\x1b[31m\x7f", "Bo[31m"},                    // control characters dropped
        {"\xff\xfeZoe", "\xEF\xBF\xBD\xEF\xBF\xBDZoe"},      // each bad byte becomes U+FFFD
        {"\xE2\x80\xAE" "evil", "evil"},                        // no bidirectional override
        {"Line\nTwo\tTabs", "LineTwoTabs"},
        {"Jos\xC3\xA9 \xF0\x9F\x98\x80 Ng", "Jos\xC3\xA9 \xF0\x9F\x98\x80 Ng"},  // 10 codepoints stay whole
        {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKL"},               // cut at the limit
    };
    for (const Case& c : cases) EXPECT_EQ(CleanPlayerName(c.typed), c.kept) << c.typed;
    const std::string huge(10000, 'W');
    EXPECT_EQ(DecodeUtf8(CleanPlayerName(huge)).size(), static_cast<size_t>(kPlayerNameLimit));

    for (const char* blank : {"", " ", "   \xC2\xA0", "\xE3\x80\x80"}) EXPECT_TRUE(IsBlankPlayerName(blank)) << blank;
    for (const char* name : {"a", " b ", "\xEF\xBF\xBD"}) EXPECT_FALSE(IsBlankPlayerName(name)) << name;
}

class MatchSettingsScreen : public MenuScene {
protected:
    MatchSettings& ms() { return *MatchSettings::i; }
    void Open(const char* handler) {
        LoadAnswered();
        ASSERT_TRUE(Tap("GameObject", "SetActive")) << "the main menu's way to the mode selection";
        ASSERT_TRUE(mc().ModeSelection->activeInHierarchy());
        ASSERT_TRUE(Tap("MagnetGameController", handler));
        ASSERT_TRUE(MatchSettings::i);
        ASSERT_TRUE(ms().gameObject()->activeInHierarchy());
    }
    static float ScaleOf(const Ref<GameObject>& g) { return g->transform()->localScale().x; }
    void TypeName(int field, const std::string& text) {
        InputField* f = (field == 1 ? ms().inputField1 : ms().inputField2).get();
        ASSERT_NE(f, nullptr);
        f->ActivateInputField();
        f->TypeText(text);
        f->DeactivateInputField();
        Frames(1);
    }
    bool OkAccepted() { return !ms().canChangeSetting; }
};

TEST_F(MatchSettingsScreen, OpensWithTheDefaultChoicesHighlighted) {
    Open("OnTwoPlayerClicked");
    EXPECT_EQ(gm().modes, GameManager::Mode::OfflineTwoPlayer);
    EXPECT_TRUE(gm().Home->activeInHierarchy());
    EXPECT_FALSE(gm().Privacy->activeInHierarchy());
    EXPECT_FALSE(gm().LeaderboardButton->activeInHierarchy());
    auto group = [&](const std::vector<Ref<GameObject>>& buttons, int chosen) {
        for (size_t k = 0; k < buttons.size(); ++k) EXPECT_FLOAT_EQ(ScaleOf(buttons[k]), int(k) == chosen ? 1.3f : 1.0f) << k;
    };
    group(ms().magnetButtons, 0);
    group(ms().timeButtons, 0);
    group(ms().difficultyButton, 0);
    EXPECT_EQ(ms().noOfMagnets, 6);
    EXPECT_FLOAT_EQ(ms().timeForTurn, 10);

    // The highlight follows a new choice over 0.2 s.
    TapObject("timeButton2");
    RunSeconds(0.2);
    group(ms().timeButtons, 2);
    EXPECT_FLOAT_EQ(ms().timeForTurn, 20);
}

// A name that is blank after trimming does not pass OK, as an unedited field does not.
TEST_F(MatchSettingsScreen, OkNeedsTwoNamesThatAreNotBlank) {
    Open("OnTwoPlayerClicked");
    ms().OnOKButtonClicked();
    EXPECT_FALSE(OkAccepted()) << "nothing typed";
    TypeName(1, "Ada");
    TypeName(2, "   ");
    ms().OnOKButtonClicked();
    EXPECT_FALSE(OkAccepted()) << "a name of spaces";
    TypeName(2, "x");
    ms().inputField2->Backspace();
    Frames(1);
    EXPECT_TRUE(ms().isSecondName);
    ms().OnOKButtonClicked();
    EXPECT_FALSE(OkAccepted()) << "typed and erased";
    TypeName(2, "Bo");
    const size_t mark = EventLog::All().size();
    ms().OnOKButtonClicked();
    EXPECT_TRUE(OkAccepted());
    ms().OnOKButtonClicked();
    EXPECT_EQ(Since(mark, "sound", "clip", "click"), 1u);
    RunSeconds(0.25);
    EXPECT_EQ(World::Get().FindObjectsOfType<LoadingHandler>().size(), 1u) << "one loading screen";
}

TEST_F(MatchSettingsScreen, AgainstTheComputerNoNameIsNeeded) {
    Open("VSAIClicked");
    EXPECT_EQ(ms().firstName, "YOUR");
    EXPECT_EQ(ms().secondName, "AI");
    for (const auto& g : ms().turnOff) EXPECT_FALSE(g->activeSelf());
    for (const auto& g : ms().turnOn) EXPECT_TRUE(g->activeSelf());
    ms().OnOKButtonClicked();
    EXPECT_TRUE(OkAccepted());
}

// Names typed far past the field's limit, with invalid UTF-8 and control characters, reach the turn
// banners and the winner's line intact and inside their labels.
TEST_F(MatchSettingsScreen, HostileNamesEndInAReadableResultScreen) {
    Open("OnTwoPlayerClicked");
    TypeName(1, "\xC3\x28\xA0\xA1" "Ann\x07\xE2\x80\xAE");
    TypeName(2, std::string(10000, 'W') + "\xF0\x28\x8C\x28");
    EXPECT_EQ(DecodeUtf8(ms().secondName).size(), static_cast<size_t>(kPlayerNameLimit));
    EXPECT_EQ(ms().firstName.find('\x07'), std::string::npos);
    ms().OnOKButtonClicked();
    ASSERT_TRUE(OkAccepted());
    ASSERT_TRUE(RunUntil([&] { return mc().canPlay; }, 10)) << "the match starts";

    auto readable = [](const Ref<Text>& label, const std::string& name) {
        ASSERT_TRUE(label);
        EXPECT_EQ(EncodeUtf8(DecodeUtf8(label->text)), label->text) << "valid UTF-8";
        EXPECT_NE(label->text.find(name), std::string::npos);
        const TextLayout& layout = label->Layout(1);
        const Vec2 size = label->rectTransform()->size();
        for (const GlyphQuad& q : layout.quads) {
            EXPECT_GE(q.p0.x, -0.5f);
            EXPECT_LE(q.p1.x, size.x + 0.5f);
        }
    };
    readable(mc().player1Name, ms().firstName);

    // Player 1 lets the turn run out: player 2 wins, and the result names them.
    ASSERT_TRUE(RunUntil([] { return LevelCompleteForTwoPlayer::i && LevelCompleteForTwoPlayer::i->winnerText &&
                                     !LevelCompleteForTwoPlayer::i->winnerText->text.empty(); }, 30));
    RunSeconds(1);
    readable(LevelCompleteForTwoPlayer::i->winnerText, ms().secondName);
}

}  // namespace
}  // namespace orb::test
