#pragma once
// Self-play: whole matches played headless through the real game scene, started from the menus as a
// player starts them, with the game's state checked after every frame and a balance report at the end.
//
// Match k of a run uses the seed `seed + k` for the game's random numbers, for the pointer players'
// own draws and for every set-up the options leave open (mode, difficulty, magnets, solo level), and
// starts on the same fixed-step phase, so `--seed <that seed> --matches 1` plays the same match alone.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orb::selfplay {

enum class Mode { AI, Two, Solo };
const char* ModeName(Mode m);  // "ai", "two", "solo"

struct MatchRecord;

struct Options {
    int matches = 100;
    uint64_t seed = 1;
    // Unset: drawn per match from its seed.
    std::optional<Mode> mode;
    std::optional<bool> pro;
    std::optional<int> magnets;      // both seats together: 6, 8, 10 or 12, as the settings screen offers
    std::optional<int> turnSeconds;  // 10, 15 or 20; unset means the screen's default, 10
    // After a break, go home (reload the scene, as the home button does) and play on; a broken match
    // leaves no record.
    bool keepGoing = false;
    // Runs after every frame, before the checks (tests break the game's state through it).
    std::function<void()> afterFrame;
    // Runs after each match's record is taken (progress lines).
    std::function<void(const MatchRecord&, int index)> afterMatch;
};

enum class Winner { FirstSeat, SecondSeat, Draw };  // solo: FirstSeat is a won level, SecondSeat a lost one
enum class Ending { EmptyTray, MatchTime, TurnTime, BoardFull, LevelTime };

struct MatchRecord {
    uint64_t seed = 0;
    Mode mode = Mode::AI;
    bool pro = false;
    int magnets = 0;      // two seats: both trays together; solo: the level's count
    int turnSeconds = 0;  // two seats only
    int level = -1;       // solo only, 0-based
    Winner winner = Winner::Draw;
    Ending ending = Ending::EmptyTray;
    double seconds = 0;   // game time from the mode's start to the first frame of the result screen
    int turns[2] = {0, 0};      // drops per seat
    int takenBack[2] = {0, 0};  // magnets taken back into each seat's tray
    int missedTaps = 0;         // taps of the pointer players that the game did not take
    bool operator==(const MatchRecord&) const = default;
};

// The first invariant that did not hold.
struct Break {
    uint64_t seed = 0;
    int match = 0;      // index in the run
    int64_t frame = 0;  // frames since the match left the main menu's phase wait
    std::string setup;  // "ai hard 8 magnets 10 s per turn", "solo level 4"
    std::string invariant;
    std::string detail;
};

struct Result {
    std::vector<MatchRecord> matches;
    std::vector<Break> breaks;  // at most one unless keepGoing
    std::string setupError;  // the scene would not load; nothing was played
    int64_t frames = 0;
    double gameSeconds = 0;
};

// Plays the run in this process on a fresh engine and a fresh in-memory store, and leaves the engine
// cleared. Stops at the first break unless told to keep going.
Result Run(const Options& o);

// `orbello selfplay ...`: argv[0] is "selfplay". Exit 0, 1 on an invariant break, 2 on a usage or scene error.
int Main(int argc, char** argv);

}  // namespace orb::selfplay
