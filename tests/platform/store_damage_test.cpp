// Both stores (settings, leaderboard) on damaged, hostile or shared data folders: a damaged file is
// kept byte for byte with its -wal, the backup kept before the last run's first write takes its place, links,
// folders and FIFOs under a store's name are moved aside alike, a read-only folder still shows the
// last saved values, and a second copy of the game on the folder writes nothing.
// (The same two copies as real processes: SecondCopyOfTheGame in hostile_input_test.)
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/Settings.h"
#include "platform/services/GameServices.h"
#include "support/EngineFixture.h"
#include "support/Files.h"
#include "support/Permissions.h"

namespace orb::test {
namespace {

namespace fs = std::filesystem;

// One store as the tests see it: how to put a value in and read it back through the game.
struct StoreCase {
    const char* file;
    const char* createSql;
    std::function<void(int)> put;    // through the game, durable when it returns
    std::function<int()> get;        // through the game; -1 when unset
    const char* upsertSql;           // writes value ?1 with a connection of the test's own
};

const StoreCase kStores[] = {
    {"settings.db",
     "CREATE TABLE kv(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL CHECK(type IN (0,1,2)), "
     "ival INTEGER, fval REAL, sval TEXT) WITHOUT ROWID",
     [](int v) { Settings::SetInt("Money", v); }, [] { return Settings::GetInt("Money", -1); },
     "REPLACE INTO kv(key, type, ival) VALUES('Money', 0, %d)"},
    {"leaderboard.db", "CREATE TABLE best(board TEXT PRIMARY KEY, score REAL NOT NULL)",
     [](int v) {
         GameServices::ReportScore(v, "solo");
         GameServices::Flush();
     },
     [] { return static_cast<int>(GameServices::BestScore("solo").value_or(-1)); },
     "REPLACE INTO best(board, score) VALUES('solo', %d)"},
};

class StoreDamageTest : public EngineFixture, public ::testing::WithParamInterface<StoreCase> {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name)
            if (c == '/') c = '_';
        root_ = fs::temp_directory_path() / ("orb_damage_" + std::to_string(::getpid()) + "_" + name);
        fs::remove_all(root_);
        fs::create_directories(data());
        fs::create_directories(root_ / "outside");
    }
    void TearDown() override {
        Stop();
        EngineFixture::TearDown();
        fs::permissions(data(), fs::perms::owner_all);
        fs::remove_all(root_);
    }
    fs::path data() const { return root_ / "data"; }
    fs::path db() const { return data() / GetParam().file; }
    // A start of the game on the folder; its stderr.
    std::string Start() {
        Stop();
        ::testing::internal::CaptureStderr();
        Settings::Open(data().string());
        GetParam().get();  // the leaderboard opens on first use
        return ::testing::internal::GetCapturedStderr();
    }
    void Stop() {
        GameServices::Reset();
        Settings::Close();
    }
    // The store with `v` committed only to its -wal, as a kill leaves it: no checkpoint, no -shm.
    void HotWal(int v) {
        Stop();
        sqlite3* h = nullptr;
        ASSERT_EQ(sqlite3_open(db().c_str(), &h), SQLITE_OK);
        sqlite3_db_config(h, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        char sql[200];
        std::snprintf(sql, sizeof sql, GetParam().upsertSql, v);
        ASSERT_EQ(sqlite3_exec(h, "PRAGMA wal_autocheckpoint=0", nullptr, nullptr, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(h, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(h);
        sqlite3_close(h);
        fs::remove(db().string() + "-shm");
        ASSERT_GT(fs::file_size(db().string() + "-wal"), 0u);
    }
    std::vector<fs::path> Aside() const { return CopiesAside(data(), GetParam().file); }
    fs::path root_;
};

// The header overwritten: the file is no database, and its -wal holds the last saved value. Before,
// the failed open folded the -wal into the damaged file and deleted it, then moved the altered file.
TEST_P(StoreDamageTest, ADamagedStoreIsMovedAsideByteForByteWithItsWal) {
    Start();
    GetParam().put(500);
    HotWal(900);
    std::string bytes = ReadBytes(db());
    bytes.replace(0, 16, "not a database!!");
    WriteBytes(db(), bytes);
    const std::string wal = ReadBytes(db().string() + "-wal");

    const std::string err = Start();
    const std::vector<fs::path> aside = Aside();
    ASSERT_EQ(aside.size(), 1u) << err;
    EXPECT_EQ(ReadBytes(aside[0]), bytes);
    EXPECT_EQ(ReadBytes(aside[0].string() + "-wal"), wal);
    EXPECT_NE(err.find(aside[0].string()), std::string::npos) << err;
    EXPECT_EQ(GetParam().get(), -1) << "no backup yet: the first run found no store";
}

// The backup taken before the last run's first write holds its values; a damaged store gives way to it.
TEST_P(StoreDamageTest, ADamagedStoreIsReplacedByTheLastRunsBackupAndMoneySurvives) {
    Start();
    GetParam().put(500);
    Start();
    GetParam().put(900);  // this run's backup, kept before this write, holds 500
    Stop();
    WriteBytes(db(), std::string(4096, '\x5a'));

    std::string err = Start();
    EXPECT_EQ(GetParam().get(), 500) << err;
    EXPECT_NE(err.find("going on from the copy kept before the last saved change"), std::string::npos) << err;
    EXPECT_EQ(Aside().size(), 1u);
    GetParam().put(700);
    EXPECT_EQ(Start(), "");
    EXPECT_EQ(GetParam().get(), 700);

    // A backup that fails its checks is never used: a fresh store instead, and the backup kept.
    Stop();
    WriteBytes(db(), std::string(4096, '\x5a'));
    WriteBytes(db().string() + ".bak", std::string(4096, '\x33'));
    err = Start();
    EXPECT_EQ(GetParam().get(), -1) << err;
    EXPECT_EQ(ReadBytes(db().string() + ".bak"), std::string(4096, '\x33'));
    GetParam().put(1);
    EXPECT_EQ(Start(), "");
    EXPECT_EQ(GetParam().get(), 1);
    EXPECT_EQ(ReadBytes(db().string() + ".bak"), std::string(4096, '\x33')) << "a run that writes nothing keeps no backup";
    GetParam().put(2);
    EXPECT_EQ(ReadBytes(db().string() + ".bak").substr(0, 6), "SQLite") << "the next run's first write replaces it";
}

// Before, a link to an empty file outside was written through, and a folder or FIFO under the
// leaderboard's name was complained about at every start and never moved.
TEST_P(StoreDamageTest, LinksFoldersAndFifosUnderTheStoresNameAreMovedAsideAlike) {
    struct Plant {
        const char* name;
        const char* suffix;  // which of the store's files
        std::function<void(const fs::path& at, const fs::path& outside)> make;
    };
    const Plant plants[] = {
        {"LinkToAnEmptyFileOutside", "", [](const fs::path& at, const fs::path& out) {
             WriteBytes(out / "victim", "");
             fs::create_symlink(out / "victim", at);
         }},
        {"DanglingLink", "", [](const fs::path& at, const fs::path& out) { fs::create_symlink(out / "nothing", at); }},
        {"Folder", "", [](const fs::path& at, const fs::path&) { fs::create_directories(at / "x"); }},
        {"Fifo", "", [](const fs::path& at, const fs::path&) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); }},
        {"WalLinkedOutside", "-wal", [](const fs::path& at, const fs::path& out) {
             WriteBytes(out / "victim", "");
             fs::create_symlink(out / "victim", at);
         }},
    };
    for (const Plant& p : plants) {
        SCOPED_TRACE(p.name);
        Stop();
        fs::remove_all(data());
        fs::remove_all(root_ / "outside");
        fs::create_directories(data());
        fs::create_directories(root_ / "outside");
        p.make(db().string() + p.suffix, root_ / "outside");

        std::string err = Start();
        EXPECT_TRUE(Settings::IsPersistent()) << err;
        GetParam().put(42);
        EXPECT_EQ(Aside().size(), std::string(p.suffix).empty() ? 1u : 0u) << err;
        EXPECT_NE(err.find("not a regular file"), std::string::npos) << err;
        EXPECT_EQ(Start(), "") << "once moved aside, the next start has nothing to say";
        EXPECT_EQ(GetParam().get(), 42);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(db())));
        if (fs::exists(root_ / "outside" / "victim")) {
            EXPECT_EQ(fs::file_size(root_ / "outside" / "victim"), 0u);
        }
        EXPECT_FALSE(fs::exists(root_ / "outside" / "nothing"));
    }
}

// A read-only folder, for any user: the test's child gives up root's licence to write anywhere
// (ModesBind). Its exit status is the number of failed checks.
int InReadOnlyFolder(const fs::path& dir, const std::function<int()>& body) {
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (!ModesBind::Set(false)) std::_Exit(50);
        ::testing::internal::CaptureStderr();
        if (std::ofstream(dir / "probe")) std::_Exit(51);  // the folder must really be read-only
        const int failed = body();
        ::testing::internal::GetCapturedStderr();
        std::_Exit(failed);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

// No -shm can be made in a read-only folder; SQLite then reads the file only as immutable, which
// ignores the -wal. Before, that showed the value before the last save.
TEST_P(StoreDamageTest, AReadOnlyFolderShowsTheLastSavedValueFromTheWal) {
    Start();
    GetParam().put(500);
    HotWal(900);
    Stop();
    const int failed = InReadOnlyFolder(data(), [&] {
        Settings::Open(data().string());
        return (Settings::IsPersistent() ? 1 : 0) + (GetParam().get() != 900 ? 2 : 0);
    });
    EXPECT_EQ(failed, 0) << "1: writable, 2: not the last saved value, 50-51: no read-only folder";
}

// Two copies of the game on one folder: the second plays on what was saved and writes nothing.
TEST_P(StoreDamageTest, ASecondCopyOfTheGameOnTheFolderWritesNothing) {
    Start();
    GetParam().put(500);
    Stop();
    // Another copy holds the folder, as a running game does.
    const int other = ::open((data() / "settings.db.lock").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    std::string err = Start();
    EXPECT_TRUE(Settings::FolderInUseElsewhere());
    EXPECT_FALSE(Settings::IsPersistent());
    EXPECT_NE(err.find("another copy of the game is using"), std::string::npos) << err;
    EXPECT_EQ(GetParam().get(), 500);
    const std::string before = ReadBytes(db()), walBefore = ReadBytes(db().string() + "-wal");
    GetParam().put(9000);
    Stop();
    EXPECT_EQ(ReadBytes(db()), before);
    EXPECT_EQ(ReadBytes(db().string() + "-wal"), walBefore);
    ::close(other);

    EXPECT_EQ(Start(), "");
    EXPECT_EQ(GetParam().get(), 500) << "the second copy's 9000 never reached the disk";
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreDamageTest, ::testing::ValuesIn(kStores), [](const auto& info) {
    return std::string(info.param.file) == "settings.db" ? std::string("Settings") : std::string("Leaderboard");
});

}  // namespace
}  // namespace orb::test
