#include "platform/StoreFile.h"

#include <sqlite3.h>

#include "platform/SafeFile.h"

namespace orb::StoreFile {

std::optional<std::string> QueryText(sqlite3* db, const char* sql, int* rcOut) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    std::optional<std::string> out;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            const unsigned char* t = sqlite3_column_text(st, 0);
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
    int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_FORMAT;
}

std::optional<std::string> IntegrityProblem(sqlite3* db, int* rc) {
    // The full check, not quick_check: that one passes rows stored out of key order, where a lookup
    // misses, so a write adds a second row for its key and the next start may read the stale one.
    // The stores are a few pages; the difference costs nothing.
    std::optional<std::string> check = QueryText(db, "PRAGMA integrity_check(1)", rc);
    if (*rc != SQLITE_OK || check == "ok") return std::nullopt;
    std::string problem = check.value_or("no result");
    for (char& c : problem)
        if (c == '\n' || c == '\r') c = ' ';
    return problem;
}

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
        if (col(0) == "table" && col(1) == table && col(2) == createSql) {
            ours = true;
        } else if (col(0) != "index" || col(1) != keyIndex) {
            other = true;
            if (foreign) *foreign = col(0) + " " + col(1);
        }
    }
    sqlite3_finalize(st);
    if (*rc == SQLITE_ROW || *rc == SQLITE_DONE) *rc = SQLITE_OK;
    if (other) return Schema::Foreign;
    return ours ? Schema::Ours : Schema::Empty;
}

std::optional<std::string> MoveAside(const std::string& path, std::string* err) {
    std::string aside = SafeFile::MoveAside(path, ".corrupt", err, {"-wal", "-shm"});
    if (aside.empty()) return std::nullopt;
    return aside;
}

}  // namespace orb::StoreFile
