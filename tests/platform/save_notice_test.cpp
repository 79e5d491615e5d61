// The player is told on screen, once a run, when progress cannot be kept as they expect; a folder
// that works says nothing.
#include <sys/file.h>

#include <fcntl.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/Settings.h"
#include "platform/services/GameServices.h"
#include "platform/services/SaveNotice.h"
#include "platform/ui/Text.h"
#include "support/Bytes.h"
#include "support/EngineFixture.h"
#include "support/Permissions.h"

namespace fs = std::filesystem;

namespace orb::test {
namespace {

class SaveNoticeTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        std::string tmpl = (fs::temp_directory_path() / "orb_notice_XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        Shutdown();
        if (lock_ >= 0) ::close(lock_);
        lock_ = -1;
        fs::permissions(dir_, fs::perms::owner_all);
        std::error_code ec;
        fs::remove_all(dir_, ec);
        EngineFixture::TearDown();
    }
    void Boot() {
        BootOptions o;
        o.dataDir = dir_.string();
        o.loadScene = false;
        std::vector<std::string> errors;
        ::testing::internal::CaptureStderr();  // the stores' own lines
        ASSERT_TRUE(orb::Boot(o, errors));
        ::testing::internal::GetCapturedStderr();
    }
    // The notices recorded so far, and the text the one on screen shows ("" when none is up).
    static std::vector<std::string> Said() {
        std::vector<std::string> out;
        for (const Json& e : EventLog::All())
            if (e.value("kind", "") == "save-notice") out.push_back(e.value("text", ""));
        return out;
    }
    static std::string OnScreen() {
        GameObject* g = World::Get().FindByPath("/Notice");
        if (!g || g->destroying()) return "";
        Text* t = g->GetComponentInChildren<Text>();
        return t ? t->text : "<no text>";
    }
    static void Quietly(const std::function<void()>& f) {
        ::testing::internal::CaptureStderr();
        f();
        ::testing::internal::GetCapturedStderr();
    }
    fs::path dir_;
    int lock_ = -1;
};

struct Case {
    const char* name;
    std::function<void(const fs::path& dir, int& lock)> before;  // before the boot; a lock it takes is closed after
    bool readOnly;
    std::function<void()> during;  // after the first frames
    const char* text;               // nullptr: nothing is said
};

void Damage(const fs::path& dir) { WriteBytes(dir / "settings.db", std::string(8192, 'x')); }

TEST_F(SaveNoticeTest, EachCaseIsSaidOnceAndAGoodFolderSaysNothing) {
    const Case cases[] = {
        {"a good folder", nullptr, false, [] { Settings::SetInt("Money", 5); }, nullptr},
        {"a read-only folder", nullptr, true, [] { Settings::SetInt("Money", 5); }, SaveNotice::kUnsaved},
        {"a full disk mid-run", nullptr, false,
         [] {
             Settings::InjectWriteFailure(true);
             Settings::SetInt("Money", 5);
         },
         SaveNotice::kUnsaved},
        {"held by another copy",
         [](const fs::path& dir, int& lock) {
             lock = ::open((dir / "settings.db.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
             ASSERT_GE(lock, 0);
             ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
         },
         false, nullptr, SaveNotice::kInUseElsewhere},
        {"damaged, no copy kept", [](const fs::path& dir, int&) { Damage(dir); }, false, nullptr,
         SaveNotice::kStartedAfresh},
        {"damaged, a copy kept",
         [](const fs::path& dir, int&) {
             // Two runs: the second's first write keeps the first's store as its backup.
             for (int money : {500, 600}) {
                 ASSERT_TRUE(Settings::Open(dir.string()));
                 Settings::SetInt("Money", money);
                 Settings::Close();
             }
             Damage(dir);
         },
         false, nullptr, SaveNotice::kRestored},
        // The leaderboard opens on first use, here once the game runs.
        {"a damaged leaderboard",
         [](const fs::path& dir, int&) { WriteBytes(dir / "leaderboard.db", std::string(8192, 'x')); }, false,
         [] { GameServices::BestScore("board"); }, SaveNotice::kStartedAfresh},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (c.before) Quietly([&] { c.before(dir_, lock_); });
        std::optional<ModesBind> bind;
        if (c.readOnly) {
            fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
            bind.emplace();
            ASSERT_TRUE(bind->ok());
        }
        Boot();
        Frames(3);
        if (c.during) {
            // Nothing said before the fault, where the fault comes during the run.
            if (!c.readOnly && c.text != SaveNotice::kInUseElsewhere) {
                EXPECT_TRUE(Said().empty());
            }
            Quietly(c.during);
        }
        Frames(3);
        if (!c.text) {
            EXPECT_TRUE(Said().empty()) << Said().front();
            EXPECT_EQ(OnScreen(), "");
        } else {
            ASSERT_EQ(Said().size(), 1u);
            EXPECT_EQ(Said()[0], c.text);
            EXPECT_EQ(OnScreen(), c.text);
        }
        // Once a run: the same fault again says nothing more, and the line goes by itself.
        Quietly([] { Settings::SetInt("Money", 6); });
        Frames(6 * 60);
        EXPECT_EQ(Said().size(), c.text ? 1u : 0u);
        EXPECT_EQ(OnScreen(), "");
        Settings::InjectWriteFailure(false);
        bind.reset();
    }
}

}  // namespace
}  // namespace orb::test
