// Power loss and I/O faults at every sync point, write and allocation of a run's writes to each
// store, and at every step of the consent file's write. After each, the next start must open the
// store as sound (nothing moved aside) and find every write the game had been told was saved; a
// write in flight may land or not, but whole.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "platform/SafeFile.h"
#include "platform/Settings.h"
#include "platform/services/Ads.h"
#include "platform/services/GameServices.h"
#include "support/EngineFixture.h"
#include "support/FaultVfs.h"
#include "support/Files.h"

namespace orb::test {
namespace {

namespace fs = std::filesystem;
using faults::Fault;

// What one store's run did: each key's values in order, and for each key how many of them the game
// had been told were saved. The disk must hold the last saved one or a later one.
struct Ledger {
    std::map<std::string, std::vector<int>> written;
    std::map<std::string, size_t> saved;
    void Wrote(const std::string& key, int v, bool allSaved) {
        written[key].push_back(v);
        if (allSaved)
            for (const auto& [k, vs] : written) saved[k] = vs.size();
    }
};

// One store's run, start to exit, and how to read a key back at the next start (-1: absent).
struct Scenario {
    const char* name;
    std::function<void()> baseline;       // runs unfaulted; every value it sets is on disk
    std::function<void(Ledger&, const std::string& dir)> run;  // the faulted run, the folder open
    std::function<int(const std::string&)> read;
    std::map<std::string, int> before;    // what the baseline left
};

// Memory-backed where there is one: the VFS models what the disk holds, so the real fsyncs of the
// safe writer (the stores' backups) only cost time; 2,500 runs each fsync several times.
fs::path Scratch() {
    std::error_code ec;
    return fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
}

void Exit() {
    GameServices::Reset();
    Settings::Close();
}

const Scenario kScenarios[] = {
    {"Settings",
     [] {
         Settings::SetInt("Money", 1);
         Settings::SetInt("Level", 2);
     },
     [](Ledger& l, const std::string& dir) {
         // The run's own open counts: its checks, its backup, then the writes.
         Settings::Close();
         Settings::Open(dir);
         for (auto [key, v] : {std::pair{"Money", 10}, {"Stars", 30}, {"Level", 20}, {"Money", 11}}) {
             Settings::SetInt(key, v);
             l.Wrote(key, v, !Settings::Unsaved());
         }
     },
     [](const std::string& key) { return Settings::GetInt(key, -1); },
     {{"Money", 1}, {"Level", 2}}},
    {"Leaderboard",
     [] {
         GameServices::ReportScore(100, "solo");
         GameServices::Flush();
     },
     [](Ledger& l, const std::string&) {
         GameServices::BestScore("solo");  // the leaderboard's own open, checks and backup
         for (auto [board, v] : {std::pair{"solo", 200}, {"duel", 50}, {"solo", 300}}) {
             GameServices::ReportScore(v, board);
             GameServices::Flush();
             l.Wrote(board, v, !GameServices::Unsaved());
         }
     },
     [](const std::string& board) { return static_cast<int>(GameServices::BestScore(board).value_or(-1)); },
     {{"solo", 100}}},
};

class PowerLossTest : public EngineFixture, public ::testing::WithParamInterface<Scenario> {
protected:
    static void SetUpTestSuite() { faults::Install(); }
    void SetUp() override {
        EngineFixture::SetUp();
        root_ = Scratch() / ("orb_power_" + std::to_string(::getpid()) + "_" + GetParam().name);
    }
    void TearDown() override {
        Exit();
        faults::PowerOff();
        EngineFixture::TearDown();
        fs::remove_all(root_);
    }
    // A fresh folder holding the baseline.
    void Baseline() {
        Exit();
        fs::remove_all(root_);
        ::testing::internal::CaptureStderr();
        ASSERT_TRUE(Settings::Open(root_.string()));
        GetParam().baseline();
        Exit();
        ASSERT_TRUE(Settings::Open(root_.string()));
        ::testing::internal::GetCapturedStderr();
    }
    // The faulted run, then the power goes.
    Ledger Run(Fault fault, int at) {
        Ledger l;
        faults::Arm(fault, at);
        ::testing::internal::CaptureStderr();
        GetParam().run(l, root_.string());
        Exit();
        ::testing::internal::GetCapturedStderr();
        return l;
    }
    fs::path root_;
};

TEST_P(PowerLossTest, EveryFaultAtEverySyncWriteAndAllocationLosesNoSavedWrite) {
    const Scenario& sc = GetParam();
    Baseline();
    Run(Fault::None, -1);
    const faults::State counted = faults::S();
    faults::PowerOff();
    ASSERT_GT(counted.syncs, 0);
    ASSERT_GT(counted.writes, 0);

    struct Kind {
        Fault fault;
        int points;
    };
    const Kind kinds[] = {{Fault::PowerLoss, counted.syncs}, {Fault::Torn, counted.syncs}, {Fault::FailSync, counted.syncs},
                          {Fault::FailWrite, counted.writes}, {Fault::FailAlloc, counted.allocs}};
    int runs = 0, savedChecked = 0;
    for (const Kind& k : kinds) {
        for (int at = 0; at < k.points; ++at) {
            SCOPED_TRACE(::testing::Message() << "fault " << static_cast<int>(k.fault) << " at " << at << " of " << k.points);
            Baseline();
            Ledger l = Run(k.fault, at);
            EXPECT_TRUE(faults::S().fired);
            faults::PowerOff();
            ++runs;

            ::testing::internal::CaptureStderr();
            const bool persistent = Settings::Open(root_.string());
            std::map<std::string, int> got;
            for (const auto& [key, vs] : l.written) got[key] = sc.read(key);
            for (const auto& [key, v] : sc.before) got[key] = sc.read(key);
            const std::string err = ::testing::internal::GetCapturedStderr();
            EXPECT_TRUE(persistent) << err;
            EXPECT_EQ(err.find("unreadable"), std::string::npos) << "a sound store was taken for damaged: " << err;

            for (const auto& [key, value] : got) {
                SCOPED_TRACE(key);
                std::set<int> allowed;
                auto saved = l.saved.find(key);
                const std::vector<int>& vs = l.written[key];
                if (saved != l.saved.end()) {
                    ++savedChecked;
                    allowed.insert(vs.begin() + static_cast<long>(saved->second - 1), vs.end());
                } else {
                    allowed.insert(sc.before.count(key) ? sc.before.at(key) : -1);
                    allowed.insert(vs.begin(), vs.end());
                }
                EXPECT_TRUE(allowed.count(value)) << "holds " << value << (saved != l.saved.end() ? ", older than the last saved "
                                                                                               : ", never written ")
                                                  << (vs.empty() ? -1 : vs.back());
            }
            Exit();
        }
    }
    std::printf("%s: %d syncs, %d writes, %d allocations; %d faulted runs, %d saved values checked\n", sc.name, counted.syncs,
                counted.writes, counted.allocs, runs, savedChecked);
}

INSTANTIATE_TEST_SUITE_P(Stores, PowerLossTest, ::testing::ValuesIn(kScenarios),
                         [](const auto& info) { return std::string(info.param.name); });

// The consent file, through the safe writer's own hook: a failure or a death at any step leaves
// the decision as it was or as asked, never gone (the question would come back) nor garbled.
class ConsentFaultTest : public EngineFixture {
protected:
    void TearDown() override {
        SafeFile::SetFaultHook(nullptr);
        Exit();
        EngineFixture::TearDown();
        fs::remove_all(root_);
    }
    fs::path root_ = Scratch() / ("orb_consent_" + std::to_string(::getpid()));
};

TEST_F(ConsentFaultTest, AFaultAtAnyStepOfTheConsentWriteKeepsTheOldOrTheNewDecision) {
    using SafeFile::Step;
    std::vector<Step> steps;
    auto record = [&](bool granted, const SafeFile::FaultHook& hook) {
        SafeFile::SetFaultHook(hook);
        ResetRuntime();
        ASSERT_TRUE(Settings::Open(root_.string()));
        Ads::RecordConsent(granted);
        SafeFile::SetFaultHook(nullptr);
        Settings::Close();
    };
    fs::remove_all(root_);
    ::testing::internal::CaptureStderr();
    record(true, [&](Step s, size_t) {
        steps.push_back(s);
        return 0;
    });
    ASSERT_EQ(steps.size(), 6u) << "create, one write, sync, close, rename, folder sync";
    for (size_t at = 0; at < steps.size(); ++at) {
        for (int error : {EIO, SafeFile::kCrash}) {
            SCOPED_TRACE(::testing::Message() << "step " << at << (error == SafeFile::kCrash ? " crash" : " error"));
            record(true, nullptr);
            size_t n = 0;
            record(false, [&](Step, size_t) { return n++ == at ? error : 0; });
            ResetRuntime();
            ASSERT_TRUE(Settings::Open(root_.string()));
            EXPECT_TRUE(Ads::ConsentRecorded()) << "the decision was lost";
            Settings::Close();
            record(false, nullptr);  // and a leftover never stands in the way
            ResetRuntime();
            ASSERT_TRUE(Settings::Open(root_.string()));
            EXPECT_TRUE(Ads::ConsentRecorded());
            EXPECT_FALSE(Ads::consentGranted());
            Settings::Close();
        }
    }
    ::testing::internal::GetCapturedStderr();
}

}  // namespace
}  // namespace orb::test
