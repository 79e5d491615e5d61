// Record and replay through the shipped binary: a scripted session recorded with --record replays,
// headless and in a window, to the same snapshot byte for byte; and the recorder's numbers and strings
// read back through the script parser exactly.
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include <gtest/gtest.h>

#include "platform/script/Recorder.h"
#include "platform/script/Script.h"
#include "support/RunBinary.h"

namespace fs = std::filesystem;

namespace orb::test {
namespace {

using script::Recorder;

// ---------------------------------------------------------------- what the recorder writes

TEST(RecorderText, FloatsReadBackExactly) {
    const float cases[] = {0.0f, 540.0f, 200.15234f, 1.0f / 3.0f, -0.1f, 1818.2275f, 1e-7f, 3.4e38f, -2.5e-12f,
                           std::nextafter(1170.0f, 2000.0f), std::numeric_limits<float>::denorm_min()};
    for (float v : cases) {
        const std::string t = Recorder::FloatText(v);
        script::Script s = script::Parse("press " + t + " " + t);
        ASSERT_TRUE(s.errors.empty()) << t << ": " << s.errors[0].message;
        EXPECT_EQ(s.commands[0].point.screen.x, v) << t;
    }
    // Pixels read as plain decimals, not exponents.
    EXPECT_EQ(Recorder::FloatText(540.0f), "540");
    EXPECT_EQ(Recorder::FloatText(200.5f), "200.5");
}

TEST(RecorderText, TypedTextAndKeysReadBackExactly) {
    const std::string cases[] = {"Ada", "say \"hi\"", "back\\slash", "tab\there", "Adx\ba", "\b\b", "Zoë 名前", "#not a comment", ""};
    for (const std::string& text : cases) {
        script::Script s = script::Parse("type path:" + Recorder::Quoted("/Canvas/Name (1)") + " " + Recorder::Quoted(text));
        ASSERT_TRUE(s.errors.empty()) << text << ": " << s.errors[0].message;
        EXPECT_EQ(s.commands[0].text, text);
        EXPECT_EQ(s.commands[0].ref.head, "/Canvas/Name (1)");
    }
}

// ---------------------------------------------------------------- sessions through the binary

using Outcome = RunResult;

class RecordReplay : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("orb_record_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(dir);
    }

    // Runs orbello in the test's folder with a data folder of its own (fresh on first use).
    Outcome Orbello(const std::string& args, const std::string& dataName, const std::string& env = "") {
        fs::create_directories(dir / dataName);
        return RunOrbello(args + " --data-dir " + Quote((dir / dataName).string()), dir, env);
    }

    // Plays `session` with --record (on a fresh store unless told to keep the one there), then the
    // recording with a dump added, on a fresh store; returns the recording. Both snapshots land in the
    // test folder.
    std::string RecordAndReplay(const std::string& session, bool keepStore = false) {
        if (!keepStore) fs::remove_all(dir / "data-original");
        fs::remove_all(dir / "data-replay");
        std::ofstream(dir / "session.orb") << session << "\ndump original.json\n";
        Outcome rec = Orbello("--script session.orb --record recording.orb", "data-original");
        EXPECT_EQ(rec.code, 0) << rec.err;
        std::string recording = ReadBytes(dir / "recording.orb");
        std::ofstream(dir / "replay.orb") << recording << "dump replayed.json\n";
        Outcome rep = Orbello("--headless --script replay.orb", "data-replay");
        EXPECT_EQ(rep.code, 0) << rep.err;
        return recording;
    }

    fs::path dir;
};

struct Session {
    const char* name;
    const char* script;
};

// Each session reaches a state that depends on every kind of input it holds, and checks it got there,
// so a lost or misplaced input shows as a different snapshot rather than a vacuous match.
const Session kSessions[] = {
    {"solo drag, snap and take-back",
     R"(seed 3
setting isFirstTime int 1
setting LevelCounter int 4
frames 2
tap @path:/AdsHandler/AdsCanvas/ConsentQuestion/Panel/Yes
tap #MagnetGameController.OnSoloClickedClicked
wait-until MagnetGameController.canPlay == true timeout 20
press @MagnetGameController.userMagnets[0]
frames 12
move world 0.3 -0.35 -1.2
frames 1
move world 0.5 -0.35 -1
frames 1
release world 0.5 -0.35 -1
wait 0.3
tap @MagnetGameController.userMagnets[1]
wait 0.3
tap world 1.5 -0.35 -1
wait-until MagnetGameController.moveBack == true timeout 5
wait 1.2
expect MagnetGameController.counter == 0)"},
    {"two players typing names, with Backspace",
     R"(seed 5
setting isFirstTime int 1
frames 2
tap @path:/AdsHandler/AdsCanvas/ConsentQuestion/Panel/No
tap @path:/MenuCanvas/MainMenu/TwoPlayers
tap #MagnetGameController.OnTwoPlayerClicked
tap @path:/MenuCanvas/MatchSetting/Names/Name1
type path:/MenuCanvas/MatchSetting/Names/Name1 "Adx\ba"
frames 1
tap @path:/MenuCanvas/MatchSetting/Names/Name2
type path:/MenuCanvas/MatchSetting/Names/Name2 "Bo"
type path:/MenuCanvas/MatchSetting/Names/Name2 "b\b"
frames 3
expect MatchSettings.firstName == "Ada"
expect MatchSettings.secondName == "Bo"
tap #MatchSettings.OnOKButtonClicked
wait-until MagnetGameController.canPlay == true timeout 10
wait 0.5)"},
    // The keyboard alone fills the form: keys and text inside one frame keep their order.
    {"names typed and edited on the keyboard, Enter as OK",
     R"(seed 6
setting isFirstTime int 1
frames 2
tap @path:/AdsHandler/AdsCanvas/ConsentQuestion/Panel/No
tap @path:/MenuCanvas/MainMenu/TwoPlayers
tap #MagnetGameController.OnTwoPlayerClicked
key Tab
key "Aa"
key Left
key "d"
frames 1
key End
key Backspace
key "x"
key Tab
key "Bo"
frames 2
key Shift+Tab
key Backspace
key "a"
key Enter
frames 1
expect MatchSettings.firstName == "Ada"
expect MatchSettings.secondName == "Bo"
wait-until MagnetGameController.canPlay == true timeout 10
wait 0.5)"},
    // A click inside one frame, a release and a new press inside one frame while held, a re-seed
    // just before the computer's match deals (who starts is drawn then) and the advert mode.
    {"same-frame clicks, a re-seed and the advert mode against the computer",
     R"(seed 9
setting isFirstTime int 1
frames 2
press @path:/AdsHandler/AdsCanvas/ConsentQuestion/Panel/Yes
release @path:/AdsHandler/AdsCanvas/ConsentQuestion/Panel/Yes
frames 1
press @path:/MenuCanvas/MainMenu/TwoPlayers
frames 3
release @path:/MenuCanvas/MainMenu/TwoPlayers
press @path:/MenuCanvas/MainMenu/TwoPlayers
frames 1
release @path:/MenuCanvas/MainMenu/TwoPlayers
frames 1
expect MagnetGameController.ModeSelection.active == true
tap #MagnetGameController.VSAIClicked
seed 12345
ads fail
tap #MatchSettings.OnOKButtonClicked
wait-until MagnetGameController.canPlay == true timeout 10
wait 4)"},
    // Spells in the background: one with the hand on its way to a magnet, two between the same two
    // frames, one while the pointer is held and one after the last frame.
    {"a solo level with spells in the background",
     R"(seed 4
setting isFirstTime int 1
setting LevelCounter int 2
frames 2
tap @path:/AdsHandler/AdsCanvas/ConsentQuestion/Panel/Yes
tap #MagnetGameController.OnSoloClickedClicked
wait-until MagnetGameController.canPlay == true timeout 20
tap @MagnetGameController.userMagnets[0]
frames 3
background
background
wait 0.5
expect MagnetGameController.selectMagnet == true
press world 0.5 -0.35 -1
background
frames 1
release world 0.5 -0.35 -1
wait 1
background
expect-events app action=foreground == 4)"},
};

TEST_F(RecordReplay, HeadlessReplayEndsInTheSameSnapshot) {
    for (const Session& s : kSessions) {
        SCOPED_TRACE(s.name);
        const std::string recording = RecordAndReplay(s.script);
        // A real recording: resolved pixels and frame counts, none of the session's own points or waits.
        for (const char* absent : {"@", "world", "wait", "expect", "#Magnet", "#Match"})
            EXPECT_EQ(recording.find(absent), std::string::npos) << absent << " in\n" << recording;
        EXPECT_NE(recording.find("\nframes "), std::string::npos);
        auto spells = [](const std::string& text) {
            size_t n = 0;
            for (size_t at = text.find("\nbackground\n"); at != std::string::npos; at = text.find("\nbackground\n", at + 1)) ++n;
            return n;
        };
        EXPECT_EQ(spells(recording), spells(std::string("\n") + s.script + "\n")) << recording;
        const std::string original = ReadBytes(dir / "original.json"), replayed = ReadBytes(dir / "replayed.json");
        ASSERT_FALSE(original.empty());
        EXPECT_TRUE(original == replayed) << "the replay of \"" << s.name << "\" ends elsewhere; see " << dir;
        if (HasFailure()) return;
    }
}

// The recording's settings come from the store as it was before the scene was built, whatever put
// them there: a stored level from an earlier run replays into an empty store.
TEST_F(RecordReplay, StoredSettingsFromAnEarlierRunAreRecorded) {
    std::ofstream(dir / "earlier.orb") << "setting LevelCounter int 6\nsetting isFirstTime int 1\nsetting Money float 12.75\n"
                                          "setting player string \"Zoë \\\"Z\\\"\"\nframes 1\n";
    ASSERT_EQ(Orbello("--script earlier.orb", "data-original").code, 0);
    const std::string recording = RecordAndReplay(
        "frames 2\ntap @path:/AdsHandler/AdsCanvas/ConsentQuestion/Panel/Yes\ntap #MagnetGameController.OnSoloClickedClicked\n"
        "wait-until MagnetGameController.canPlay == true timeout 20\nexpect GameManager.LevelCounter == 6",
        true);
    EXPECT_NE(recording.find("setting \"LevelCounter\" int 6"), std::string::npos) << recording;
    EXPECT_NE(recording.find("setting \"Money\" float 12.75"), std::string::npos) << recording;
    EXPECT_TRUE(ReadBytes(dir / "original.json") == ReadBytes(dir / "replayed.json"));
}

// --replay shows the script in the window, at a fixed step, with the same result.
TEST_F(RecordReplay, OnScreenReplayEndsInTheSameSnapshot) {
    RecordAndReplay(kSessions[1].script);
    std::ofstream(dir / "onscreen.orb") << ReadBytes(dir / "recording.orb") << "dump onscreen.json\n";
    Outcome r = Orbello("--replay onscreen.orb", "data-onscreen", "SDL_VIDEODRIVER=offscreen LP_NUM_THREADS=2");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(ReadBytes(dir / "original.json") == ReadBytes(dir / "onscreen.json"));
    // The replay ran on a store in memory: nothing reached its data folder.
    EXPECT_FALSE(fs::exists(dir / "data-onscreen" / "settings.db"));
}

struct ErrorCase {
    const char* args;
    int code;
    const char* message;  // a part of stderr
};

TEST_F(RecordReplay, BadRecordAndReplayArgumentsAreReported) {
    std::ofstream(dir / "ok.orb") << "frames 1\n";
    std::ofstream(dir / "bad.orb") << "frames 1\ntapp 10 10\n";
    const ErrorCase cases[] = {
        {"--script ok.orb --record no/such/folder/rec.orb", 2, "no/such/folder/rec.orb: cannot write the recording"},
        {"--replay bad.orb --headless", 2, "script line 2: unknown command \"tapp\""},
        {"--replay missing.orb --headless", 2, "missing.orb: cannot read script"},
        {"--replay ok.orb --script ok.orb", 2, "--replay and --script both name a script"},
        {"--record=", 2, "--record needs a file"},
        {"--replay=", 2, "--replay needs a file"},
    };
    for (const ErrorCase& c : cases) {
        Outcome r = Orbello(c.args, "data");
        EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << "\n  got: " << r.err;
    }
}

}  // namespace
}  // namespace orb::test
