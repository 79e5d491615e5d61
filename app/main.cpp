// The shipped binary: parses the command line and hands over to a windowed or headless run.
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/App.h"
#include "platform/services/WebOpener.h"
#include "game/Product.h"
#include "platform/Assets.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/PlatformTypes.h"
#include "platform/SceneLoader.h"
#include "platform/web/Page.h"
#include "selfplay/SelfPlay.h"

namespace {

using orb::app::AppOptions;

// Goes to stdout for --help and to stderr after a problem. The defaults quoted here repeat the
// initialisers in AppOptions, so a changed default has to be changed in both places.
const char* kUsage =
    "usage: orbello [options]\n"
    "       orbello --validate [FILES...]\n"
    "       orbello selfplay --matches N --seed S [...]   (orbello selfplay --help)\n"
    "\n"
    "  --headless          run without a window (a short demo unless --script is given)\n"
    "  --script FILE       run a script headless; exit 0 when every expectation holds,\n"
    "                      1 on the first failed one, 2 on a script or scene error\n"
    "  --seed N            seed of the game's random numbers (default 1)\n"
    "  --data-dir DIR      where stored settings live (default $ORBELLO_DATA_DIR, else\n"
    "                      $XDG_DATA_HOME/orbello)\n"
    "  --scene FILE        scene file to run instead of the game's\n"
    "  --fps N             headless frame rate (default 60)\n"
    "  --screen WxH        headless virtual screen in pixels (default 1080x2340)\n"
    "  --render            draw offscreen when headless, so screenshot works\n"
    "  --record FILE       write the session as a script that replays it (fixed 1/fps frames)\n"
    "  --replay FILE       play a recorded session (or any script) in the window\n"
    "  --ads-fail          make every advert request fail\n"
    "  --verbose           say which GL driver runs, where shares go, which advert served\n"
    "  --allow-local-links  web links may name this machine or a private network (testing)\n"
    "  --validate [FILES]  check scene files (default: every shipped scene); exit 1 on any error\n"
    "  --help              show this text\n"
    "  --version           show the version\n"
    "\n"
    "The game's files are read from $ORB_ASSETS when it is set, else from share/orbello under\n"
    "the installation prefix (beside bin/orbello), else from assets/ beside the binary.\n";

// Returns the exit code 2 so that a caller can report a problem and leave in one statement;
// ParseArgs hands that code on to main.
int Usage(const std::string& problem) {
    std::fprintf(stderr, "orbello: %s\n%s", problem.c_str(), kUsage);
    return 2;
}

// Accepts a base 10 number from lo to hi, both included, and leaves `out` alone on failure. The
// whole string has to be used up: for "60x" strtol stops at the x, *end is not the terminator, and
// the value is refused.
bool ParseInt(const std::string& s, long lo, long hi, long& out) {
    if (s.empty()) return false;
    // strtol sets errno on overflow but never clears it, so a value left by an earlier call would
    // otherwise refuse a good number.
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    if (errno || *end || v < lo || v > hi) return false;
    out = v;
    return true;
}

bool ParseSeed(const std::string& s, uint64_t& out) {
    // strtoull takes a minus sign and wraps, so "-1" would become 18446744073709551615. Letting
    // through digits alone stops that, and also leading spaces and a plus sign.
    if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(s.c_str(), &end, 10);
    if (errno || *end) return false;
    out = v;
    return true;
}

// Returns 0 to run, or the exit code (with the message printed) for a bad or informational command line.
int ParseArgs(int argc, char** argv, AppOptions& o, bool& help, bool& version) {
    std::vector<std::string> args(argv + 1, argv + argc);
    for (size_t k = 0; k < args.size(); ++k) {
        std::string a = args[k], value;
        bool inlineValue = false;
        // Splits at the first equals sign, so --data-dir=/a=b gives the option --data-dir and the
        // value /a=b. Arguments without the two dashes are left whole.
        if (a.rfind("--", 0) == 0 && a.find('=') != std::string::npos) {
            value = a.substr(a.find('=') + 1);
            a = a.substr(0, a.find('='));
            inlineValue = true;
        }
        // Fetches the option's value: the inline part if there was one, else the next argument,
        // stepping k past it so the loop does not read it as an option. An inline value may be
        // empty, as in --scene=, which is why the callers also test for an empty string.
        auto take = [&](std::string& out) {
            if (inlineValue) { out = value; return true; }
            if (k + 1 >= args.size()) return false;
            out = args[++k];
            return true;
        };
        // A switch takes no value, so --headless=1 fails this test in its branch and ends up as an
        // unknown option.
        auto flag = [&]() { return !inlineValue; };
        std::string v;
        // Stops parsing at once, so a mistake later on the line goes unreported, while one earlier
        // on it has already returned its error.
        if (a == "--help" || a == "-h") { help = true; return 0; }
        else if (a == "--version" && flag()) { version = true; return 0; }
        else if (a == "--headless" && flag()) o.headless = true;
        else if (a == "--render" && flag()) o.render = true;
        else if (a == "--ads-fail" && flag()) o.adsFail = true;
        else if (a == "--verbose" && flag()) orb::Log::SetVerbose(true);
        else if (a == "--allow-local-links" && flag()) orb::WebOpener::allowPrivateHosts = true;
        else if (a == "--script") { if (!take(o.script) || o.script.empty()) return Usage("--script needs a file"); o.headless = true; }
        else if (a == "--scene") { if (!take(o.scene) || o.scene.empty()) return Usage("--scene needs a file"); }
        else if (a == "--data-dir") { if (!take(o.dataDir) || o.dataDir.empty()) return Usage("--data-dir needs a folder"); }
        else if (a == "--record") { if (!take(o.record) || o.record.empty()) return Usage("--record needs a file"); }
        else if (a == "--replay") { if (!take(o.replay) || o.replay.empty()) return Usage("--replay needs a file"); }
        else if (a == "--seed") { if (!take(v) || !ParseSeed(v, o.seed)) return Usage("--seed needs a whole number from 0"); }
        else if (a == "--fps") {
            long n = 0;
            if (!take(v) || !ParseInt(v, 1, 1000, n)) return Usage("--fps needs a whole number from 1 to 1000");
            o.fps = static_cast<int>(n);
        } else if (a == "--screen") {
            long w = 0, h = 0;
            // Stays npos when the value is missing as well as when it holds no x, so one test
            // covers both. "1080x2340" splits at 4 into "1080" and "2340"; "1080x" leaves an empty
            // height, which ParseInt refuses.
            size_t x = std::string::npos;
            if (take(v)) x = v.find('x');
            if (x == std::string::npos || !ParseInt(v.substr(0, x), 1, 16384, w) || !ParseInt(v.substr(x + 1), 1, 16384, h))
                return Usage("--screen needs WxH, e.g. 1080x2340");
            o.screenW = static_cast<int>(w);
            o.screenH = static_cast<int>(h);
        } else if (a == "--validate" && flag()) {
            // Kept apart from the file list because an empty list has its own meaning here: check
            // the shipped scenes.
            o.validateMode = true;
            while (k + 1 < args.size() && args[k + 1].rfind("--", 0) != 0) o.validate.push_back(args[++k]);
        } else {
            return Usage("unknown option \"" + args[k] + "\"");
        }
    }
    return 0;
}

// Checks scene files without booting the game, so the component types have to be registered here
// before the first file is parsed. Files named on the command line are checked as given; the
// search and the removal of included files apply to the default list alone.
int Validate(const AppOptions& o) {
    orb::RegisterPlatformTypes();
    orb::game::GameBoot().registerTypes();
    std::vector<std::string> files = o.validate;
    if (files.empty()) {
        std::error_code ec;
        std::filesystem::path dir = orb::AssetPath("scenes");
        for (const auto& e : std::filesystem::directory_iterator(dir, ec))
            if (e.path().extension() == ".json") files.push_back(e.path().string());
        // Directory order is unspecified; sorting keeps the report the same from run to run.
        std::sort(files.begin(), files.end());
        // A screen file that a scene includes is checked as part of that scene: on its own, its
        // references to the including file's objects cannot resolve.
        std::vector<std::string> included;
        // Gathers the includes of all the files before anything is erased, so the result does not
        // depend on which file comes first. Parse errors are dropped at this point because the
        // files that stay in the list are validated below.
        for (const auto& f : files) {
            std::vector<std::string> ignored;
            if (auto sf = orb::SceneLoader::Parse(f, ignored))
                for (const auto& inc : sf->includes) included.push_back(std::filesystem::weakly_canonical(inc->file, ec).string());
        }
        // Both sides go through weakly_canonical so that two spellings of one path, such as
        // a/../b.json and b.json, compare equal.
        std::erase_if(files, [&](const std::string& f) {
            return std::find(included.begin(), included.end(), std::filesystem::weakly_canonical(f, ec).string()) != included.end();
        });
        if (files.empty()) {
            std::printf("no scene files under %s\n", dir.string().c_str());
            return 0;
        }
    }
    int bad = 0;
    for (const auto& f : files) {
        std::vector<std::string> errors;
        if (orb::SceneLoader::Validate(f, errors)) {
            std::printf("%s: ok\n", f.c_str());
            continue;
        }
        // Carries on after a bad file, so one run reports the errors of the whole list.
        ++bad;
        for (const auto& e : errors) std::fprintf(stderr, "%s\n", e.c_str());
    }
    // The count is folded to 1 because an exit status keeps just its low eight bits: 256 bad files
    // would otherwise read as success.
    return bad ? 1 : 0;
}

// Tells main whether opening a window is worth trying. A true answer is no promise: RunWindowed
// can still fail, and main handles that separately.
bool DisplayAvailable() {
#if defined(__EMSCRIPTEN__)
    // The page's canvas; the node build has none.
    if (orb::web::InPage()) return true;
#endif
    // A variable set to an empty string counts as unset.
    auto set = [](const char* n) { const char* v = std::getenv(n); return v && *v; };
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    // These two SDL drivers draw without a display server, so a window can be opened with neither
    // display variable set.
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) return true;
    return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

// Points the engine at the game's files; false (with the places looked in said) when there are none.
bool FindAssets() {
    // A folder named by the user is taken as it stands: it is not checked for the game scene, and
    // the usual places are not searched.
    if (const char* e = std::getenv("ORB_ASSETS"); e && *e) return true;
    std::vector<std::string> looked;
    const std::string dir = orb::app::LocateAssets(looked);
    if (!dir.empty()) {
        orb::SetAssetsDir(dir);
        return true;
    }
    std::string where;
    for (const auto& l : looked) where += (where.empty() ? "" : ", ") + l;
    // The list is empty when LocateAssets gave up before trying a folder, which happens when the
    // binary's own directory is unknown.
    std::fprintf(stderr, "orbello: cannot find the game's files (looked in %s); set ORB_ASSETS to their folder\n",
                 where.empty() ? "no folder: the binary's own place is unknown" : where.c_str());
    return false;
}

}  // namespace

// A window manager's close, a service stop or Ctrl+C end the run as closing the window does: the frame
// loop stops, the audio device is closed and the store's last writes land.
void QuitOnSignals() {
    struct sigaction sa {};
    // Runs in signal context, possibly in the middle of an allocation or a write, so whatever it
    // calls must keep to async-signal-safe operations.
    sa.sa_handler = [](int signal) { orb::Application::QuitFromSignal(signal); };
    sigemptyset(&sa.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &sa, nullptr);
}

int main(int argc, char** argv) {
    orb::game::Identify();
    QuitOnSignals();
    // Tested before ParseArgs, which would refuse the word and its options as unknown. It has to
    // be the first argument, and the shifted argv makes "selfplay" the callee's argv[0].
    if (argc > 1 && std::strcmp(argv[1], "selfplay") == 0) {
        if (!FindAssets()) return 2;
        return orb::selfplay::Main(argc - 1, argv + 1);
    }
    AppOptions o;
    bool help = false, version = false;
    if (int rc = ParseArgs(argc, argv, o, help, version)) return rc;
    // Help and version are answered before the search for assets, so they work even where the
    // game's files cannot be found.
    if (help) {
        std::printf("%s", kUsage);
        return 0;
    }
    if (version) {
        std::printf("%s %s\n", orb::game::kCommand, ORB_VERSION);
        return 0;
    }
    if (!FindAssets()) return 2;
    if (o.validateMode) return Validate(o);
    // Has to come before the next step, which copies the replay over o.script and would silently
    // drop the script given.
    if (!o.replay.empty() && !o.script.empty()) return Usage("--replay and --script both name a script");
    if (!o.replay.empty() && (o.headless || !DisplayAvailable())) {
        // Nothing to show it on: the same script, headless.
        if (!o.headless) std::printf("no display; replaying headless\n");
        // RunHeadless looks at o.script and not at o.replay, so moving the name across is what
        // makes it play the recording.
        o.script = o.replay;
        o.replay.clear();
        o.headless = true;
    }
    if (o.headless) return orb::app::RunHeadless(o);
    if (!DisplayAvailable()) {
        std::printf("no display (DISPLAY and WAYLAND_DISPLAY are unset); running the headless demo\n");
        o.headless = true;
        o.render = true;  // pictures of the demo instead of a window
        return orb::app::RunHeadless(o);
    }
    // Without a replay, 1 means the window could not be opened and 2 covers a failed boot or
    // recording. A replay returns its runner's own result, which the help text says is 1 for a
    // failed expectation, so the fallback below leaves replays out.
    const int rc = orb::app::RunWindowed(o);
#if defined(__EMSCRIPTEN__)
    // A page has nowhere to play a demo instead; the player is told why nothing plays.
    if (rc != 0) orb::web::ShowFailure(rc == 1 ? "this browser offers no WebGL 2" : "the game could not start; the browser console says why");
    return rc;
#endif
    // 1: no window or GL context could be had (say, a video driver without GL). Play the demo then,
    // as with no display at all, rather than leave the player with an error.
    if (rc == 1 && o.record.empty() && o.replay.empty()) {
        // The options are reused as parsed, so a seed, scene or screen size from the command line
        // also applies to this run, and its result becomes the exit code.
        std::printf("no window could be opened; running the headless demo\n");
        o.headless = true;
        o.render = true;
        return orb::app::RunHeadless(o);
    }
    return rc;
}
