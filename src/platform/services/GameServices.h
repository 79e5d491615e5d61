#pragma once
// The game-services backend client. Desktop stand-in: a local leaderboard keeping the best score per
// board in an SQLite file (<data folder>/leaderboard.db; memory only while no settings store is open),
// and a simple full-screen view listing it that closes on a tap. Calls never block the frame: a report
// updates memory at once and is written at the end of the frame without waiting on locks (a failed
// write keeps the score in memory and says so once on stderr). Durability: WAL with synchronous=FULL,
// so a score is on disk, through a power loss, once the end of its frame has written it (one commit
// and fsync per finished level). A file that is damaged, not a leaderboard (fails SQLite's integrity
// check, foreign tables) or no regular file (a link, folder, FIFO) is renamed aside with its -wal and
// -shm to leaderboard.db.corrupt-<unix-time>[-N], never deleted; the backup kept before the last
// run's first write (leaderboard.db.bak) takes its place when sound, else a fresh one is started. A file this
// run may not write (read-only folder, another copy of the game) is read as last saved. Events: `leaderboard`
// {action: "report", board, score} and {action: "show", board, score} (score: the best on that
// board, null if none). A board's title is set by the game, as a backend console would hold it; the
// view shows the id only for a board that has none.
#include <optional>
#include <string>
#include <vector>

#include "platform/Settings.h"

namespace orb {

class GameServices {
public:
    static void ReportScore(double score, const std::string& leaderboardId);
    static void ShowLeaderboard(const std::string& leaderboardId);
    // The name players see for a board; lasts until Reset. An empty title forgets it.
    static void SetTitle(const std::string& leaderboardId, const std::string& title);
    static std::string Title(const std::string& leaderboardId);
    static std::optional<double> BestScore(const std::string& leaderboardId);
    struct Entry {
        std::string board;
        double best = 0;
    };
    static std::vector<Entry> Entries();  // every board, sorted by name
    static bool IsLeaderboardShowing();
    static void CloseLeaderboard();

    // Adds the system that writes pending scores each frame (Phase::Late); the boot does it.
    static void Install();
    // Writes what is pending now (the system does it each frame).
    static void Flush();
    // True when a best score set this run is not on disk (no file could be used, or a write failed).
    static bool Unsaved();
    // What the open did with a file that failed its checks, as Settings::Recovered says it.
    static Settings::Recovery Recovered();
    // Forgets memory and closes the file (new data folder, tests).
    static void Reset();
};

}  // namespace orb
