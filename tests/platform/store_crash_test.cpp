// Stored progress under crashes and a failing disk: a process killed at any moment keeps every
// write that had returned, and a disk that fills up, turns read-only or is corrupted under a running
// game costs nothing already stored and says so in one line.
#include "platform/Settings.h"
#include "platform/services/Ads.h"
#include "platform/services/GameServices.h"
#include "support/Files.h"
#include "support/KillRounds.h"
#include "support/PrivateMounts.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <sys/mount.h>
#include <unistd.h>

namespace fs = std::filesystem;
using orb::Settings;
using orb::test::ReadBytes;
using orb::test::WriteBytes;

namespace {

int Lines(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::path(::testing::TempDir()) / "orb_store_XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        Settings::Close();
        if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path Db() const { return dir_ / "settings.db"; }
    int Asides() const { return static_cast<int>(orb::test::CopiesAside(dir_, "settings.db").size()); }
    // A tiny filesystem of our own at dir_, seen by this test process only.
    void MountTinyDisk(const char* size) {
        ASSERT_NO_FATAL_FAILURE(orb::test::MountTmpfs(dir_.string(), size));
        mounted_ = true;
    }
    fs::path dir_;
    bool mounted_ = false;
};

constexpr float kMoneyStep = 0.5f;  // exact in float for every value the test reaches

[[noreturn]] void WriteProgressForever(const fs::path& dir, int ackFd) {
    Settings::Open(dir.string());
    float money = Settings::GetFloat("Money", 0);
    int level = Settings::GetInt("LevelCounter", 0);
    orb::test::SendAck(ackFd, orb::test::kReady, 0);
    for (;;) {
        money += kMoneyStep;
        Settings::SetFloat("Money", money);
        orb::test::SendAck(ackFd, 'm', money);
        ++level;
        Settings::SetInt("LevelCounter", level);
        orb::test::SendAck(ackFd, 'l', level);
    }
}

// Rounds of a writer killed at random moments, run until at least kFromFork rounds have run and
// kWantRoundsWithWrites of them killed a writer that had acknowledged a write: the first rounds kill
// at a delay from the fork (so kills land in the open and its recovery too); later ones, for a
// machine so loaded that those kills keep landing before the first write, time it from the child's
// ready record. `check` runs after each round; a fatal failure in it ends the campaign.
// ORB_KILL_ROUNDS raises the round count for a long campaign.
struct Campaign {
    int rounds = 0, roundsWithWrites = 0;
    long acks = 0;
};
Campaign KillCampaign(unsigned seed, const std::function<void(int fd)>& child, const std::function<void(const orb::test::KilledRun&)>& check) {
    const char* more = std::getenv("ORB_KILL_ROUNDS");
    const int fromFork = std::max(200, more ? std::atoi(more) : 0);
    constexpr int kWantRoundsWithWrites = 20;
    const int maxRounds = 10 * fromFork;
    orb::test::KillDelays delays(seed);
    Campaign c;
    for (; c.rounds < maxRounds && (c.rounds < fromFork || c.roundsWithWrites < kWantRoundsWithWrites); ++c.rounds) {
        SCOPED_TRACE("round " + std::to_string(c.rounds));
        orb::test::KilledRun run = orb::test::RunUntilKilled(child, delays.NextUs(), c.rounds >= fromFork);
        EXPECT_TRUE(run.killed) << "child status " << run.status;
        const long writes = std::count_if(run.acks.begin(), run.acks.end(), [](const orb::test::Ack& a) { return a.key != orb::test::kReady; });
        c.acks += writes;
        c.roundsWithWrites += writes > 0;
        check(run);
        if (::testing::Test::HasFatalFailure() || !run.killed) break;
    }
    // Otherwise (nearly) every kill came before the first write and the campaign proved little.
    EXPECT_GE(c.roundsWithWrites, kWantRoundsWithWrites) << "after " << c.rounds << " rounds";
    if (!::testing::Test::HasFailure())
        std::printf("kill campaign: %d kills, %d of them after a write, %ld acknowledged writes, none lost\n", c.rounds,
                    c.roundsWithWrites, c.acks);
    return c;
}

TEST_F(StoreTest, KillAtRandomMomentsKeepsEveryAcknowledgedWrite) {
    double money = 0, level = 0;  // the values known to be stored so far
    KillCampaign(20240611, [&](int fd) { WriteProgressForever(dir_, fd); }, [&](const orb::test::KilledRun& run) {
        double ackMoney = money, ackLevel = level;
        for (const orb::test::Ack& a : run.acks)
            if (a.key != orb::test::kReady) (a.key == 'm' ? ackMoney : ackLevel) = a.value;

        ::testing::internal::CaptureStderr();
        bool persistent = Settings::Open(dir_.string());
        std::string err = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(persistent) << err;
        ASSERT_EQ(err, "") << "the store must open cleanly after a kill";
        // The write in flight at the kill may have landed too, but nothing past it.
        const double m = Settings::GetFloat("Money", 0), l = Settings::GetInt("LevelCounter", 0);
        Settings::Close();  // no connection may cross the next fork
        ASSERT_TRUE(m == ackMoney || m == ackMoney + kMoneyStep) << "Money " << m << ", last acknowledged " << ackMoney;
        ASSERT_TRUE(l == ackLevel || l == ackLevel + 1) << "LevelCounter " << l << ", last acknowledged " << ackLevel;
        money = m;
        level = l;
    });
    EXPECT_EQ(Asides(), 0);
}

// The other two stores the same way: a best score reported and flushed as a frame's end does it,
// and the advertising consent, each acknowledged once its call returned. The stored value after a
// kill is the last acknowledged one or the one in flight; nothing stored before is ever missing.
struct KillStore {
    const char* name;
    const char* file;
    // The next value to write after `v`, and how the child writes one (the store open in dir).
    double (*next)(double v);
    void (*write)(double v);
    // What the store holds, read as the next start reads it; nullopt for nothing stored.
    std::optional<double> (*read)();
};

void PrintTo(const KillStore& s, std::ostream* os) { *os << s.name; }

class StoreKillTest : public StoreTest, public ::testing::WithParamInterface<KillStore> {};

TEST_P(StoreKillTest, KillAtRandomMomentsKeepsEveryAcknowledgedWrite) {
    const KillStore& store = GetParam();
    std::optional<double> stored;  // what the store held after the last round
    KillCampaign(
        20261226,
        [&](int fd) {
            Settings::Open(dir_.string());
            double v = store.read().value_or(0);
            orb::test::SendAck(fd, orb::test::kReady, 0);
            for (;;) {
                v = store.next(v);
                store.write(v);
                orb::test::SendAck(fd, 'v', v);
            }
        },
        [&](const orb::test::KilledRun& run) {
            std::optional<double> acked = stored;
            for (const orb::test::Ack& a : run.acks)
                if (a.key == 'v') acked = a.value;
            ::testing::internal::CaptureStderr();
            Settings::Open(dir_.string());
            const std::optional<double> now = store.read();
            // Forget what was read and close the files: no connection may cross the next fork.
            orb::GameServices::Reset();
            orb::Ads::Reset();
            Settings::Close();
            const std::string err = ::testing::internal::GetCapturedStderr();
            ASSERT_EQ(err, "") << "the store must open cleanly after a kill";
            if (acked) {
                ASSERT_TRUE(now) << "nothing stored; last acknowledged " << *acked;
                ASSERT_TRUE(*now == *acked || *now == store.next(*acked)) << *now << ", last acknowledged " << *acked;
            }
            stored = now;
        });
    EXPECT_EQ(orb::test::CopiesAside(dir_, store.file).size(), 0u);
    // A writer killed before its rename leaves its temporary file; the next write removes those of
    // dead writers, so only the last round's may be left.
    const std::string temp = std::string(store.file) + ".tmp-";
    size_t temps = 0;
    for (const auto& e : fs::directory_iterator(dir_)) temps += e.path().filename().string().rfind(temp, 0) == 0;
    EXPECT_LE(temps, 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Stores, StoreKillTest,
    ::testing::Values(
        KillStore{"Leaderboard", "leaderboard.db", [](double v) { return v + 1; },
                  [](double v) {
                      orb::GameServices::ReportScore(v, "board");
                      orb::GameServices::Flush();
                  },
                  [] { return orb::GameServices::BestScore("board"); }},
        KillStore{"Consent", "ads_consent", [](double v) { return 1 - v; },
                  [](double v) { orb::Ads::RecordConsent(v == 1); },
                  []() -> std::optional<double> {
                      if (!orb::Ads::ConsentRecorded()) return std::nullopt;
                      return orb::Ads::consentGranted() ? 1 : 0;
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

// Trouble that starts while the game runs. `begin` runs with Money and LevelCounter stored and the
// store open; it may reopen the store. `end` takes the trouble away.
struct DiskTrouble {
    const char* name;
    std::function<void(const fs::path& dir)> begin;
    std::function<void(const fs::path& dir)> end;
    const char* errorText;  // what the one stderr line must say
    bool savedOnceCleared;  // whether the writes made during the trouble reach the disk afterwards
};

void PrintTo(const DiskTrouble& c, std::ostream* os) { *os << c.name; }

class StoreDiskTroubleTest : public StoreTest, public ::testing::WithParamInterface<DiskTrouble> {};

void FillDisk(const fs::path& dir) {
    std::ofstream out(dir / "filler", std::ios::binary);
    std::string block(4096, 'f');
    while (out.write(block.data(), static_cast<std::streamsize>(block.size())) && out.flush()) {
    }
}

void Remount(const fs::path& dir, unsigned long flags) {
    ASSERT_EQ(mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | flags, nullptr), 0) << std::strerror(errno);
}

TEST_P(StoreDiskTroubleTest, KeepsWhatWasStoredAndSaysSoOnce) {
    const DiskTrouble& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(MountTinyDisk("512k"));
    ASSERT_TRUE(Settings::Open(dir_.string()));
    Settings::SetFloat("Money", 10.5f);
    Settings::SetInt("LevelCounter", 3);

    ::testing::internal::CaptureStderr();
    c.begin(dir_);
    // What a played level writes, plus enough to make the log grow past any slack it had.
    Settings::SetFloat("Money", 20.5f);
    Settings::SetInt("LevelCounter", 4);
    for (int k = 0; k < 40; ++k) Settings::SetString("history" + std::to_string(k), std::string(4000, 'a' + k % 26));
    std::string err = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(Lines(err), 1) << err;
    EXPECT_NE(err.find(c.errorText), std::string::npos) << err;
    EXPECT_NE(err.find(Db().string()), std::string::npos) << err;
    EXPECT_EQ(Settings::GetFloat("Money"), 20.5f);
    EXPECT_EQ(Settings::GetInt("LevelCounter"), 4);
    EXPECT_EQ(Settings::GetString("history39"), std::string(4000, 'a' + 39 % 26));

    c.end(dir_);
    Settings::SetInt("after", 1);  // the first write after the trouble also saves what waited
    Settings::Close();
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(Settings::Open(dir_.string()));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    if (c.savedOnceCleared) {
        EXPECT_EQ(Settings::GetFloat("Money"), 20.5f);
        EXPECT_EQ(Settings::GetInt("LevelCounter"), 4);
        EXPECT_EQ(Settings::GetString("history39"), std::string(4000, 'a' + 39 % 26));
    } else {
        EXPECT_EQ(Settings::GetFloat("Money"), 10.5f);
        EXPECT_EQ(Settings::GetInt("LevelCounter"), 3);
    }
    EXPECT_EQ(Asides(), 0) << "a full or read-only disk is no reason to move the store aside";
}

INSTANTIATE_TEST_SUITE_P(
    RealFilesystem, StoreDiskTroubleTest,
    ::testing::Values(
        DiskTrouble{"DiskFillsUpWhilePlaying", FillDisk, [](const fs::path& dir) { fs::remove(dir / "filler"); },
                    "disk is full", true},
        // Starting on a full disk: the store cannot even make its log, yet last session's values are there.
        DiskTrouble{"DiskFullAtStart",
                    [](const fs::path& dir) {
                        Settings::Close();
                        FillDisk(dir);
                        EXPECT_FALSE(Settings::Open(dir.string()));
                        EXPECT_EQ(Settings::GetFloat("Money"), 10.5f);
                        EXPECT_EQ(Settings::GetInt("LevelCounter"), 3);
                    },
                    [](const fs::path& dir) { fs::remove(dir / "filler"); }, "cannot write", false},
        // A read-only filesystem stops root too, unlike a read-only folder.
        DiskTrouble{"ReadOnlyFilesystemAtStart",
                    [](const fs::path& dir) {
                        Settings::Close();
                        Remount(dir, MS_RDONLY);
                        EXPECT_FALSE(Settings::Open(dir.string()));
                        EXPECT_EQ(Settings::GetFloat("Money"), 10.5f);
                        EXPECT_EQ(Settings::GetInt("LevelCounter"), 3);
                    },
                    [](const fs::path& dir) { Remount(dir, 0); }, "cannot write", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The file is damaged under a running game (a disk error, another program). Each fixture breaks the
// file on disk; the store's connection stays open.
struct Damage {
    const char* name;
    std::function<void(const fs::path& db)> apply;
};

void PrintTo(const Damage& c, std::ostream* os) { *os << c.name; }

class StoreDamagedWhileOpenTest : public StoreTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(StoreDamagedWhileOpenTest, NeverLosesValuesSilently) {
    ASSERT_TRUE(Settings::Open(dir_.string()));
    for (int k = 0; k < 50; ++k) Settings::SetString("filler" + std::to_string(k), std::string(1000, 'x'));
    Settings::SetFloat("Money", 10.5f);
    Settings::SetInt("LevelCounter", 3);

    ::testing::internal::CaptureStderr();
    GetParam().apply(Db());
    Settings::SetFloat("Money", 20.5f);
    Settings::SetInt("LevelCounter", 4);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_LE(Lines(err), 1) << err;
    EXPECT_EQ(Settings::GetFloat("Money"), 20.5f);
    EXPECT_EQ(Settings::GetInt("LevelCounter"), 4);
    EXPECT_EQ(Settings::GetString("filler49"), std::string(1000, 'x'));

    ::testing::internal::CaptureStderr();
    Settings::Close();
    bool persistent = Settings::Open(dir_.string());
    err += ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(persistent) << err;
    // Either the values came through, or the damage was reported and the file kept aside.
    bool intact = Settings::GetFloat("Money") == 20.5f && Settings::GetInt("LevelCounter") == 4;
    for (int k = 0; k < 50; ++k) intact = intact && Settings::GetString("filler" + std::to_string(k)) == std::string(1000, 'x');
    if (!intact) {
        EXPECT_GE(Lines(err), 1) << "values were lost without a word";
        EXPECT_EQ(Asides(), 1) << err;
    }
    Settings::Close();
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(Settings::Open(dir_.string()));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "the store must be healthy from then on";
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, StoreDamagedWhileOpenTest,
    ::testing::Values(
        Damage{"TruncatedToHalf", [](const fs::path& db) { fs::resize_file(db, fs::file_size(db) / 2); }},
        Damage{"TruncatedToNothing", [](const fs::path& db) { fs::resize_file(db, 0); }},
        Damage{"PagesOverwrittenWithRandomBytes",
               [](const fs::path& db) {
                   std::string bytes = ReadBytes(db);
                   std::mt19937 rng(7);
                   for (size_t k = 100; k < bytes.size(); ++k) bytes[k] = static_cast<char>(rng());
                   WriteBytes(db, bytes);
               }},
        // Replaced by name: the open connection keeps writing to the old file, which is gone at exit.
        Damage{"ReplacedByAnotherSchema",
               [](const fs::path& db) {
                   fs::path other = db.parent_path() / "other.db";
                   sqlite3* h = nullptr;
                   ASSERT_EQ(sqlite3_open(other.c_str(), &h), SQLITE_OK);
                   ASSERT_EQ(sqlite3_exec(h, "CREATE TABLE scores(name TEXT, points INT)", nullptr, nullptr, nullptr), SQLITE_OK);
                   sqlite3_close(h);
                   fs::rename(other, db);
               }}),
    [](const auto& info) { return std::string(info.param.name); });

// Found by fuzzing: a header whose write version marks the file read-only opened as "persistent",
// then every write failed. It must be read-only from the start, and left where it is.
TEST_F(StoreTest, HeaderMarkingTheFileReadOnlyLoadsReadOnly) {
    ASSERT_TRUE(Settings::Open(dir_.string()));
    Settings::SetFloat("Money", 10.5f);
    Settings::SetInt("LevelCounter", 3);
    Settings::Close();
    std::string bytes = ReadBytes(Db());
    ASSERT_GT(bytes.size(), 100u);
    bytes[18] = 3;  // file format write version: above 2 means "read-only for this SQLite"
    WriteBytes(Db(), bytes);

    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(Settings::Open(dir_.string()));
    Settings::SetFloat("Money", 20.5f);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(Lines(err), 1) << err;
    EXPECT_NE(err.find("read-only"), std::string::npos) << err;
    EXPECT_FALSE(Settings::IsPersistent());
    EXPECT_EQ(Settings::GetInt("LevelCounter"), 3);
    EXPECT_EQ(Settings::GetFloat("Money"), 20.5f);
    Settings::Close();
    EXPECT_EQ(ReadBytes(Db()), bytes) << "a file we may not write is left as it was";
    EXPECT_EQ(Asides(), 0);
}

}  // namespace
