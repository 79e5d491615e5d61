// `orbello selfplay`: the command line, the run, and the report on the terminal and on disk.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <exception>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/Product.h"
#include "selfplay/BalanceReport.h"
#include "selfplay/SelfPlay.h"

namespace orb::selfplay {

namespace {

const char* kUsage =
    "usage: orbello selfplay --matches N --seed S [--mode ai|two|solo] [--difficulty pro|easy]\n"
    "                        [--magnets 6|8|10|12] [--time 10|15|20] [--data-dir DIR] [--keep-going]\n"
    "\n"
    "Plays N whole matches headless through the game scene, the computer's placing rules on both\n"
    "seats (or a scripted solo player), checking the game's invariants after every frame.\n"
    "Options left out are drawn per match from its seed; --time is the time per turn (default 10).\n"
    "The balance report goes to the terminal and to DIR/selfplay/ (report.txt, report.svg,\n"
    "matches.csv); DIR defaults to $ORBELLO_DATA_DIR, else $XDG_DATA_HOME/orbello. Stored progress\n"
    "is never touched. The run stops at the first invariant break; --keep-going goes home after a\n"
    "break and plays on. Exit 0, 1 on any invariant break, 2 on a bad command line or scene.\n"
    "\n"
    "       orbello selfplay --report CSV... [--data-dir DIR]\n"
    "\n"
    "Rebuilds the report from the matches.csv of runs split by seed over several processes (a match\n"
    "depends on its seed alone, so the shards together play the matches of one long run).\n";

// Returns the exit status as well as printing, so a parsing branch in Main can end with one
// return. The problem goes before the usage text, both on stderr.
int Usage(const std::string& problem) {
    std::fprintf(stderr, "orbello selfplay: %s\n%s", problem.c_str(), kUsage);
    return 2;
}

// The digits-only test comes first because strtoull would take leading blanks and a sign, and
// would wrap "-1" to a huge value. errno is cleared beforehand because strtoull sets it only on
// overflow. On failure out keeps its old value.
bool Whole(const std::string& s, unsigned long long lo, unsigned long long hi, unsigned long long& out) {
    if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos) return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(s.c_str(), &end, 10);
    if (errno || *end || v < lo || v > hi) return false;
    out = v;
    return true;
}

// Solo has no draw: a winner other than FirstSeat prints as "lost". ReadCsv maps these words back,
// so a word changed here must change there too.
const char* WinnerName(const MatchRecord& r) {
    if (r.mode == Mode::Solo) return r.winner == Winner::FirstSeat ? "won" : "lost";
    return r.winner == Winner::FirstSeat ? "seat1" : r.winner == Winner::SecondSeat ? "seat2" : "draw";
}

// ReadCsv finds an ending by trying these names on the values 0 to 4, so a new Ending needs a case
// here and a higher bound there.
const char* EndingName(Ending e) {
    switch (e) {
        case Ending::EmptyTray: return "empty-tray";
        case Ending::MatchTime: return "match-time";
        case Ending::TurnTime: return "turn-time";
        case Ending::BoardFull: return "board-full";
        case Ending::LevelTime: return "level-time";
    }
    return "?";
}

// The column order is shared by the format string in Csv and the field indexes in ReadCsv. ReadCsv
// compares this whole line, so a changed column makes older files unreadable rather than misread.
const char* kCsvHeader = "seed,mode,difficulty,magnets,turn_seconds,level,winner,ending,seconds,turns1,turns2,back1,back2,missed_taps";

std::string Csv(const Result& r) {
    std::string s = std::string(kCsvHeader) + "\n";
    char line[256];
    for (const auto& m : r.matches) {
        // Levels are written 1-based: level 3 in the record becomes 4, and the -1 of a two-seat
        // match becomes 0. ReadCsv subtracts the 1 again. Seconds keep four decimals, so a record
        // read back can differ slightly from the one played.
        std::snprintf(line, sizeof line, "%llu,%s,%s,%d,%d,%d,%s,%s,%.4f,%d,%d,%d,%d,%d\n", static_cast<unsigned long long>(m.seed), ModeName(m.mode),
                      m.mode == Mode::Solo ? "" : m.pro ? "pro" : "easy", m.magnets, m.turnSeconds, m.level + 1, WinnerName(m),
                      EndingName(m.ending), m.seconds, m.turns[0], m.turns[1], m.takenBack[0], m.takenBack[1], m.missedTaps);
        s += line;
    }
    return s;
}

// Rows of matches.csv back into records; false with the line that does not read.
bool ReadCsv(const std::string& file, std::vector<MatchRecord>& out, std::string& why) {
    std::ifstream in(file);
    if (!in) {
        why = file + ": cannot read";
        return false;
    }
    std::string line;
    if (!std::getline(in, line) || line != kCsvHeader) {
        why = file + ": not a self-play matches.csv";
        return false;
    }
    for (int n = 2; std::getline(in, line); ++n) {
        std::vector<std::string> f;
        // The bound is <= so that a trailing comma still gives an empty last field: "a," has size
        // 2, and the pass with a = 2 pushes "". With no comma left, b becomes the size and a moves
        // past it, which ends the loop. An empty line gives one empty field and fails the count
        // below.
        for (size_t a = 0, b; a <= line.size(); a = b + 1) {
            b = line.find(',', a);
            if (b == std::string::npos) b = line.size();
            f.push_back(line.substr(a, b - a));
        }
        MatchRecord r;
        auto bad = [&] {
            why = file + ": line " + std::to_string(n) + " does not read";
            return false;
        };
        if (f.size() != 14) return bad();
        // stoi, stoull and stod throw on text that starts with no number and on values out of
        // range. The catch turns both into the same message as a wrong word.
        try {
            r.seed = std::stoull(f[0]);
            if (f[1] == "ai") r.mode = Mode::AI;
            else if (f[1] == "two") r.mode = Mode::Two;
            else if (f[1] == "solo") r.mode = Mode::Solo;
            else return bad();
            // Solo rows have an empty difficulty, which reads as false, the record's default.
            r.pro = f[2] == "pro";
            r.magnets = std::stoi(f[3]);
            r.turnSeconds = std::stoi(f[4]);
            r.level = std::stoi(f[5]) - 1;
            if (f[6] == "seat1" || f[6] == "won") r.winner = Winner::FirstSeat;
            else if (f[6] == "seat2" || f[6] == "lost") r.winner = Winner::SecondSeat;
            else if (f[6] == "draw") r.winner = Winner::Draw;
            else return bad();
            // Reaching 5 means no name matched. Otherwise e is the enumerator's value, for example
            // 2 for "turn-time".
            int e = 0;
            while (e < 5 && f[7] != EndingName(static_cast<Ending>(e))) ++e;
            if (e == 5) return bad();
            r.ending = static_cast<Ending>(e);
            r.seconds = std::stod(f[8]);
            r.turns[0] = std::stoi(f[9]);
            r.turns[1] = std::stoi(f[10]);
            r.takenBack[0] = std::stoi(f[11]);
            r.takenBack[1] = std::stoi(f[12]);
            r.missedTaps = std::stoi(f[13]);
        } catch (const std::exception&) {
            return bad();
        }
        // Rows are appended, so several files can fill one vector. Rows before a bad one stay in
        // it, so a caller has to drop the vector on false.
        out.push_back(r);
    }
    return true;
}

bool WriteFile(const std::filesystem::path& p, const std::string& text) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << text;
    return static_cast<bool>(f);
}

// The game's one log line (an interstitial's network) would be printed thousands of times.
class MutedStdout {
public:
    MutedStdout() {
        // Text already buffered is pushed out while descriptor 1 still points at the real output,
        // otherwise it would be lost with the muted lines.
        std::fflush(stdout);
        saved_ = ::dup(1);
        const int null = ::open("/dev/null", O_WRONLY);
        // Without a saved copy stdout could not be restored, so it is then left unmuted.
        if (saved_ >= 0 && null >= 0) ::dup2(null, 1);
        if (null >= 0) ::close(null);
    }
    ~MutedStdout() {
        // What was printed while muted may still sit in the buffer. Flushing before the descriptor
        // is put back sends it to /dev/null instead of the terminal.
        std::fflush(stdout);
        if (saved_ >= 0) {
            ::dup2(saved_, 1);
            ::close(saved_);
        }
    }

private:
    int saved_ = -1;
};

}  // namespace

// Parses and checks the whole command line before touching the disk, then either merges earlier
// CSV files or plays a run. Both paths build a BalanceReport and write the same three files.
int Main(int argc, char** argv) {
    Options o;
    bool matchesGiven = false, seedGiven = false;
    std::string dataDir, pinned;
    std::vector<std::string> reports;
    std::vector<std::string> args(argv + 1, argv + argc);
    for (size_t k = 0; k < args.size(); ++k) {
        std::string a = args[k], v;
        bool inlineValue = false;
        // Splits "--name=value" at the first '=', so the value may itself contain one. Flags
        // without a value test inlineValue, so "--keep-going=1" ends as an unknown option.
        if (a.rfind("--", 0) == 0 && a.find('=') != std::string::npos) {
            v = a.substr(a.find('=') + 1);
            a = a.substr(0, a.find('='));
            inlineValue = true;
        }
        if (a == "--help" || a == "-h") {
            std::printf("%s", kUsage);
            return 0;
        }
        if (a == "--report" && !inlineValue) {
            while (k + 1 < args.size() && args[k + 1].rfind("--", 0) != 0) reports.push_back(args[++k]);
            if (reports.empty()) return Usage("--report needs matches.csv files");
            continue;
        }
        if (a == "--keep-going" && !inlineValue) {
            o.keepGoing = true;
            continue;
        }
        if (!inlineValue) {
            if (k + 1 >= args.size()) return Usage(a + " needs a value");
            v = args[++k];
        }
        unsigned long long n = 0;
        if (a == "--matches") {
            // The upper limit keeps the cast to int in range.
            if (!Whole(v, 1, 100000000, n)) return Usage("--matches needs a whole number from 1");
            o.matches = static_cast<int>(n);
            matchesGiven = true;
        } else if (a == "--seed") {
            if (!Whole(v, 0, ~0ull, n)) return Usage("--seed needs a whole number from 0");
            o.seed = n;
            seedGiven = true;
        } else if (a == "--mode") {
            if (v == "ai") o.mode = Mode::AI;
            else if (v == "two") o.mode = Mode::Two;
            else if (v == "solo") o.mode = Mode::Solo;
            else return Usage("--mode is ai, two or solo");
            // pinned collects the set-up options as typed, to be repeated in the command that
            // replays a broken match alone.
            pinned += " --mode " + v;
        } else if (a == "--difficulty") {
            if (v == "pro" || v == "hard") o.pro = true;
            else if (v == "easy") o.pro = false;
            else return Usage("--difficulty is pro or easy");
            pinned += " --difficulty " + v;
        } else if (a == "--magnets") {
            if (!Whole(v, 0, 99, n) || (n != 6 && n != 8 && n != 10 && n != 12)) return Usage("--magnets is 6, 8, 10 or 12, as the settings screen offers");
            o.magnets = static_cast<int>(n);
            pinned += " --magnets " + v;
        } else if (a == "--time") {
            if (!Whole(v, 0, 99, n) || (n != 10 && n != 15 && n != 20)) return Usage("--time is 10, 15 or 20 seconds per turn, as the settings screen offers");
            o.turnSeconds = static_cast<int>(n);
            pinned += " --time " + v;
        } else if (a == "--data-dir") {
            if (v.empty()) return Usage("--data-dir needs a folder");
            dataDir = v;
        } else {
            return Usage("unknown option \"" + args[k] + "\"");
        }
    }
    if (!reports.empty() && (matchesGiven || seedGiven || !pinned.empty() || o.keepGoing))
        return Usage("--report only reads earlier runs; it plays nothing");
    if (reports.empty() && (!matchesGiven || !seedGiven)) return Usage("--matches and --seed are needed");
    // These are optionals, so the test is whether each was given: "--difficulty easy" is refused
    // with solo just as "pro" is.
    if (o.mode == Mode::Solo && (o.pro || o.magnets || o.turnSeconds))
        return Usage("--difficulty, --magnets and --time set up two-seat matches; solo levels come from the level table");

    dataDir = game::DataDir(dataDir);
    const std::filesystem::path out = std::filesystem::path(dataDir) / "selfplay";
    std::error_code ec;
    // Made before any match is played, so an unusable folder fails at once and not after a long
    // run. A folder that already exists is no error.
    std::filesystem::create_directories(out, ec);
    if (ec) {
        std::fprintf(stderr, "orbello selfplay: cannot make %s: %s\n", out.string().c_str(), ec.message().c_str());
        return 2;
    }

    if (!reports.empty()) {
        Result merged;
        std::string why;
        for (const auto& f : reports)
            if (!ReadCsv(f, merged.matches, why)) {
                std::fprintf(stderr, "orbello selfplay: %s\n", why.c_str());
                return 2;
            }
        const BalanceReport report(merged);
        std::printf("%s", report.Table().c_str());
        // Every input has been read by now, so the matches.csv in this folder may itself be one of
        // the inputs. The && chain stops at the first file that fails, leaving the later ones as
        // they were.
        const bool written = WriteFile(out / "report.txt", report.Table()) && WriteFile(out / "report.svg", report.Svg()) &&
                             WriteFile(out / "matches.csv", Csv(merged));
        std::printf("report: %s\n", (out / "report.svg").string().c_str());
        if (!written) std::fprintf(stderr, "orbello selfplay: could not write every file under %s\n", out.string().c_str());
        return written ? 0 : 2;
    }

    // Long runs report about every tenth: 2500 matches give a line each 250. Below 1000 every is
    // 0, which turns the lines off and also guards the modulo.
    const int every = o.matches >= 1000 ? o.matches / 10 : 0;
    o.afterMatch = [every, total = o.matches](const MatchRecord&, int k) {
        if (every && (k + 1) % every == 0) std::fprintf(stderr, "selfplay: %d of %d matches\n", k + 1, total);
    };
    const auto began = std::chrono::steady_clock::now();
    Result r;
    {
        // The block's end destroys muted and gives stdout back before the report is printed.
        // Progress lines use stderr, so they stay visible meanwhile.
        MutedStdout muted;
        r = Run(o);
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    if (!r.setupError.empty()) {
        std::fprintf(stderr, "orbello selfplay: %s\n", r.setupError.c_str());
        return 2;
    }

    const BalanceReport report(r);
    const std::string table = report.Table();
    std::printf("%s", table.c_str());
    const bool written = WriteFile(out / "report.txt", table) && WriteFile(out / "report.svg", report.Svg()) && WriteFile(out / "matches.csv", Csv(r));
    std::printf("report: %s\n", (out / "report.svg").string().c_str());
    if (!written) std::fprintf(stderr, "orbello selfplay: could not write every file under %s\n", out.string().c_str());
    // A zero wall time gives rates of 0 instead of a division by zero. With 200 matches in 4 s the
    // factor is 0.25, which prints as 50.00 matches/s.
    const double perSecond = wall > 0 ? 1 / wall : 0.0;
    std::printf("speed: %zu matches in %.2f s of wall time: %.2f matches/s, %.0f frames/s, %.0fx real time\n", r.matches.size(), wall,
                static_cast<double>(r.matches.size()) * perSecond, static_cast<double>(r.frames) * perSecond, r.gameSeconds * perSecond);

    // The seed shown is the match's own, not the run's: with --seed 10 the third match has seed
    // 12. The pinned options must go with it, because options left out are drawn from the seed.
    for (const Break& b : r.breaks)
        std::fprintf(stderr,
                     "selfplay: invariant broken: %s\n  match %d of %d, seed %llu (%s), frame %lld of the match\n  %s\n"
                     "  alone: orbello selfplay --matches 1 --seed %llu%s\n",
                     b.invariant.c_str(), b.match + 1, o.matches, static_cast<unsigned long long>(b.seed), b.setup.c_str(),
                     static_cast<long long>(b.frame), b.detail.c_str(), static_cast<unsigned long long>(b.seed), pinned.c_str());
    // Checked only after the report is written, so a broken run still leaves files covering the
    // matches that finished.
    if (!r.breaks.empty()) {
        std::printf("invariants: %zu broken (see above); %zu matches played through\n", r.breaks.size(), r.matches.size());
        return 1;
    }
    std::printf("invariants: held on every frame of %zu matches\n", r.matches.size());
    return 0;
}

}  // namespace orb::selfplay
