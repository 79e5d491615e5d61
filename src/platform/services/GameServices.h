#pragma once
// The game-services backend client. Desktop stand-in: a local leaderboard keeping the best score per
// board in an SQLite file (<data folder>/leaderboard.db; memory only while no settings store is open),
// and a simple full-screen view listing it that closes on a tap. Calls never block the frame: a report
// updates memory at once and is written at the end of the frame without waiting on locks or the disk
// (a failed write keeps the score in memory and says so once on stderr). A file that is damaged or not
// a leaderboard (fails SQLite's integrity check, foreign tables) is renamed aside to
// leaderboard.db.corrupt-<unix-time>[-N], never deleted, and a fresh one started. Events: `leaderboard`
// {action: "report", board, score} and {action: "show", board, score} (score: the best on that
// board, null if none).
#include <optional>
#include <string>
#include <vector>

namespace orb {

class GameServices {
public:
    static void ReportScore(double score, const std::string& leaderboardId);
    static void ShowLeaderboard(const std::string& leaderboardId);
    static std::optional<double> BestScore(const std::string& leaderboardId);
    struct Entry {
        std::string board;
        double best = 0;
    };
    static std::vector<Entry> Entries();  // every board, sorted by name
    static bool IsLeaderboardShowing();
    static void CloseLeaderboard();

    static void EnsureSystem();
    // Writes what is pending now (the system does it each frame).
    static void Flush();
    // Forgets memory and closes the file (new data folder, tests).
    static void Reset();
};

}  // namespace orb
