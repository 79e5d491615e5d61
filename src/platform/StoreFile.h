#pragma once
// What the SQLite stores (settings, leaderboard) share about their files.
#include <functional>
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

// How both stores open their file: no link followed at its name (SQLite refuses a link anywhere in
// the path, so the folder is resolved first by ResolvedPath), and checkpoints held back on close
// until Release: a file that fails its checks is then left byte for byte as found, its -wal not
// folded into it nor deleted.
int OpenFlags();
// <the folder, links resolved>/<file name>; the folder's own links are the player's to make.
std::string ResolvedPath(const std::string& path);
// Why the store's file (or its -wal or -shm) is no regular file: a link, a folder, a FIFO; nullopt
// when each is a regular file or absent. Checked before any open, which could follow or block.
std::optional<std::string> NotAFile(const std::string& path);
void HoldCheckpoints(sqlite3* db);
void ReleaseCheckpoints(sqlite3* db);

// The last good store, kept as <path>.bak: written whole (a consistent snapshot, fsynced, renamed
// into place) each run before the store's first write, so it never holds a damaged file.
bool KeepBackup(sqlite3* db, const std::string& path, std::string* err);
// Puts <path>.bak in place of the (already moved aside) store when `sound` accepts it; false when
// there is no backup or it fails its checks, leaving nothing at `path`.
bool RestoreBackup(const std::string& path, const std::function<bool(sqlite3*)>& sound, std::string* err);

// Reads a store that may not be written (a read-only folder, another process's): `load` gets a
// read-only handle and says whether it read what it needed. Where no -shm can be made beside the
// file, SQLite reads it only as immutable, which ignores the -wal and so shows values older than the
// last saved; a private copy of the file and its -wal, in a folder of our own, is read instead.
bool ReadOnly(const std::string& path, const std::function<bool(sqlite3*)>& load);

}  // namespace orb::StoreFile
