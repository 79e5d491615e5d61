#pragma once
// What the SQLite stores (settings, leaderboard) share about their files.
#include <optional>
#include <string>

struct sqlite3;

namespace orb::StoreFile {

// Runs a single-row statement (a pragma, a count) and returns its first column as text; nullopt
// when it yields no row. `rcOut` gets SQLite's result code, SQLITE_OK on success.
std::optional<std::string> QueryText(sqlite3* db, const char* sql, int* rcOut);

// SQLite result codes that mean the file itself is damaged or not a database, not that it is busy,
// missing or unwritable.
bool IsCorruptCode(int rc);

// SQLite's full integrity check; the first problem it reports (on one line), or nullopt when the file
// is sound or the check could not run (`rc` then says why).
std::optional<std::string> IntegrityProblem(sqlite3* db, int* rc);

enum class Schema { Empty, Ours, Foreign };
// Whether the file holds nothing, exactly the one table that `createSql` makes (with the index SQLite
// makes for its key), or anything else; `foreign` names the first other object.
Schema ReadSchema(sqlite3* db, const char* table, const char* createSql, int* rc, std::string* foreign = nullptr);

// Renames a damaged store to <path>.corrupt-<unix-time>[-N], never deleting it, with SQLite's
// -wal/-shm alongside under matching names so the copy still opens with everything it had.
// Returns the new name, or nullopt with `err` set.
std::optional<std::string> MoveAside(const std::string& path, std::string* err);

}  // namespace orb::StoreFile
