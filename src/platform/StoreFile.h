#pragma once
// What the SQLite stores (settings, leaderboard) share about their files.
#include <optional>
#include <string>

struct sqlite3;

namespace orb::StoreFile {

// Runs a single-row statement (a pragma, a count) and returns its first column as text; nullopt
// when it yields no row. `rcOut` gets SQLite's result code, SQLITE_OK on success.
std::optional<std::string> QueryText(sqlite3* db, const char* sql, int* rcOut);

// Renames a damaged store to <path>.corrupt-<unix-time>[-N], never deleting it, with SQLite's
// -wal/-shm alongside under matching names so the copy still opens with everything it had.
// Returns the new name, or nullopt with `err` set.
std::optional<std::string> MoveAside(const std::string& path, std::string* err);

}  // namespace orb::StoreFile
