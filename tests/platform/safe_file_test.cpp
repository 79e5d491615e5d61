// The one file writer and reader: what stands under a target's name is never written through or
// opened, and a write stopped or failed at any of its steps leaves the old bytes or the new ones,
// whole, never a mix and never an empty file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/SafeFile.h"
#include "support/Files.h"

namespace orb::test {
namespace {

namespace fs = std::filesystem;
using SafeFile::Step;

class SafeFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("orb_safe_" + std::to_string(::getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "outside");
    }
    void TearDown() override {
        SafeFile::SetFaultHook(nullptr);
        fs::remove_all(root_);
    }
    // Names in the folder other than `keep`, such as leftover temporary or moved-aside files.
    std::vector<std::string> Others(const std::string& keep) const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(root_))
            if (e.path().filename() != keep && e.path().filename() != "outside") out.push_back(e.path().filename().string());
        return out;
    }
    fs::path root_;
};

TEST_F(SafeFileTest, WhateverStandsUnderTheNameIsReplacedNeverWrittenThroughOrOpened) {
    struct Case {
        const char* name;
        void (*plant)(const fs::path& at, const fs::path& outside);
        bool movedAside;  // a special file is kept under another name, not deleted
    };
    const Case cases[] = {
        {"Nothing", [](const fs::path&, const fs::path&) {}, false},
        {"OldFile", [](const fs::path& at, const fs::path&) { WriteBytes(at, "old bytes, longer than the new"); }, false},
        {"LinkToAFileOutside", [](const fs::path& at, const fs::path& out) { fs::create_symlink(out / "victim", at); }, false},
        {"DanglingLink", [](const fs::path& at, const fs::path& out) { fs::create_symlink(out / "nothing", at); }, false},
        {"Folder", [](const fs::path& at, const fs::path&) { fs::create_directories(at / "inner"); }, true},
        // Opening a FIFO for writing blocks until a reader comes: the test would hang.
        {"Fifo", [](const fs::path& at, const fs::path&) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path target = root_ / "file";
        WriteBytes(root_ / "outside" / "victim", "keep");
        c.plant(target, root_ / "outside");

        std::string err;
        ASSERT_TRUE(SafeFile::Write(target.string(), "new\n", &err)) << err;

        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
        EXPECT_EQ(ReadBytes(target), "new\n");
        EXPECT_EQ(ReadBytes(root_ / "outside" / "victim"), "keep");
        EXPECT_FALSE(fs::exists(root_ / "outside" / "nothing"));
        EXPECT_EQ(fs::status(target).permissions() & fs::perms::owner_read, fs::perms::owner_read);
        std::vector<std::string> others = Others("file");
        if (c.movedAside) {
            ASSERT_EQ(others.size(), 1u);
            EXPECT_EQ(others[0].rfind("file.aside-", 0), 0u) << others[0];
        } else {
            EXPECT_TRUE(others.empty()) << others[0];
        }
        fs::remove_all(target);
        for (const std::string& o : others) fs::remove_all(root_ / o);
    }
}

// Each step of a write in turn fails as the system would (a full disk, an I/O error) or is where
// the process dies. A failure leaves the old bytes and no temporary file and says which step; a
// death leaves the old bytes until the rename and the new ones from then on, each whole.
TEST_F(SafeFileTest, AFaultAtAnyStepLeavesTheOldBytesOrTheNewWhole) {
    const std::string old(100000, 'o'), fresh(150000, 'n');  // more than one chunk: a torn write is possible
    const fs::path target = root_ / "file";
    struct Fault {
        Step step;
        size_t after;  // bytes of the payload written before the fault (Write steps only)
        int error;
        const char* says;
    };
    const Fault faults[] = {
        {Step::Create, 0, ENOSPC, "cannot create"},    {Step::Write, 0, ENOSPC, "cannot write"},
        {Step::Write, 65536, EIO, "cannot write"},     {Step::Sync, 0, EIO, "cannot sync"},
        {Step::Close, 0, EDQUOT, "cannot close"},      {Step::Rename, 0, EACCES, "cannot rename"},
        {Step::SyncFolder, 0, EIO, "cannot sync the folder"},
    };
    for (const Fault& f : faults) {
        for (int error : {f.error, SafeFile::kCrash}) {
            SCOPED_TRACE(::testing::Message() << "step " << static_cast<int>(f.step) << " after " << f.after
                                              << (error == SafeFile::kCrash ? " crash" : " error"));
            WriteBytes(target, old);
            bool fired = false;
            SafeFile::SetFaultHook([&](Step s, size_t done) {
                if (fired || s != f.step || done < f.after) return 0;
                fired = true;
                return error;
            });
            std::string err;
            const bool ok = SafeFile::Write(target.string(), fresh, &err);
            SafeFile::SetFaultHook(nullptr);
            EXPECT_TRUE(fired);
            EXPECT_FALSE(ok);
            const bool renamed = f.step == Step::SyncFolder;
            EXPECT_EQ(ReadBytes(target), renamed ? fresh : old);
            if (error != SafeFile::kCrash) {
                EXPECT_NE(err.find(f.says), std::string::npos) << err;
                EXPECT_TRUE(Others("file").empty()) << "left behind: " << Others("file")[0];
            }
            // A temporary file a death left behind never stands in the way of the next write.
            ASSERT_TRUE(SafeFile::Write(target.string(), fresh, &err)) << err;
            EXPECT_EQ(ReadBytes(target), fresh);
            for (const std::string& o : Others("file")) fs::remove(root_ / o);
        }
    }
}

TEST_F(SafeFileTest, ReadsOnlyARegularFileWithinItsCapAndNeverBlocks) {
    WriteBytes(root_ / "small", "12345");
    WriteBytes(root_ / "outside" / "real", "linked");
    fs::create_symlink(root_ / "outside" / "real", root_ / "link");
    fs::create_directories(root_ / "folder");
    ASSERT_EQ(::mkfifo((root_ / "fifo").c_str(), 0644), 0);  // a blocking open would hang here
    struct Case {
        std::string path;
        size_t cap;
        bool follow;
        const char* want;  // the bytes, or a part of the error
        bool ok;
        bool head = false;  // ReadHead: the first `cap` bytes, however long the file
    };
    const Case cases[] = {
        {(root_ / "small").string(), 5, false, "12345", true},
        {(root_ / "small").string(), 4, false, "larger than 4 bytes", false},
        {(root_ / "link").string(), 64, false, "is a link", false},
        {(root_ / "link").string(), 64, true, "linked", true},
        {(root_ / "folder").string(), 64, true, "is a folder", false},
        {(root_ / "fifo").string(), 64, true, "is not a regular file", false},
        {"/dev/zero", 64, true, "is not a regular file", false},
        {(root_ / "missing").string(), 64, true, "No such file", false},
        {(root_ / "small").string(), 4, false, "1234", true, true},
        {(root_ / "small").string(), 64, false, "12345", true, true},
        {(root_ / "link").string(), 4, false, "is a link", false, true},
        {(root_ / "fifo").string(), 4, true, "is not a regular file", false, true},
        {"/dev/zero", 4, true, "is not a regular file", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + (c.head ? " (head)" : ""));
        std::vector<uint8_t> out;
        std::string err;
        EXPECT_EQ(c.head ? SafeFile::ReadHead(c.path, out, c.cap, &err, c.follow) : SafeFile::Read(c.path, out, c.cap, &err, c.follow),
                  c.ok);
        if (c.ok) {
            EXPECT_EQ(std::string(out.begin(), out.end()), c.want);
        } else {
            EXPECT_NE(err.find(c.want), std::string::npos) << err;
            EXPECT_TRUE(out.empty());
        }
    }
}

TEST_F(SafeFileTest, AFolderNameTakenByALinkOrAFileIsMadeARealFolder) {
    fs::create_directories(root_ / "outside" / "system");
    fs::create_symlink(root_ / "outside" / "system", root_ / "linked");
    WriteBytes(root_ / "plain", "x");
    for (const char* name : {"linked", "plain", "absent"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(SafeFile::EnsureFolder((root_ / name).string()));
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(root_ / name)));
        ASSERT_TRUE(SafeFile::Write((root_ / name / "pic.png").string(), "png"));
    }
    EXPECT_TRUE(fs::is_empty(root_ / "outside" / "system"));
    // Kept aside, not deleted.
    int linksAside = 0, filesAside = 0;
    for (const std::string& o : Others("")) {
        if (o.rfind("linked.aside-", 0) == 0 && fs::is_symlink(root_ / o)) ++linksAside;
        if (o.rfind("plain.aside-", 0) == 0 && ReadBytes(root_ / o) == "x") ++filesAside;
    }
    EXPECT_EQ(linksAside, 1);
    EXPECT_EQ(filesAside, 1);
}

}  // namespace
}  // namespace orb::test
