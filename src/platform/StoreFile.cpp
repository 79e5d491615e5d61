/*
 * Helpers that examine a SQLite store file, set a damaged one aside, keep and restore its backup,
 * and read it when it cannot be written. The caller owns the main connection: it tests the path
 * with NotAFile, opens the ResolvedPath with OpenFlags, and holds checkpoints while it runs the
 * integrity and schema checks. Failures come back as return values, result codes or error text.
 * Where a result code is handed back, it must be read before the answer beside it.
 */
#include "platform/StoreFile.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/Product.h"
#include "platform/SafeFile.h"

namespace orb::StoreFile {

// Only the first row is read. A NULL in its first column becomes "", while no row at all gives
// nullopt with SQLITE_OK.
std::optional<std::string> QueryText(sqlite3* db, const char* sql, int* rcOut) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    std::optional<std::string> out;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            const unsigned char* t = sqlite3_column_text(st, 0);
            // The text belongs to the statement, so it is copied before sqlite3_finalize frees it.
            out = t ? reinterpret_cast<const char*>(t) : "";
            rc = SQLITE_OK;
        } else if (rc == SQLITE_DONE) {
            rc = SQLITE_OK;
        }
    }
    sqlite3_finalize(st);
    *rcOut = rc;
    return out;
}

bool IsCorruptCode(int rc) {
    // Extended codes keep their primary code in the low byte: 267 (SQLITE_CORRUPT_VTAB) & 0xff is
    // 11, SQLITE_CORRUPT.
    int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_FORMAT;
}

std::optional<std::string> IntegrityProblem(sqlite3* db, int* rc) {
    // The full check, not quick_check: that one passes rows stored out of key order, where a lookup
    // misses, so a write adds a second row for its key and the next start may read the stale one.
    // The stores are a few pages; the difference costs nothing.
    std::optional<std::string> check = QueryText(db, "PRAGMA integrity_check(1)", rc);
    if (*rc != SQLITE_OK || check == "ok") return std::nullopt;
    // A check that ran but gave no row counts as a problem, not as a pass.
    std::string problem = check.value_or("no result");
    for (char& c : problem)
        if (c == '\n' || c == '\r') c = ' ';
    return problem;
}

// Scans the schema until the first object that is not ours. After a failed prepare or step the
// returned value means nothing, so callers look at `rc` first.
Schema ReadSchema(sqlite3* db, const char* table, const char* createSql, int* rc, std::string* foreign) {
    sqlite3_stmt* st = nullptr;
    *rc = sqlite3_prepare_v2(db, "SELECT type, name, sql FROM sqlite_schema", -1, &st, nullptr);
    if (*rc != SQLITE_OK) return Schema::Foreign;
    // SQLite reserves the sqlite_ prefix, so only SQLite itself makes this index, for a key of ours.
    const std::string keyIndex = std::string("sqlite_autoindex_") + table + "_1";
    bool ours = false, other = false;
    while (!other && (*rc = sqlite3_step(st)) == SQLITE_ROW) {
        auto col = [&](int c) {
            const unsigned char* t = sqlite3_column_text(st, c);
            return std::string(t ? reinterpret_cast<const char*>(t) : "");
        };
        // The definition is compared byte for byte with the text SQLite stored, so even different
        // spacing makes the table foreign.
        if (col(0) == "table" && col(1) == table && col(2) == createSql) {
            ours = true;
        } else if (col(0) != "index" || col(1) != keyIndex) {
            other = true;
            if (foreign) *foreign = col(0) + " " + col(1);
        }
    }
    sqlite3_finalize(st);
    // SQLITE_ROW is left here when the loop stopped early at a foreign object; that is an answer,
    // not an error.
    if (*rc == SQLITE_ROW || *rc == SQLITE_DONE) *rc = SQLITE_OK;
    if (other) return Schema::Foreign;
    return ours ? Schema::Ours : Schema::Empty;
}

std::optional<std::string> MoveAside(const std::string& path, std::string* err) {
    std::string aside = SafeFile::MoveAside(path, ".corrupt", err, {"-wal", "-shm"});
    if (aside.empty()) return std::nullopt;
    return aside;
}

// NOMUTEX leaves out SQLite's own locking, so one connection must not be used by two threads at
// once.
int OpenFlags() { return SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW; }

std::string ResolvedPath(const std::string& path) {
    const std::filesystem::path p(path);
    // A bare "settings.db" has no parent path, so "." is resolved instead. The file name is never
    // resolved, which leaves a link there for NOFOLLOW to refuse.
    const std::string dir = p.parent_path().empty() ? "." : p.parent_path().string();
    char real[PATH_MAX];
    if (!::realpath(dir.c_str(), real)) return path;  // the open reports the missing folder
    return (std::filesystem::path(real) / p.filename()).string();
}

std::optional<std::string> NotAFile(const std::string& path) {
    for (const char* side : {"", "-wal", "-shm"}) {
        struct stat st{};
        // lstat describes a link itself rather than its target; a name it cannot stat is passed
        // over as absent.
        if (::lstat((path + side).c_str(), &st) != 0 || S_ISREG(st.st_mode)) continue;
        const char* what = S_ISLNK(st.st_mode) ? "a link" : S_ISDIR(st.st_mode) ? "a folder" : S_ISFIFO(st.st_mode) ? "a FIFO" : "a special file";
        return path + side + " is " + what + ", not a regular file";
    }
    return std::nullopt;
}

// The setting belongs to one connection, so it is made anew after each open. It covers only the
// checkpoint at close, not those SQLite runs during writes.
void HoldCheckpoints(sqlite3* db) { sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr); }
void ReleaseCheckpoints(sqlite3* db) { sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr); }

// Must run outside a transaction, since VACUUM refuses to start in one. A leftover .tmp is removed
// first because VACUUM INTO will not write over a file with content. The previous .bak stays
// untouched until the rename.
bool KeepBackup(sqlite3* db, const std::string& path, std::string* err) {
    const std::string bak = path + ".bak", tmp = bak + ".tmp";
    ::unlink(tmp.c_str());
    sqlite3_stmt* st = nullptr;
    // VACUUM INTO writes a consistent snapshot of the committed state (WAL included) to a new file.
    int rc = sqlite3_prepare_v2(db, "VACUUM INTO ?1", -1, &st, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_bind_text(st, 1, tmp.c_str(), -1, SQLITE_TRANSIENT);
        rc = sqlite3_step(st);
        if (rc == SQLITE_DONE) rc = SQLITE_OK;
    }
    sqlite3_finalize(st);
    int sys = 0;
    // The content is synced before the rename, so a crash cannot leave the .bak name on
    // half-written data.
    if (rc == SQLITE_OK && (sys = SafeFile::Sync(tmp)) == 0 && ::rename(tmp.c_str(), bak.c_str()) != 0) sys = errno;
    if (rc != SQLITE_OK || sys != 0) {
        ::unlink(tmp.c_str());
        if (err) *err = "cannot keep a backup in " + bak + ": " + (rc != SQLITE_OK ? sqlite3_errmsg(db) : std::strerror(sys));
        return false;
    }
    const std::string dir = std::filesystem::path(bak).parent_path().string();
    // The rename is a change to the folder, which needs its own sync.
    SafeFile::Sync(dir.empty() ? "." : dir);
    return true;
}

bool RestoreBackup(const std::string& path, const std::function<bool(sqlite3*)>& sound, std::string* err) {
    const std::string bak = path + ".bak";
    std::string bytes, why;
    // A backup bigger than this is no backup of a store of a few pages.
    constexpr size_t kBackupCap = 64u << 20;
    if (!SafeFile::Read(bak, bytes, kBackupCap, &why)) {
        if (err) *err = bak + ": " + why;
        return false;
    }
    // Checked on a copy under the store's own name, so a backup that fails is never the store.
    if (!SafeFile::Write(path, bytes, err)) return false;
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE, a file that has vanished is an error rather than a new empty
    // store.
    bool ok = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
                              nullptr) == SQLITE_OK;
    if (ok) HoldCheckpoints(db);
    ok = ok && sound(db);
    // Closed whether or not the open succeeded, as a failed open can still leave a handle; null is
    // harmless.
    sqlite3_close_v2(db);
    // The open may have made a -wal and -shm, which must not be left for the next store at this
    // path.
    if (!ok) {
        ::unlink(path.c_str());
        ::unlink((path + "-wal").c_str());
        ::unlink((path + "-shm").c_str());
        if (err) *err = bak + " fails its checks too";
    }
    return ok;
}

namespace {

// Keeps a path literal inside a file: URI, where '?' starts the parameters, '#' the fragment and
// '%' an escape: "a?b#c" becomes "a%3Fb%23c".
std::string UriEscape(const std::string& p) {
    std::string out;
    for (char c : p) {
        if (c == '%' || c == '?' || c == '#') {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned char>(c));
            out += buf;
        } else {
            out += c;
        }
    }
    return out;
}

bool ReadCopy(const std::string& path, const std::function<bool(sqlite3*)>& load) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::string tmpl = (fs::temp_directory_path(ec) / (Product::command + "-ro-XXXXXX")).string();
    // mkdtemp fills in the X's in place, so `tmpl` then names the new folder.
    if (ec || !::mkdtemp(tmpl.data())) return false;
    // The file name is kept so that SQLite pairs the copy with its copied -wal. The -shm is left
    // out, being only an index that SQLite rebuilds.
    const std::string copy = (fs::path(tmpl) / fs::path(path).filename()).string();
    constexpr size_t kCap = 64u << 20;  // far past any store of ours
    bool ok = true;
    for (const char* side : {"", "-wal"}) {
        struct stat st{};
        // A missing -wal is normal. If the store itself is missing, the open below fails, as it
        // may not create one.
        if (::lstat((path + side).c_str(), &st) != 0) continue;
        std::string bytes;
        ok = ok && SafeFile::Read(path + side, bytes, kCap) && SafeFile::Write(copy + side, bytes);
    }
    sqlite3* db = nullptr;
    ok = ok && sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK &&
         load(db);
    sqlite3_close_v2(db);
    fs::remove_all(tmpl, ec);
    return ok;
}

}  // namespace

// `load` can run twice, first on the file and then on the copy, so it must discard whatever a
// failed first run gathered.
bool ReadOnly(const std::string& path, const std::function<bool(sqlite3*)>& load) {
    sqlite3* db = nullptr;
    const std::string uri = "file:" + UriEscape(path) + "?mode=ro";
    const bool ok = sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
                                    nullptr) == SQLITE_OK &&
                    load(db);
    sqlite3_close_v2(db);
    return ok || ReadCopy(path, load);
}

}  // namespace orb::StoreFile
