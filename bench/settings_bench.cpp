// Cost of stored settings: a durable write is an fsync, so it runs on a real disk folder
// ($ORB_BENCH_DIR, else $TMPDIR or /tmp; /tmp on tmpfs makes fsync free and the figure meaningless).
#include "platform/Settings.h"
#include "platform/services/GameServices.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;
using orb::Settings;

namespace {

struct TempStore {
    fs::path dir;
    TempStore() {
        const char* base = std::getenv("ORB_BENCH_DIR");
        if (!base) base = std::getenv("TMPDIR");
        std::string tmpl = (fs::path(base ? base : "/tmp") / "orb_settings_bench_XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        dir = tmpl;
    }
    ~TempStore() {
        Settings::Close();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// A store the size of a real player's: a few dozen keys.
void Populate() {
    for (int i = 0; i < 50; ++i) Settings::SetInt("key" + std::to_string(i), i);
}

void BM_SetIntDurable(benchmark::State& state) {
    TempStore t;
    Settings::Open(t.dir.string());
    Populate();
    int v = 0;
    // The value changes every time: an unchanged value is skipped without touching the disk.
    for (auto _ : state) Settings::SetInt("music_volume", ++v);
}
BENCHMARK(BM_SetIntDurable);

void BM_SetFloatDurable(benchmark::State& state) {
    TempStore t;
    Settings::Open(t.dir.string());
    Populate();
    float v = 0;
    for (auto _ : state) Settings::SetFloat("sensitivity", v += 0.25f);
}
BENCHMARK(BM_SetFloatDurable);

void BM_GetIntCached(benchmark::State& state) {
    TempStore t;
    Settings::Open(t.dir.string());
    Populate();
    const std::string key = "key25";
    for (auto _ : state) benchmark::DoNotOptimize(Settings::GetInt(key));
}
BENCHMARK(BM_GetIntCached);

void BM_OpenExisting(benchmark::State& state) {
    TempStore t;
    Settings::Open(t.dir.string());
    Populate();
    Settings::Close();
    for (auto _ : state) {
        benchmark::DoNotOptimize(Settings::Open(t.dir.string()));
        state.PauseTiming();
        Settings::Close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenExisting);

// The leaderboard file is opened, checked and read on the first call that needs it, inside a frame.
void BM_LeaderboardFirstLoad(benchmark::State& state) {
    TempStore t;
    Settings::Open(t.dir.string());
    for (int i = 0; i < 20; ++i) orb::GameServices::ReportScore(100 + i, "board" + std::to_string(i));
    orb::GameServices::Reset();  // writes them
    for (auto _ : state) {
        benchmark::DoNotOptimize(orb::GameServices::BestScore("board7"));
        state.PauseTiming();
        orb::GameServices::Reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LeaderboardFirstLoad);

}  // namespace

BENCHMARK_MAIN();
