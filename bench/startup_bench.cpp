// Start-up: from the moment a process is started to the end of the first frame in which the main
// menu takes a tap (its solo button is laid out, visible, interactable and on top), for a returning
// player (stored settings from an earlier run, the advertising question answered).
//
//   startup_bench [--runs N] [--windowed] [--later-frames N] [--smoke]
//
// --later-frames N keeps each start running for N more menu frames and reports the longest gap
// between two of their starts (work deferred from the first frame must not stall a tap there; a
// paced loop puts a floor of one display interval under it).
//
// The bench starts itself again as the game: that child runs the shipped binary's own entry points
// with one engine system added that watches the menu, and when the frame is done (for a window: drawn
// and swapped) writes the time and ends. Headless is `orbello --headless --script` with a script that
// only lets time run (without a script the binary plays its demo, a first-time player on a store in
// memory); windowed is the plain `orbello` window loop, under Xvfb say. The parent takes the clock
// just before it starts the child; both read CLOCK_MONOTONIC.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "GameHarness.h"
#include "app/App.h"

extern char** environ;

namespace {

using namespace orb;
namespace fs = std::filesystem;

int64_t NowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// In the child: notices the first menu frame that takes a tap, and reports when the next frame
// begins (the window's picture of that frame is swapped by then).
class MenuWatch : public EngineSystem {
public:
    int64_t mainNs = 0, firstFrameNs = 0;
    void EndFrame() override {
        std::string err;
        if (!ready_ && UI::ButtonPoint("MagnetGameController", "OnSoloClickedClicked", err)) ready_ = true;
    }
    void BeginFrame() override {
        // The engine counts this frame already: frameCount - 1 frames are done.
        const int64_t now = NowNs();
        if (Time::frameCount == 2) firstFrameNs = now;
        if (!ready_) return;
        if (!interactiveNs) {
            interactiveNs = now;
            interactiveFrame = Time::frameCount - 1;
        } else {
            worstLaterNs = std::max(worstLaterNs, now - lastNs);
        }
        lastNs = now;
        // Then the menu's next frames, for the longest of them (a tap waits for it).
        if (Time::frameCount - 1 - interactiveFrame < laterFrames) return;
        std::printf("interactive %lld main %lld first %lld frames %lld worst-later %lld\n", static_cast<long long>(interactiveNs),
                    static_cast<long long>(mainNs), static_cast<long long>(firstFrameNs),
                    static_cast<long long>(interactiveFrame), static_cast<long long>(worstLaterNs));
        std::fflush(stdout);
        _exit(0);
    }
    long long laterFrames = 0;

private:
    bool ready_ = false;
    int64_t interactiveNs = 0, lastNs = 0, worstLaterNs = 0;
    long long interactiveFrame = 0;
};

int Child(const std::string& mode, const std::string& dataDir, const std::string& script, long long laterFrames) {
    static MenuWatch watch;
    watch.laterFrames = laterFrames;
    watch.mainNs = NowNs();
    game::Identify();
    if (mode == "prepare") {
        // The earlier run: a store with the advertising question answered.
        Settings::Open(dataDir);
        Ads::RecordConsent(true);
        Settings::Close();
        return 0;
    }
    // First in the frame, before the game's own input: the frame has begun when it looks.
    Engine::Get().AddSystem(&watch, Phase::Input);
    app::AppOptions o;
    o.dataDir = dataDir;
    o.headless = mode == "headless";
    if (o.headless) o.script = script;
    const int rc = o.headless ? app::RunHeadless(o) : app::RunWindowed(o);
    std::fprintf(stderr, "startup_bench: the game ended (%d) before its menu took a tap\n", rc);
    return 1;
}

struct Sample {
    bool ok = false;
    double totalMs = 0, beforeMainMs = 0, firstFrameMs = 0, worstLaterMs = 0;
    long frames = 0;
};

Sample Spawn(const char* self, const std::string& mode, const std::string& dataDir, const std::string& script, int later,
             bool quiet) {
    Sample s;
    int fds[2];
    if (pipe(fds) != 0) return s;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    if (quiet) posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args{self, "--child", mode, dataDir, script, std::to_string(later)};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int64_t t0 = NowNs();
    const int err = posix_spawn(&pid, self, &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    if (err != 0) {
        close(fds[0]);
        return s;
    }
    std::string out;
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    long long interactive = 0, mainNs = 0, first = 0, frames = 0, worstLater = 0;
    // The game may print lines of its own first.
    const size_t at = out.find("interactive ");
    if (at == std::string::npos || std::sscanf(out.c_str() + at, "interactive %lld main %lld first %lld frames %lld worst-later %lld",
                                               &interactive, &mainNs, &first, &frames, &worstLater) != 5)
        return s;
    s.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    s.totalMs = (interactive - t0) / 1e6;
    s.beforeMainMs = (mainNs - t0) / 1e6;
    s.firstFrameMs = first ? (first - t0) / 1e6 : s.totalMs;
    s.frames = static_cast<long>(frames);
    s.worstLaterMs = worstLater / 1e6;
    return s;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && !std::strcmp(argv[1], "--child")) return Child(argv[2], argv[3], argv[4], std::atoll(argv[5]));
    int runs = 21, later = 0;
    bool windowed = false, quiet = true;
    for (int k = 1; k < argc; ++k) {
        if (!std::strcmp(argv[k], "--smoke")) runs = 1;
        else if (!std::strcmp(argv[k], "--windowed")) windowed = true;
        else if (!std::strcmp(argv[k], "--verbose")) quiet = false;
        else if (!std::strcmp(argv[k], "--runs") && k + 1 < argc) runs = std::max(1, std::atoi(argv[++k]));
        else if (!std::strcmp(argv[k], "--later-frames") && k + 1 < argc) later = std::max(0, std::atoi(argv[++k]));
        else {
            std::fprintf(stderr, "usage: startup_bench [--runs N] [--windowed] [--later-frames N] [--verbose] [--smoke]\n");
            return 2;
        }
    }
    const std::string self = fs::canonical("/proc/self/exe").string();
    bench::TempDir dir("orb_startup_bench");
    const std::string prepared = (dir.path / "prepared").string();
    fs::create_directories(prepared);
    if (Child("prepare", prepared, "", 0) != 0) return 1;
    const std::string script = (dir.path / "wait.orb").string();
    std::ofstream(script) << "# Lets time run; the watch ends the run at the first menu frame that takes a tap.\nwait 60\n";

    const std::string mode = windowed ? "windowed" : "headless";
    std::vector<double> total, beforeMain, firstFrame, worstLater;
    long frames = 0;
    for (int r = 0; r < runs; ++r) {
        // Every start sees the same store: a copy of the prepared one.
        const fs::path data = dir.path / ("run" + std::to_string(r));
        fs::copy(prepared, data, fs::copy_options::recursive);
        const Sample s = Spawn(self.c_str(), mode, data.string(), script, later, quiet);
        fs::remove_all(data);
        if (!s.ok) {
            std::fprintf(stderr, "startup_bench: run %d did not reach an interactive menu (try --verbose)\n", r);
            return 1;
        }
        total.push_back(s.totalMs);
        beforeMain.push_back(s.beforeMainMs);
        firstFrame.push_back(s.firstFrameMs);
        worstLater.push_back(s.worstLaterMs);
        frames = s.frames;
    }
    std::vector<double> sorted = total;
    std::sort(sorted.begin(), sorted.end());
    std::printf("%s start-up over %d runs: median %.1f ms (min %.1f, max %.1f) to the first menu frame that takes a "
                "tap (frame %ld); medians: %.1f ms before main(), %.1f ms to the end of the first frame\n",
                mode.c_str(), runs, Median(total), sorted.front(), sorted.back(), frames, Median(beforeMain),
                Median(firstFrame));
    if (later > 0) {
        std::sort(worstLater.begin(), worstLater.end());
        std::printf("the %d menu frames after it: the longest %.1f ms (median over the runs; min %.1f, max %.1f)\n", later,
                    Median(worstLater), worstLater.front(), worstLater.back());
    }
    return 0;
}
