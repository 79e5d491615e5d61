/*
 * Exercises the process-wide Settings store by writing values, closing it, opening it again on the
 * same directory and comparing what comes back from disk. A shared fixture gives each test its own
 * temporary directory and closes the store afterwards, because the store's state would otherwise
 * carry over into the next test. Two parameterised suites feed one test body with many situations:
 * one puts something unusable at settings.db before Open, the other makes writes fail while the
 * store is in use. Stderr is captured around those steps, since a single line of output per
 * problem is part of the expected behaviour. The remaining tests cover type mismatches, a folder
 * that cannot exist, sudden process death and the choice of data directory.
 */
#include "platform/Settings.h"
#include "support/Files.h"
#include "support/Permissions.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using orb::Settings;
using orb::test::QueryFile;
using orb::test::ModesBind;
using orb::test::ReadBytes;
using orb::test::RewriteInPlace;
using orb::test::RunSql;
using orb::test::WriteBytes;

namespace {

// Counts newline characters, so text without a trailing newline gives 0. Comparing with 1
// therefore requires exactly one finished line.
int Lines(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

class SettingsTest : public ::testing::Test {
protected:
    // mkdtemp replaces the XXXXXX in place, which is why it gets a mutable string; dir_ takes the
    // final name only after that has worked.
    void SetUp() override {
        std::string tmpl = (fs::path(::testing::TempDir()) / "orb_settings_XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
    }
    // The injected failure is switched off first because it is global, and the store is closed
    // before its folder goes. The permissions are restored because a test may stop while the
    // folder is read-only, which would block the removal. The error_code overloads keep cleanup
    // from throwing.
    void TearDown() override {
        Settings::InjectWriteFailure(false);
        Settings::Close();
        std::error_code ec;
        fs::permissions(dir_, fs::perms::owner_all, ec);
        fs::remove_all(dir_, ec);
    }
    fs::path Db() const { return dir_ / "settings.db"; }
    std::vector<fs::path> Asides() const { return orb::test::CopiesAside(dir_, "settings.db"); }
    fs::path dir_;
};

TEST_F(SettingsTest, ValuesOfEveryTypeSurviveCloseAndOpen) {
    const std::vector<std::pair<std::string, int>> ints = {
        {"zero", 0}, {"neg", -1}, {"min", INT_MIN}, {"max", INT_MAX}};
    // SQLite turns a NaN bound as a double into NULL and can lose the sign of a zero, so those two
    // entries catch a store that relies on plain REAL values. The others cover the ends of the
    // range and fractions that binary cannot hold exactly.
    const std::vector<std::pair<std::string, float>> floats = {
        {"f.tenth", 0.1f},
        {"f.negzero", -0.0f},
        {"f.inf", std::numeric_limits<float>::infinity()},
        {"f.ninf", -std::numeric_limits<float>::infinity()},
        {"f.nan", std::numeric_limits<float>::quiet_NaN()},
        {"f.denorm", std::numeric_limits<float>::denorm_min()},
        {"f.max", std::numeric_limits<float>::max()},
        {"f.lowest", std::numeric_limits<float>::lowest()},
        {"f.third", 1.0f / 3.0f}};
    // The explicit length 3 keeps the NUL and the b after it; built from the literal alone, the
    // string would end at the a. The 100000 characters exceed SQLite's largest page of 65536
    // bytes, so that value has to span several pages.
    const std::vector<std::pair<std::string, std::string>> strings = {
        {"", "empty key"},
        {"s.empty", ""},
        {"s.nul", std::string("a\0b", 3)},
        {"s.utf8", "h\xc3\xa9llo \xe2\x98\x83"},
        {"s.long", std::string(100000, 'x')},
        {"'); DROP TABLE kv; --", "keys are data, not SQL"}};

    ASSERT_TRUE(Settings::Open(dir_.string()));
    EXPECT_EQ(Settings::DataDir(), dir_.string());
    for (auto& [k, v] : ints) Settings::SetInt(k, v);
    for (auto& [k, v] : floats) Settings::SetFloat(k, v);
    for (auto& [k, v] : strings) Settings::SetString(k, v);
    // Later writes must replace earlier ones on disk, including a change of type and a delete.
    Settings::SetString("retyped", "first");
    Settings::SetInt("retyped", 7);
    Settings::SetInt("gone", 1);
    Settings::DeleteKey("gone");
    Settings::Close();
    EXPECT_EQ(Settings::DataDir(), "");
    EXPECT_FALSE(Settings::HasKey("zero")) << "Close must empty the store";

    // Close has just been shown to empty memory, so everything read from here on comes from the
    // file.
    ASSERT_TRUE(Settings::Open(dir_.string()));
    // The defaults 12345, 42.0f and "default" occur nowhere among the stored values, so a lost key
    // cannot pass by accident.
    for (auto& [k, v] : ints) EXPECT_EQ(Settings::GetInt(k, 12345), v) << k;
    // Bits are compared because NaN is unequal to itself and -0.0f equals 0.0f, so == would fail
    // on the first and miss a lost sign on the second.
    for (auto& [k, v] : floats)
        EXPECT_EQ(std::bit_cast<uint32_t>(Settings::GetFloat(k, 42.0f)), std::bit_cast<uint32_t>(v)) << k;
    for (auto& [k, v] : strings) EXPECT_EQ(Settings::GetString(k, "default"), v) << k;
    EXPECT_EQ(Settings::GetInt("retyped"), 7);
    EXPECT_EQ(Settings::GetString("retyped", "def"), "def");
    EXPECT_FALSE(Settings::HasKey("gone"));

    auto all = Settings::All();
    // 4 ints, 9 floats, 6 strings and "retyped" make 20. A row left over from the string version
    // of "retyped", or a surviving "gone", would make 21.
    ASSERT_EQ(all.size(), ints.size() + floats.size() + strings.size() + 1);
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), [](auto& a, auto& b) { return a.key < b.key; }));
    // Returns a copy of the entry. The key must be present, because the search result is
    // dereferenced directly.
    auto find = [&](const std::string& k) {
        return *std::find_if(all.begin(), all.end(), [&](auto& e) { return e.key == k; });
    };
    EXPECT_EQ(find("min").type, "int");
    EXPECT_EQ(find("min").i, INT_MIN);
    EXPECT_EQ(find("f.tenth").type, "float");
    EXPECT_EQ(find("f.tenth").f, 0.1f);
    EXPECT_EQ(find("s.utf8").type, "string");
    EXPECT_EQ(find("s.utf8").s, "h\xc3\xa9llo \xe2\x98\x83");
}

// Reads do not convert between types: "s" holds the text "7", yet GetInt gives the default -1
// rather than 7.
TEST_F(SettingsTest, MissingKeysAndOtherTypesReadAsTheDefault) {
    ASSERT_TRUE(Settings::Open(dir_.string()));
    Settings::SetInt("i", 3);
    Settings::SetFloat("f", 2.5f);
    Settings::SetString("s", "7");

    struct Case {
        const char* key;
        int asInt;
        float asFloat;
        const char* asString;
    };
    // -1 / -1.5 / "def" are the defaults passed in: only the stored type answers.
    const Case cases[] = {
        {"i", 3, -1.5f, "def"},
        {"f", -1, 2.5f, "def"},
        {"s", -1, -1.5f, "7"},
        {"missing", -1, -1.5f, "def"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(Settings::GetInt(c.key, -1), c.asInt);
        EXPECT_EQ(Settings::GetFloat(c.key, -1.5f), c.asFloat);
        EXPECT_EQ(Settings::GetString(c.key, "def"), c.asString);
    }
    // Without an explicit default the getters fall back to 0, 0.0f and the empty string.
    EXPECT_EQ(Settings::GetInt("missing"), 0);
    EXPECT_EQ(Settings::GetFloat("missing"), 0.0f);
    EXPECT_EQ(Settings::GetString("missing"), "");
    EXPECT_TRUE(Settings::HasKey("s"));
    EXPECT_FALSE(Settings::HasKey("missing"));
}

// Each fixture leaves something unusable at settings.db.
struct CorruptCase {
    // Becomes the last part of the test's name, so it must be unique in the suite and a valid
    // identifier piece.
    const char* name;
    // Receives the path of settings.db in an empty folder. A fixture that builds its file through
    // Settings must close the store again before returning, as the test does its own Open.
    std::function<void(const fs::path& db)> make;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CorruptCase. Without it, failures would show the parameter as raw bytes.
void PrintTo(const CorruptCase& c, std::ostream* os) { *os << c.name; }

class SettingsCorruptTest : public SettingsTest, public ::testing::WithParamInterface<CorruptCase> {};

// The bad file must survive unchanged under a new name that the single stderr line mentions, while
// an empty store takes its place. The second Open proves that the replacement was really written
// and is not itself taken for corrupt.
TEST_P(SettingsCorruptTest, IsMovedAsideUntouchedAndAFreshStoreWorks) {
    GetParam().make(Db());
    const bool wasDir = fs::is_directory(Db());
    // Read before Open, which moves the file away. A directory has no bytes to compare, so for
    // that case only its kind is checked later.
    const std::string original = wasDir ? "" : ReadBytes(Db());

    ::testing::internal::CaptureStderr();
    bool persistent = Settings::Open(dir_.string());
    std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(persistent) << err;
    EXPECT_EQ(Lines(err), 1) << err;

    auto asides = Asides();
    ASSERT_EQ(asides.size(), 1u);
    EXPECT_NE(err.find(asides[0].string()), std::string::npos) << "the line must say where the file went: " << err;
    if (wasDir)
        EXPECT_TRUE(fs::is_directory(asides[0]));
    else
        EXPECT_EQ(ReadBytes(asides[0]), original);

    EXPECT_TRUE(Settings::All().empty());
    Settings::SetInt("after", 5);
    Settings::Close();

    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(Settings::Open(dir_.string()));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "the fresh store must be accepted as healthy";
    EXPECT_EQ(Settings::GetInt("after"), 5);
    // Still one copy: reopening the healthy store must not move anything aside.
    EXPECT_EQ(Asides().size(), 1u);
}

// The fixed seed gives the same bytes on each run, so a failure can be repeated.
void MakeRandomBytes(const fs::path& db) {
    std::mt19937 rng(1234);
    std::string bytes(8192, '\0');
    for (char& c : bytes) c = static_cast<char>(rng());
    WriteBytes(db, bytes);
}

// The values alone take 300 * 200 = 60000 bytes, so cutting the file in half removes stored rows
// while the header at the front stays intact. Closing first matters, because rows may otherwise
// still sit in the write-ahead log instead of the main file.
void MakeTruncatedStore(const fs::path& db) {
    ASSERT_TRUE(Settings::Open(db.parent_path().string()));
    for (int i = 0; i < 300; ++i) Settings::SetString("key" + std::to_string(i), std::string(200, 'a' + i % 26));
    Settings::Close();
    fs::resize_file(db, fs::file_size(db) / 2);
}

// Rows all read back fine; only the integrity check sees that the free-page list, which later writes
// would reuse, points into nowhere.
void MakeBrokenFreelist(const fs::path& db) {
    ASSERT_TRUE(Settings::Open(db.parent_path().string()));
    for (int i = 0; i < 100; ++i) Settings::SetString("key" + std::to_string(i), std::string(1000, 'x'));
    // Only key90 to key99 remain. Removing 90 rows of 1000 bytes each empties whole pages, which
    // SQLite puts on its free-page list.
    for (int i = 0; i < 90; ++i) Settings::DeleteKey("key" + std::to_string(i));
    Settings::Close();
    std::string bytes = ReadBytes(db);
    // SQLite's header stores numbers with the high byte first. The uint8_t casts keep bytes of
    // 0x80 and above from being sign-extended where char is signed.
    auto be32 = [&](size_t at) {
        return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
               uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
    };
    // The page size is a two-byte field at offset 16, so the shift drops the two bytes after it:
    // 0x10000202 becomes 0x1000, or 4096. Offset 32 holds the page number of the first free-list
    // trunk page, or 0 if no page is free.
    const size_t pageSize = be32(16) >> 16, trunk = be32(32);
    ASSERT_GT(trunk, 0u) << "fixture needs free pages";
    // Pages are numbered from 1, so with 4096-byte pages trunk page 5 starts at byte 4 * 4096 =
    // 16384. Its first eight bytes are the next trunk's number and the count of entries, and both
    // become 0xffffffff.
    for (size_t i = 0; i < 8; ++i) bytes[(trunk - 1) * pageSize + i] = '\xff';
    WriteBytes(db, bytes);
}

// A key rewritten in place so the rows are no longer in key order. SQLite's quick check passes such
// a file, but key lookups miss: a write would add a second row for a key instead of replacing it,
// and the next start could read either.
void MakeRowsOutOfKeyOrder(const fs::path& db) {
    ASSERT_TRUE(Settings::Open(db.parent_path().string()));
    Settings::SetInt("money.a", 1);
    Settings::SetInt("money.b", 2);
    Settings::Close();
    // Old and new key have the same length, so no record size or offset in the file changes. The
    // stored sequence becomes money.c, money.b.
    ASSERT_GT(RewriteInPlace(db, "money.a", "money.c"), 0u) << "fixture needs the key in the file";
    EXPECT_EQ(QueryFile(db, "PRAGMA quick_check"), "ok") << "fixture must pass the quick check";
    EXPECT_NE(QueryFile(db, "PRAGMA integrity_check"), "ok") << "fixture must be out of order";
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, SettingsCorruptTest,
    ::testing::Values(
        CorruptCase{"RandomBytes", MakeRandomBytes},
        CorruptCase{"TruncatedStore", MakeTruncatedStore},
        CorruptCase{"BrokenFreelist", MakeBrokenFreelist},
        CorruptCase{"RowsOutOfKeyOrder", MakeRowsOutOfKeyOrder},
        CorruptCase{"ForeignSchema",
                    [](const fs::path& db) {
                        // A valid SQLite database without a kv table: being readable is not enough
                        // to be accepted.
                        RunSql(db, "CREATE TABLE scores(name TEXT, points INT); INSERT INTO scores VALUES('a', 1)");
                    }},
        CorruptCase{"KvTableWithOtherColumns",
                    [](const fs::path& db) {
                        // The table name matches here but the columns differ, so a check for the
                        // name alone would let this file through.
                        RunSql(db, "CREATE TABLE kv(key TEXT PRIMARY KEY, value TEXT); INSERT INTO kv VALUES('a','1')");
                    }},
        CorruptCase{"DirectoryInTheWay", [](const fs::path& db) { fs::create_directory(db); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsTest, RepeatedCorruptionKeepsEveryCopy) {
    // Usually within one second, so the -N suffix is what keeps the copies apart.
    for (int round = 0; round < 3; ++round) {
        // The text before the padding is exactly 15 characters, which is the prefix compared
        // below.
        WriteBytes(Db(), "garbage round " + std::to_string(round) + std::string(600, '!'));
        Settings::Close();
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(Settings::Open(dir_.string()));
        ::testing::internal::GetCapturedStderr();
    }
    std::vector<std::string> contents;
    for (const auto& p : Asides()) contents.push_back(ReadBytes(p).substr(0, 15));
    // Sorted so that the result does not depend on the order in which the copies are listed.
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"garbage round 0", "garbage round 1", "garbage round 2"}));
}

// A way of making the disk refuse writes, for root too. `begin` runs with the store open and may
// reopen it.
struct WriteFailureCase {
    const char* name;
    // Called while stderr is being captured, so a message printed by reopening counts towards the
    // one allowed line.
    std::function<void(const fs::path& dir)> begin;
    // Called before the store is closed, and must undo everything `begin` changed in the process
    // or the folder.
    std::function<void(const fs::path& dir)> end;
    const char* errorText;  // what the stderr line must name
    bool savedOnceCleared;  // whether the values reach disk after `end` (else they die with the run)
};

void PrintTo(const WriteFailureCase& c, std::ostream* os) { *os << c.name; }

class SettingsWriteFailureTest : public SettingsTest, public ::testing::WithParamInterface<WriteFailureCase> {};

// The begin and end lambdas capture nothing, so what one must hand to the other is kept in these
// globals.
sqlite3* g_locker = nullptr;
rlimit g_oldLimit{};
void (*g_oldXfsz)(int) = nullptr;

// Five changes are made while writes are refused. They must produce one message between them and
// still be readable from memory; closing and reopening then shows which of them reached the disk.
TEST_P(SettingsWriteFailureTest, KeepsValuesInMemoryAndSaysSoOnce) {
    const WriteFailureCase& c = GetParam();
    ASSERT_TRUE(Settings::Open(dir_.string()));
    // These two values are saved before the trouble starts, so the final check can tell old disk
    // contents from new ones.
    Settings::SetInt("a", 1);
    Settings::SetInt("doomed", 1);

    ::testing::internal::CaptureStderr();
    c.begin(dir_);
    Settings::SetInt("a", 2);
    Settings::SetFloat("f", 0.5f);
    Settings::SetString("s", "kept");
    Settings::DeleteKey("doomed");
    Settings::SetInt("a", 3);
    std::string err = ::testing::internal::GetCapturedStderr();
    c.end(dir_);

    EXPECT_EQ(Lines(err), 1) << err;
    EXPECT_NE(err.find(c.errorText), std::string::npos) << err;
    EXPECT_NE(err.find(Db().string()), std::string::npos) << err;
    EXPECT_EQ(Settings::GetInt("a"), 3);
    EXPECT_EQ(Settings::GetFloat("f"), 0.5f);
    EXPECT_EQ(Settings::GetString("s"), "kept");
    EXPECT_FALSE(Settings::HasKey("doomed"));

    Settings::Close();
    ASSERT_TRUE(Settings::Open(dir_.string()));
    // If the pending changes were saved, "a" is 3 and "doomed" is gone. Otherwise the disk still
    // holds the state from before the failure: "a" is 1, "doomed" exists and "s" was never stored.
    if (c.savedOnceCleared) {
        EXPECT_EQ(Settings::GetInt("a"), 3);
        EXPECT_EQ(Settings::GetString("s"), "kept");
        EXPECT_FALSE(Settings::HasKey("doomed"));
    } else {
        EXPECT_EQ(Settings::GetInt("a"), 1);
        EXPECT_FALSE(Settings::HasKey("s"));
        EXPECT_TRUE(Settings::HasKey("doomed"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Causes, SettingsWriteFailureTest,
    ::testing::Values(
        WriteFailureCase{"InjectedDiskFull", [](const fs::path&) { Settings::InjectWriteFailure(true); },
                         [](const fs::path&) { Settings::InjectWriteFailure(false); }, "disk is full", true},
        WriteFailureCase{"LockedByAnotherConnection",
                         [](const fs::path& dir) {
                             ASSERT_EQ(sqlite3_open((dir / "settings.db").c_str(), &g_locker), SQLITE_OK);
                             // BEGIN IMMEDIATE takes the write lock at once without changing any
                             // data, so other connections cannot write until the rollback.
                             ASSERT_EQ(sqlite3_exec(g_locker, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
                         },
                         [](const fs::path&) {
                             sqlite3_exec(g_locker, "ROLLBACK", nullptr, nullptr, nullptr);
                             sqlite3_close(g_locker);
                             g_locker = nullptr;
                         },
                         "locked", true},
        // A real failed write(2) (EFBIG), even for root: the WAL may not grow past its size.
        WriteFailureCase{"FileSizeLimit",
                         [](const fs::path& dir) {
                             // By default SIGXFSZ kills the process. With it ignored, the write
                             // returns EFBIG, which the store can report.
                             g_oldXfsz = std::signal(SIGXFSZ, SIG_IGN);
                             getrlimit(RLIMIT_FSIZE, &g_oldLimit);
                             rlimit lim = g_oldLimit;
                             // Only the soft limit is lowered, so it can be raised again without
                             // privileges. The log file exists at this point because the store is
                             // open.
                             lim.rlim_cur = fs::file_size(dir / "settings.db-wal");
                             setrlimit(RLIMIT_FSIZE, &lim);
                         },
                         [](const fs::path&) {
                             // The limit is lifted before the old signal handler returns, so no
                             // write can meet the limit while the signal may be fatal.
                             setrlimit(RLIMIT_FSIZE, &g_oldLimit);
                             std::signal(SIGXFSZ, g_oldXfsz);
                         },
                         "File too large", true},
        WriteFailureCase{"ReadOnlyFolder",
                         [](const fs::path& dir) {
                             // Permissions are checked when a file is opened, so a connection that
                             // is already open would go on writing. The store has to be opened
                             // again to notice the change.
                             Settings::Close();
                             fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
                             ASSERT_TRUE(ModesBind::Set(false)) << std::strerror(errno);
                             // Mode bits alone do not stop a privileged process, so this confirms
                             // that the folder really refuses new files before the test relies on
                             // it.
                             ASSERT_FALSE(std::ofstream(dir / "probe")) << "the folder still takes writes";
                             // The values already saved must still be there to play with.
                             EXPECT_FALSE(Settings::Open(dir.string()));
                             EXPECT_EQ(Settings::GetInt("a"), 1);
                         },
                         [](const fs::path& dir) {
                             ModesBind::Set(true);
                             fs::permissions(dir, fs::perms::owner_all);
                         },
                         "cannot write", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsTest, FolderThatCannotExistRunsMemoryOnly) {
    // A regular file stands where a parent folder would be needed, so creating "sub" fails
    // whatever the user's rights.
    WriteBytes(dir_ / "file", "x");
    const std::string dir = (dir_ / "file" / "sub").string();  // works for root too

    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(Settings::Open(dir));
    Settings::SetInt("a", 4);
    Settings::SetString("b", "x");
    Settings::DeleteKey("b");
    std::string err = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(Lines(err), 1) << err;
    EXPECT_NE(err.find(dir), std::string::npos) << err;
    // The requested folder is still reported even though Open returned false.
    EXPECT_EQ(Settings::DataDir(), dir);
    EXPECT_EQ(Settings::GetInt("a"), 4);
    EXPECT_FALSE(Settings::HasKey("b"));
}

// SIGKILL lets no destructor, exit handler or Close run, so only what each Set had already handed
// to the system can survive. This covers the death of the process, not a loss of power.
TEST_F(SettingsTest, WriteSurvivesSigkillRightAfterSetReturns) {
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE("round " + std::to_string(i));
        const std::string key = "k" + std::to_string(i);
        pid_t pid = fork();
        ASSERT_NE(pid, -1);
        if (pid == 0) {
            Settings::Open(dir_.string());
            switch (i % 3) {
                case 0: Settings::SetInt(key, i * 1000 + 7); break;
                case 1: Settings::SetFloat(key, static_cast<float>(i) + 0.1f); break;
                case 2: Settings::SetString(key, "value " + std::to_string(i)); break;
            }
            // Written after the round's key, so finding i here shows that the child got through
            // both writes.
            Settings::SetInt("last", i);
            raise(SIGKILL);
            // Reached only if the signal did not end the child. _exit keeps the forked copy from
            // running on into the parent's test code, and the status check then fails.
            _exit(1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;

        ASSERT_TRUE(Settings::Open(dir_.string()));
        EXPECT_EQ(Settings::GetInt("last", -1), i);
        // Keys from earlier rounds are checked again, since a later kill and reopen must not lose
        // them. For j = 3 the type is int and the value 3007.
        for (int j = 0; j <= i; ++j) {
            const std::string k = "k" + std::to_string(j);
            switch (j % 3) {
                case 0: EXPECT_EQ(Settings::GetInt(k), j * 1000 + 7) << k; break;
                // Exact equality works because the child computed the value with the same
                // expression.
                case 1: EXPECT_EQ(Settings::GetFloat(k), static_cast<float>(j) + 0.1f) << k; break;
                case 2: EXPECT_EQ(Settings::GetString(k), "value " + std::to_string(j)) << k; break;
            }
        }
        Settings::Close();  // no connection may cross the next fork
    }
}

TEST_F(SettingsTest, DefaultDataDirFollowsXdgThenHome) {
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    const char* oldHome = std::getenv("HOME");
    // Copied now because setenv may invalidate the pointers from getenv. After this the old
    // pointers serve only to tell whether the variable was set.
    std::string savedXdg = oldXdg ? oldXdg : "", savedHome = oldHome ? oldHome : "";
    struct Case {
        std::optional<std::string> xdg;  // nullopt: unset
        fs::path expected;
    };
    const fs::path fromHome = dir_ / "home" / ".local" / "share" / "orbello";
    // Only an absolute XDG_DATA_HOME counts; unset, empty and relative values all fall back to the
    // folder under HOME.
    const Case cases[] = {
        {(dir_ / "xdg").string(), dir_ / "xdg" / "orbello"},
        {std::nullopt, fromHome},
        {"", fromHome},
        {"relative/ignored", fromHome},
    };
    // Points into the temporary folder, so the directories created for the fallback stay out of
    // the user's real home.
    setenv("HOME", (dir_ / "home").c_str(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xdg.value_or("(unset)"));
        if (c.xdg)
            setenv("XDG_DATA_HOME", c.xdg->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        EXPECT_EQ(fs::path(Settings::DefaultDataDir("orbello")), c.expected);
        // Neither "home" nor "xdg" exists beforehand, so DefaultDataDir must create the whole
        // chain of parents.
        EXPECT_TRUE(fs::is_directory(c.expected));
    }
    // The rejected relative path must not have been created in the working directory either.
    EXPECT_FALSE(fs::exists("relative"));
    // A variable that was unset is unset again rather than left as an empty string, which other
    // code could treat differently.
    oldXdg ? setenv("XDG_DATA_HOME", savedXdg.c_str(), 1) : unsetenv("XDG_DATA_HOME");
    oldHome ? setenv("HOME", savedHome.c_str(), 1) : unsetenv("HOME");
}

}  // namespace
