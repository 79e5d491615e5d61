/*
 * Exercises the platform services through their public calls and checks the outcome in return
 * values, in the event log and in files under a folder made for each test. The services keep their
 * state process-wide, so the fixture prepares that state before a test and clears it afterwards.
 * Time moves only through Frames(n), and several results (callbacks, saved scores) arrive on a
 * frame after the call, so the order of call, frame and check matters. A service's Reset stands
 * for a new run: what is still there afterwards was stored.
 */
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/Input.h"
#include "platform/Runtime.h"
#include "platform/PlatformTypes.h"
#include "platform/Screen.h"
#include "platform/ScriptHooks.h"
#include "platform/Settings.h"
#include "platform/Tween.h"
#include "platform/services/Ads.h"
#include "platform/services/GameServices.h"
#include "platform/services/Haptics.h"
#include "platform/services/ScreenCapture.h"
#include "platform/services/ShareSheet.h"
#include "platform/services/WebOpener.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/ui/UI.h"
#include "menus/WebLink.h"
#include "support/EngineFixture.h"
#include "support/Files.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#pragma GCC diagnostic pop

namespace orb::test {
namespace {

namespace fs = std::filesystem;

// The events of one kind, without frame and time.
std::vector<Json> Events(const std::string& kind) {
    // Copies the matching entries in log order and strips what differs between runs, so that tests
    // can compare whole objects with ==. A stray or missing field then fails the comparison too.
    std::vector<Json> out;
    for (const Json& e : EventLog::All())
        if (e["kind"] == kind) {
            Json f = e;
            f.erase("frame");
            f.erase("time");
            f.erase("kind");
            out.push_back(f);
        }
    return out;
}

// Gives each test an empty data folder, a portrait screen of known size and services with nothing
// left over from the test before.
class ServicesTest : public EngineFixture {
protected:
    fs::path dir;
    void SetUp() override {
        EngineFixture::SetUp();
        RegisterPlatformTypes();
        // Process id and test name together keep parallel test processes, and tests within one
        // process, out of each other's folder. The remove_all below clears what a crashed run with
        // the same id may have left.
        dir = fs::temp_directory_path() / ("orb_services_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The leaderboard file and the screenshots are expected in this folder, so it must exist
        // and be opened before a test uses those services.
        Settings::Open(dir.string());
        // The tap positions in the tests are pixels on this screen: {540, 1170} is its centre,
        // {540, 20} a point on the top banner.
        Screen::width = 1080;
        Screen::height = 2340;
    }
    void TearDown() override {
        // The services are reset while the settings are still open and the folder still exists;
        // the folder goes last.
        Ads::Reset();
        GameServices::Reset();
        // Needed although the capture test clears its own grabber: a failed ASSERT there returns
        // before that line and would leave the grabber set for the next test.
        ScreenCapture::SetFrameGrabber(nullptr);
        Settings::Close();
        EngineFixture::TearDown();
        // One test shrinks the screen, and the size is global.
        Screen::width = 1080;
        Screen::height = 2340;
        fs::remove_all(dir);
    }
    // The leaderboard file as the service would write it, holding these bests.
    static void WriteBoard(const std::vector<std::pair<std::string, double>>& scores) {
        for (const auto& [board, score] : scores) GameServices::ReportScore(score, board);
        // The frame performs the write. The reset after it makes the next use of the service start
        // from the file, which the caller may have altered by then.
        Frames(1);
        GameServices::Reset();
    }
    // Press and release are both injected before the one frame runs, so the whole tap is handled
    // in frame frameCount + 1, and a check made right after Tap sees the state at the end of that
    // frame.
    static void Tap(Vec2 p) {
        Input::Inject(p, PointerAction::Press);
        Input::Inject(p, PointerAction::Release);
        Frames(1);
    }
};

// Six calls give five events, because the unknown preset name is refused without one. The
// arguments are sums of powers of two (0.25, 0.75, 2.5), so float and double hold the same value
// and exact comparison works; 0.1f would not equal 0.1.
TEST_F(ServicesTest, HapticsCallsAreRecordedWithTheirArguments) {
    Haptics::PlayPreset(HapticPreset::SoftImpact);
    EXPECT_TRUE(Haptics::PlayPreset("Selection"));
    EXPECT_FALSE(Haptics::PlayPreset("Wobble"));  // refused: no event
    Haptics::Transient(0.5f, 0.25f);
    Haptics::Continuous(1.0f, 0.75f, 2.5f);
    Haptics::Stop();
    EXPECT_EQ(Events("haptic"), (std::vector<Json>{
                                    {{"action", "preset"}, {"preset", "SoftImpact"}},
                                    {{"action", "preset"}, {"preset", "Selection"}},
                                    {{"action", "transient"}, {"intensity", 0.5}, {"sharpness", 0.25}},
                                    {{"action", "continuous"}, {"intensity", 1.0}, {"sharpness", 0.75}, {"duration", 2.5}},
                                    {{"action", "stop"}},
                                }));
}

TEST_F(ServicesTest, ConsentBannerAndEventsFollowTheCalls) {
    EXPECT_FALSE(Ads::ConsentRecorded());
    Ads::RecordConsent(true);
    // Consent has to come from storage here, as the Reset discards what the service held for the
    // run.
    Ads::Reset();  // a new run: the service remembers the decision itself
    EXPECT_TRUE(Ads::ConsentRecorded());
    EXPECT_TRUE(Ads::consentGranted());

    Ads::Initialize();
    Ads::ShowBanner(BannerPosition::Top);
    EXPECT_TRUE(Ads::IsBannerShowing());
    GameObject* banner = World::Get().FindByPath("/AdsBanner");
    ASSERT_NE(banner, nullptr);
    // The flag keeps the banner object alive when another scene is loaded.
    EXPECT_TRUE(banner->dontDestroyOnLoad());
    // The banner is UI in front of the game: a tap on it does not reach the board.
    Tap({540, 20});
    EXPECT_TRUE(UI::ConsumedThisFrame());
    Ads::HideBanner();
    EXPECT_FALSE(Ads::IsBannerShowing());
    Ads::ShowBanner(BannerPosition::Bottom);

    std::vector<Json> ads = Events("ad");
    // Consent, init, show, hide, show: the Reset and the queries in between add no event. The
    // count is asserted first because the lines below index the list.
    ASSERT_EQ(ads.size(), 5u);
    EXPECT_EQ(ads[0], (Json{{"action", "consent"}, {"ok", true}}));
    EXPECT_EQ(ads[1], (Json{{"action", "init"}, {"ok", true}}));
    EXPECT_EQ(ads[2], (Json{{"action", "banner-show"}, {"position", "top"}, {"ok", true}}));
    EXPECT_EQ(ads[3], (Json{{"action", "banner-hide"}, {"ok", true}}));
    EXPECT_EQ(ads[4], (Json{{"action", "banner-show"}, {"position", "bottom"}, {"ok", true}}));
}

TEST_F(ServicesTest, FullScreenAdvertsPauseTheGameAndCallBackOnALaterFrame) {
    Ads::Initialize();
    Frames(1);
    // Frame numbers are stored rather than a flag, so the test can tell both how often the
    // callback ran and when.
    std::vector<int64_t> closedAt;
    const int64_t asked = Time::frameCount;
    Ads::ShowInterstitial("A", [&] { closedAt.push_back(Time::frameCount); });
    EXPECT_TRUE(Ads::IsShowingFullScreen());
    EXPECT_TRUE(Engine::Get().paused());
    // Compared for exact equality below: a paused game must not advance by even one frame's step,
    // while real time goes on and drives the advert.
    const double gameTime = Time::time;
    Frames(150);  // 2.5 s of real time: still up, and game time stood still
    EXPECT_TRUE(Ads::IsShowingFullScreen());
    EXPECT_EQ(Time::time, gameTime);
    EXPECT_TRUE(closedAt.empty());
    // That makes 190 frames, about 3.17 s at 60 frames a second, so the interstitial has to end
    // somewhere between 2.5 s and there.
    Frames(40);
    EXPECT_FALSE(Ads::IsShowingFullScreen());
    EXPECT_FALSE(Engine::Get().paused());
    ASSERT_EQ(closedAt.size(), 1u);
    EXPECT_GT(closedAt[0], asked + 150);
    // A few more frames would show a callback that fires twice.
    Frames(5);
    EXPECT_EQ(closedAt.size(), 1u);

    // A rewarded video watched to its end rewards; one closed by a tap is skipped.
    std::vector<std::pair<bool, int64_t>> results;
    auto done = [&](bool ok) { results.push_back({ok, Time::frameCount}); };
    Ads::ShowRewardedVideo(done);
    // Sixty frames for each second of video, plus two spare ones for the countdown to run out and
    // the callback to follow.
    Frames(int(Ads::rewardedSeconds * 60) + 2);
    Ads::ShowRewardedVideo("A", done);
    // Tap runs exactly one frame, so this is the number of the frame that handles it. The result
    // must carry a higher one.
    const int64_t tappedAt = Time::frameCount + 1;
    Tap({540, 1170});
    EXPECT_FALSE(Ads::IsShowingFullScreen());
    EXPECT_TRUE(results.size() == 1u);  // the skip is not reported inside the tap's frame
    Frames(1);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_TRUE(results[0].first);
    EXPECT_FALSE(results[1].first);
    EXPECT_GT(results[1].second, tappedAt);
    EXPECT_EQ(Events("ad").back(), (Json{{"action", "rewarded-done"}, {"network", "A"}, {"ok", false}}));
}

// The placeholders count down in real time, the video's bar fills with it, and the close control
// takes the tap where it is drawn (the art's top-right corner).
TEST_F(ServicesTest, FullScreenPlaceholdersCountDownAndCloseFromTheirCloseControl) {
    Ads::Initialize();
    // The root is the object path of the placeholder, the label the fixed start of its countdown
    // text. Both kinds of advert go through the same steps.
    struct Case {
        bool rewarded;
        const char* root;
        const char* label;
    };
    for (const Case& c : {Case{false, "/AdsInterstitial", "Closes in "}, Case{true, "/AdsRewardedVideo", "Reward in "}}) {
        SCOPED_TRACE(c.root);
        std::vector<bool> done;
        // An interstitial has no result to hand over, so its callback stores true. Both kinds can
        // then be checked through the same list.
        if (c.rewarded) Ads::ShowRewardedVideo("A", [&](bool ok) { done.push_back(ok); });
        else Ads::ShowInterstitial("A", [&] { done.push_back(true); });
        const double limit = c.rewarded ? Ads::rewardedSeconds : Ads::interstitialSeconds;
        // Read before the first frame, so that the elapsed time below counts every frame the
        // advert has been up.
        const double shown = Time::realTime;
        Frames(1);
        GameObject* root = World::Get().FindByPath(c.root);
        ASSERT_NE(root, nullptr);
        Text* countdown = nullptr;
        // Found by the start of the text, since the number behind it changes while the advert
        // runs.
        for (Text* t : World::Get().FindObjectsOfType<Text>())
            if (t->text.rfind(c.label, 0) == 0) countdown = t;
        ASSERT_NE(countdown, nullptr);
        // Seconds are rounded up: with a limit of 3, one frame leaves about 2.98 s and the text
        // still says 3.
        EXPECT_EQ(countdown->text, c.label + std::to_string(int(std::ceil(limit))) + " s");
        // Half the limit at 60 frames a second. With a limit of 3 this is 90 frames, and with the
        // one before it 91 / 60 = 1.52 s have passed; 1.48 s remain, shown as 2.
        const int half = int(limit * 30);
        Frames(half);
        const double elapsed = Time::realTime - shown;
        EXPECT_EQ(countdown->text, c.label + std::to_string(int(std::ceil(limit - elapsed))) + " s");
        if (c.rewarded) {
            GameObject* fill = World::Get().FindByPath("/AdsRewardedVideo/Cover/Progress/Fill");
            ASSERT_NE(fill, nullptr);
            // The tolerance is one frame's share of the bar, so the fill may lag the clock by a
            // single frame and no more.
            EXPECT_NEAR(fill->GetComponent<Image>()->fillAmount, elapsed / limit, 1.0 / 60 / limit);
        }
        // A tap in the middle of the screen closes a video as well, as the test above shows, so
        // closing alone would not prove that the control was hit. Looking up the button at this
        // point first does.
        Button* close = UI::ButtonAt({968, 320});
        ASSERT_NE(close, nullptr);
        EXPECT_EQ(close->gameObject()->name, "Close");
        Tap({968, 320});
        // The callback is not made inside the frame of the tap but on a later one.
        Frames(1);
        EXPECT_FALSE(Ads::IsShowingFullScreen());
        // The braces build a list of one element, so this also checks that the callback ran
        // exactly once: {true} for the interstitial, {false} for the video closed early.
        EXPECT_EQ(done, std::vector<bool>{!c.rewarded});  // a skipped video does not reward
    }
}

TEST_F(ServicesTest, FailModeReportsFailuresOnALaterFrameWithoutPausing) {
    Ads::Initialize();
    // The hook is a callable that may be unset, so the test stops here instead of calling an empty
    // one.
    ASSERT_TRUE(ScriptHooks::adsFail);
    ScriptHooks::adsFail(true);
    Ads::ShowBanner(BannerPosition::Bottom);
    EXPECT_FALSE(Ads::IsBannerShowing());
    int closed = 0;
    std::vector<bool> rewarded;
    Ads::ShowInterstitial("", [&] { ++closed; });
    Ads::ShowRewardedVideo("B", [&](bool ok) { rewarded.push_back(ok); });
    // A failed advert never takes the screen, so nothing would end a pause if it had started one.
    // The callbacks must also not run inside the Show calls, where the caller may not be ready for
    // them.
    EXPECT_FALSE(Engine::Get().paused());
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(rewarded.empty());
    Frames(1);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(rewarded, std::vector<bool>{false});
    std::vector<Json> ads = Events("ad");
    // Entries 0 and 1 are the init and the failed banner. A request that names no network is
    // recorded as "any".
    EXPECT_EQ(ads[2], (Json{{"action", "interstitial"}, {"network", "any"}, {"ok", false}}));
    EXPECT_EQ(ads[3], (Json{{"action", "rewarded"}, {"network", "B"}, {"ok", false}}));

    ScriptHooks::adsFail(false);
    Ads::ShowInterstitial("B");
    EXPECT_TRUE(Ads::IsShowingFullScreen());
}

TEST_F(ServicesTest, LeaderboardKeepsTheBestScorePerBoardOnDisk) {
    GameServices::ReportScore(100, "money");
    // A lower score is still recorded as an event but must not replace the best of 100.
    GameServices::ReportScore(50, "money");
    GameServices::ReportScore(7.5, "other");
    Frames(1);  // written at the end of the frame
    GameServices::Reset();  // a new run reads the file back
    EXPECT_EQ(GameServices::BestScore("money"), 100.0);
    EXPECT_EQ(GameServices::BestScore("other"), 7.5);
    EXPECT_FALSE(GameServices::BestScore("none"));
    EXPECT_TRUE(fs::exists(dir / "leaderboard.db"));

    // The show event carries the board's best, 100, and not the 50 reported last.
    GameServices::ShowLeaderboard("money");
    EXPECT_TRUE(GameServices::IsLeaderboardShowing());
    Tap({540, 1170});
    EXPECT_FALSE(GameServices::IsLeaderboardShowing());
    EXPECT_EQ(Events("leaderboard"), (std::vector<Json>{
                                         {{"action", "report"}, {"board", "money"}, {"score", 100.0}},
                                         {{"action", "report"}, {"board", "money"}, {"score", 50.0}},
                                         {{"action", "report"}, {"board", "other"}, {"score", 7.5}},
                                         {{"action", "show"}, {"board", "money"}, {"score", 100.0}},
                                     }));
}

TEST_F(ServicesTest, LeaderboardViewNamesBoardsByTheirTitlesAndOnlyUntitledOnesById) {
    GameServices::ReportScore(100, "game_money");
    GameServices::ReportScore(7, "game_stars");
    GameServices::SetTitle("game_money", "Money");
    GameServices::SetTitle("game_stars", "Stars");
    GameServices::SetTitle("game_stars", "");  // forgotten again: the id is all there is to show
    GameServices::ShowLeaderboard("game_money");
    // Collects every text in the world, as the test cares about what the player reads and not
    // about which object shows it.
    std::vector<std::string> texts;
    for (Text* t : World::Get().FindObjectsOfType<Text>()) texts.push_back(t->text);
    auto shows = [&](const std::string& s) { return std::find(texts.begin(), texts.end(), s) != texts.end(); };
    EXPECT_TRUE(shows("Money")) << ::testing::PrintToString(texts);
    EXPECT_TRUE(shows("You  Money   100"));
    EXPECT_TRUE(shows("game_stars   7"));
    // Searches inside each text, so the id of a titled board may not turn up even as part of a
    // longer line.
    for (const std::string& t : texts) EXPECT_EQ(t.find("game_money"), std::string::npos) << t;
    EXPECT_EQ(GameServices::Title("game_money"), "Money");
    // Titles are not stored with the scores. After a reset the id is shown again until SetTitle is
    // called in the new run.
    GameServices::Reset();
    EXPECT_EQ(GameServices::Title("game_money"), "game_money");
}

// A board's best as the file holds it, read past the service.
std::optional<double> StoredBest(const fs::path& db, const std::string& board) {
    // Opened read-only, so the check neither creates nor changes the file. A missing file, table
    // or row leaves the result empty, which compares unequal to any number.
    sqlite3* h = nullptr;
    std::optional<double> out;
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(h, "SELECT score FROM best WHERE board = ?1", -1, &st, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(st, 1, board.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(st) == SQLITE_ROW) out = sqlite3_column_double(st, 0);
        }
        // Finalizing a null statement does nothing, so this also holds when the prepare failed.
        // The close stands outside the if because SQLite can hand out a handle even when opening
        // fails, and it still has to be released.
        sqlite3_finalize(st);
    }
    sqlite3_close(h);
    return out;
}

// Every way of running the game resets through one call between runs. A run that ends mid-advert,
// mid-press and with a score not yet written must leave the next run nothing of itself but the score.
TEST_F(ServicesTest, ARuntimeResetLeavesTheNextRunNothingButWhatWasStored) {
    // Builds up one leftover of each sort: an advert with its pause, an object with a running
    // tween, a press without a release, and a score not yet written.
    Ads::Initialize();
    Frames(1);
    int closed = 0;
    Ads::ShowInterstitial("A", [&] { ++closed; });
    ASSERT_TRUE(Engine::Get().paused());
    GameObject* g = World::Get().CreateObject("Mover");
    Tweens::LocalMoveX(g->transform(), 1, 1);
    Input::Inject({540, 1170}, PointerAction::Press);
    Frames(1);
    // Confirms that the press is held; otherwise the check after the reset would pass without
    // showing anything.
    ASSERT_TRUE(Input::GetMouseButton(0));
    GameServices::ReportScore(42, "money");  // pending: the frame that writes it never comes

    ResetRuntime();

    EXPECT_FALSE(Ads::IsShowingFullScreen());
    EXPECT_FALSE(Engine::Get().paused()) << "the advert's pause outlived it";
    EXPECT_TRUE(World::Get().objects().empty());
    EXPECT_EQ(Tweens::Running(), 0);
    EXPECT_TRUE(EventLog::All().empty());
    EXPECT_EQ(Time::frameCount, 0);
    EXPECT_FALSE(Input::GetMouseButton(0));
    // On disk now: the process may end right after.
    EXPECT_EQ(StoredBest(dir / "leaderboard.db", "money"), 42.0) << "the pending score was lost";

    // Enough frames for a leftover callback to arrive, and for game time to move if the pause is
    // really gone.
    Frames(10);
    EXPECT_GT(Time::time, 0.0) << "game time stands still";
    EXPECT_EQ(closed, 0) << "the old advert called back into a run that is gone";
}

// A damaged leaderboard must not hold the player's scores hostage (memory only, for ever) nor be
// trusted: each is kept aside untouched, one line says where, and a fresh file takes new bests.
TEST_F(ServicesTest, ADamagedLeaderboardIsMovedAsideAndAFreshOneKeepsNewScores) {
    // Each damage function starts with no file at the path and leaves one there that the service
    // must not accept.
    struct Case {
        const char* name;
        std::function<void(const fs::path& db)> damage;
    };
    // The first two are broken as files, the third is a readable database with its index order
    // violated, and the last two are sound SQLite files whose tables are not the service's.
    // Opening without an error is therefore not enough for a file to be accepted.
    const Case cases[] = {
        {"random bytes",
         [](const fs::path& db) {
             // The fixed seed gives the same bytes on every run, so a failure can be repeated.
             std::mt19937 rng(7);
             std::string bytes(8192, '\0');
             for (char& c : bytes) c = static_cast<char>(rng());
             WriteBytes(db, bytes);
         }},
        {"truncated",
         [](const fs::path& db) {
             std::vector<std::pair<std::string, double>> many;
             // The padding makes each name over 100 characters long. 400 of them come to more than
             // 40 KB, so cutting the file in half removes real content and not just unused space.
             for (int i = 0; i < 400; ++i) many.push_back({"board" + std::to_string(i) + std::string(100, 'x'), i});
             WriteBoard(many);
             fs::resize_file(db, fs::file_size(db) / 2);
         }},
        // The upsert's lookup misses in such a file and adds a second row for the board; the next
        // start could then read the lower score. SQLite's quick check passes it.
        {"rows out of key order",
         [](const fs::path& db) {
             // Both names have the same length, so the bytes can be swapped without moving
             // anything. The entry that sorted first now reads money.c and stands before money.b.
             WriteBoard({{"money.a", 100}, {"money.b", 50}});
             ASSERT_GT(RewriteInPlace(db, "money.a", "money.c"), 0u) << "fixture needs the board in the file";
             EXPECT_EQ(QueryFile(db, "PRAGMA quick_check"), "ok") << "fixture must pass the quick check";
             EXPECT_NE(QueryFile(db, "PRAGMA integrity_check"), "ok") << "fixture must be out of order";
         }},
        {"another program's tables",
         [](const fs::path& db) { RunSql(db, "CREATE TABLE kv(key TEXT PRIMARY KEY, value TEXT); INSERT INTO kv VALUES('a','1')"); }},
        {"a best table of other columns",
         [](const fs::path& db) { RunSql(db, "CREATE TABLE best(name TEXT, points INT); INSERT INTO best VALUES('money', 9)"); }},
    };
    const fs::path db = dir / "leaderboard.db";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Ends the previous round's use of the file before it is deleted. Its copies set aside go
        // as well, so that the count of one below belongs to this case alone.
        GameServices::Reset();
        for (const fs::path& p : CopiesAside(dir, "leaderboard.db")) fs::remove(p);
        fs::remove(db);
        c.damage(db);
        // SQLite keeps recent writes in these companion files and could replay them into the
        // damaged database, which would repair it or change its bytes.
        fs::remove(dir / "leaderboard.db-wal");
        fs::remove(dir / "leaderboard.db-shm");
        // Taken before the service touches the file, as the reference for the copy set aside.
        const std::string damaged = ReadBytes(db);

        ::testing::internal::CaptureStderr();
        // The first use of the service after the reset is what opens the file and finds the
        // damage, so stderr is captured around it.
        GameServices::ReportScore(7, "fresh");
        Frames(1);
        std::string err = ::testing::internal::GetCapturedStderr();

        std::vector<fs::path> asides = CopiesAside(dir, "leaderboard.db");
        ASSERT_EQ(asides.size(), 1u) << err;
        EXPECT_EQ(ReadBytes(asides[0]), damaged) << "the copy must be the file as it was";
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find(asides[0].string()), std::string::npos) << "the line must say where the file went: " << err;

        GameServices::Reset();
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(GameServices::BestScore("fresh"), 7.0) << "the fresh file did not keep the new best";
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "the fresh file must be accepted as sound";
        // Only the new board is there: nothing from the damaged file was carried over.
        EXPECT_EQ(GameServices::Entries().size(), 1u);
    }
}

TEST_F(ServicesTest, WebOpenerTakesOnlyAbsoluteHttpAddresses) {
    struct Case {
        std::string url;
        bool ok;
    };
    // The accepted rows cover port, query, fragment and upper case. The refused ones cover other
    // schemes, relative addresses, a missing host, a host starting with a dash (which a command
    // line could take for an option), a space, a line break and excessive length.
    const Case cases[] = {
        {"https://example.com/privacy", true},
        {"http://example.com:8080/a?b=c#d", true},
        {"HTTPS://EXAMPLE.COM", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"/relative/path", false},
        {"example.com/page", false},
        {"", false},
        {"https://", false},
        {"https:///no-host", false},
        {"https://-oProxyCommand=x", false},
        {"https://exa mple.com", false},
        {"https://example.com/\n", false},
        {"https://example.com/" + std::string(3000, 'a'), false},
    };
    for (const Case& c : cases) {
        // Shortened because one address is over 3000 characters long.
        SCOPED_TRACE(c.url.substr(0, 60));
        // Leaves one event per case, whether the address is opened or refused.
        EventLog::Clear();
        EXPECT_EQ(WebOpener::Open(c.url), c.ok);
        std::vector<Json> ev = Events("open-url");
        ASSERT_EQ(ev.size(), 1u);
        EXPECT_EQ(ev[0]["ok"], c.ok);
        if (c.ok) {
            EXPECT_EQ(ev[0]["url"], c.url);
        } else {
            // A refused address is recorded too, but cut, so that a huge one cannot swell the log.
            EXPECT_LE(ev[0]["url"].get<std::string>().size(), 256u);
        }
    }
}

// This machine and private networks, in every spelling a browser would read, are refused unless the
// flag allows them; characters a shell-script handler could act on reach it percent-encoded.
TEST_F(ServicesTest, WebOpenerRefusesLocalHostsAndEncodesWhatTheUrlGrammarLacks) {
    const char* local[] = {"http://localhost/", "http://LOCALHOST.:8080/", "http://a.localhost/", "http://127.0.0.1/",
                           "http://127.1/", "http://2130706433/", "http://0x7f.1/", "http://10.1.2.3/", "http://172.20.0.1/",
                           "http://192.168.1.1/", "http://169.254.169.254/latest", "http://0.0.0.0/", "http://[::1]:80/",
                           "http://[fe80::1]/", "http://[fd00::2]/", "http://[::ffff:127.0.0.1]/", "http://user@127.0.0.1/"};
    for (const char* url : local) {
        SCOPED_TRACE(url);
        EXPECT_EQ(WebOpener::Check(url), "address names this machine or a private network");
        // The flag is global and the fixture does not restore it, so it is switched back within
        // the loop.
        WebOpener::allowPrivateHosts = true;
        EXPECT_EQ(WebOpener::Check(url), "");
        WebOpener::allowPrivateHosts = false;
    }
    for (const char* url : {"http://172.32.0.1/", "http://11.0.0.1/", "http://[2001:db8::1]/", "http://localhost.example.com/"})
        EXPECT_EQ(WebOpener::Check(url), "") << url;

    // A character the grammar lacks becomes % and its hex code, so a backtick (0x60) turns into
    // %60, while parentheses stay as they are. The last row must come through unchanged: encoding
    // its % again would turn %20 into %2520.
    const struct {
        const char* url;
        const char* sent;
    } encoded[] = {{"https://example.com/a`id`b", "https://example.com/a%60id%60b"},
                   {"https://example.com/$(reboot)|x", "https://example.com/%24(reboot)%7Cx"},
                   {"https://example.com/{a}\\\"<b>^", "https://example.com/%7Ba%7D%5C%22%3Cb%3E%5E"},
                   {"https://example.com/p?q=1&r=%20#f", "https://example.com/p?q=1&r=%20#f"}};
    for (const auto& e : encoded) {
        EventLog::Clear();
        EXPECT_TRUE(WebOpener::Open(e.url)) << e.url;
        EXPECT_EQ(Events("open-url").at(0)["url"], e.sent);
    }
}

// A link refused from scene data (a house advert tapped again and again) says so once on stderr and
// records each refusal with its reason. Before, it was dropped without a word or an event.
TEST_F(ServicesTest, ARefusedLinkIsLoggedOnceAndRecordedEachTimeWithItsReason) {
    EventLog::Clear();
    ::testing::internal::CaptureStderr();
    // The same address three times and another one once: two lines on stderr, one per distinct
    // address, but four events.
    for (int k = 0; k < 3; ++k) EXPECT_FALSE(OpenWebLink("file:///etc/shadow"));
    EXPECT_FALSE(OpenWebLink("http://127.0.0.1:631/admin"));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
    EXPECT_NE(err.find("file:///etc/shadow"), std::string::npos) << err;
    std::vector<Json> ev = Events("open-url");
    ASSERT_EQ(ev.size(), 4u);
    EXPECT_EQ(ev[0]["reason"], "not an absolute http:// or https:// address");
    EXPECT_EQ(ev[3]["reason"], "address names this machine or a private network");
}

TEST_F(ServicesTest, CaptureWritesAWholePngOfTheScreenInTheDataFolder) {
    // Differs from the fixture's size, so the picture's dimensions show that the current screen
    // size is used.
    Screen::width = 540;
    Screen::height = 1170;
    ASSERT_TRUE(ScreenCapture::CaptureScreenshot("result.png"));
    int w = 0, h = 0, n = 0;
    std::string path = (dir / "result.png").string();
    // Decoding the whole picture, not just its header, shows that the file is complete. The 4 asks
    // for four channels whatever the file holds, and the buffer must be freed with
    // stbi_image_free.
    unsigned char* px = stbi_load(path.c_str(), &w, &h, &n, 4);
    ASSERT_NE(px, nullptr) << stbi_failure_reason();
    EXPECT_EQ(w, 540);
    EXPECT_EQ(h, 1170);
    stbi_image_free(px);
    EXPECT_EQ(Events("screenshot").back(), (Json{{"file", path}, {"ok", true}}));

    // With a renderer, its picture is what is written.
    ScreenCapture::SetFrameGrabber([](std::vector<uint8_t>& rgba, int& gw, int& gh) {
        gw = 2;
        gh = 3;
        rgba.assign(2 * 3 * 4, 0);
        // Four bytes per pixel: sets red and alpha and leaves green and blue at 0, so all six
        // pixels are opaque red. The test then reads back 255 and 0 from the first.
        for (size_t k = 0; k < rgba.size(); k += 4) rgba[k] = rgba[k + 3] = 255;
        return true;
    });
    // The same name again, so this also checks that an existing file is replaced.
    ASSERT_TRUE(ScreenCapture::CaptureScreenshot("result.png"));
    px = stbi_load(path.c_str(), &w, &h, &n, 4);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[1], 0);
    stbi_image_free(px);
    // Later captures in this test take the screen's size again; the last check relies on that with
    // its width of 540.
    ScreenCapture::SetFrameGrabber(nullptr);

    // Names never leave the data folder.
    struct Case {
        const char* name;
        const char* written;  // "" = refused
    };
    // Only the part after the last slash or backslash is used, so "../evil.png" ends up as
    // evil.png inside the folder. A name with nothing usable left after that is refused.
    const Case cases[] = {{"", ""}, {".", ""}, {"..", ""}, {"shots/", ""}, {"../evil.png", "evil.png"},
                          {"/tmp/abs.png", "abs.png"}, {"a\\b.png", "b.png"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string err;
        EXPECT_EQ(ScreenCapture::CaptureScreenshot(c.name, &err), c.written[0] != 0) << err;
        if (c.written[0]) {
            EXPECT_TRUE(fs::exists(dir / c.written));
        }
    }
    EXPECT_FALSE(fs::exists(dir.parent_path() / "evil.png"));

    // The script's own screenshots go where the script says.
    std::string err;
    // The "out" folder does not exist yet, so the hook has to create it. Unlike the names above,
    // this path is taken whole.
    ASSERT_TRUE(ScriptHooks::screenshot((dir / "out" / "menu.png").string(), err)) << err;
    EXPECT_TRUE(stbi_info((dir / "out" / "menu.png").c_str(), &w, &h, &n));
    EXPECT_EQ(w, 540);
}

TEST_F(ServicesTest, ShareCopiesTheFileAndRecordsTheRequest) {
    ASSERT_TRUE(ScreenCapture::CaptureScreenshot("share.png"));
    std::string path = ScreenCapture::PathCombine(ScreenCapture::PersistentDataPath(), "share.png");
    EXPECT_TRUE(ShareSheet().AddFile(path, "image/png").SetText("LETS PLAY").SetLink("https://example.com/app").Share());
    // A file that is not there makes the request fail, yet it is still recorded.
    EXPECT_FALSE(ShareSheet().AddFile((dir / "missing.png").string(), "image/png").Share());
    std::vector<Json> ev = Events("share");
    ASSERT_EQ(ev.size(), 2u);
    // The copy is a new picture (its name is the date and time; the pictures folder has its own test).
    const std::string copy = ev[0].value("copy", "");
    EXPECT_TRUE(fs::is_regular_file(copy)) << copy;
    EXPECT_EQ(ev[0], (Json{{"file", path}, {"mime", "image/png"}, {"text", "LETS PLAY"}, {"link", "https://example.com/app"},
                           {"copy", copy}, {"ok", true}}));
    EXPECT_EQ(ev[1]["ok"], false);
    EXPECT_EQ(ev[1]["copy"], "");
}

}  // namespace
}  // namespace orb::test
