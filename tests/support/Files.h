#pragma once
// Raw SQL and in-place rewrites, for tests that damage or inspect what the game stored.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/StoreFile.h"
#include "support/Bytes.h"

namespace orb::test {

// Overwrites every occurrence of `from` in the file with `to` (same length), so a key changes under
// SQLite's feet: rows and index entries are no longer in key order. Returns how many were rewritten.
inline size_t RewriteInPlace(const std::filesystem::path& p, const std::string& from, const std::string& to) {
    std::string bytes = ReadBytes(p);
    size_t n = 0;
    for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + 1), ++n)
        bytes.replace(at, from.size(), to.substr(0, from.size()));
    WriteBytes(p, bytes);
    return n;
}

// Runs SQL against a database file with a connection of the test's own.
inline void RunSql(const std::filesystem::path& db, const std::string& sql) {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(h, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(h);
    sqlite3_close(h);
}

// The first column of the statement's first row, run with a connection of the test's own ("" if none).
inline std::string QueryFile(const std::filesystem::path& db, const char* sql) {
    sqlite3* h = nullptr;
    std::string out;
    if (sqlite3_open(db.c_str(), &h) == SQLITE_OK) {
        int rc = SQLITE_OK;
        out = StoreFile::QueryText(h, sql, &rc).value_or("");
    }
    sqlite3_close(h);
    return out;
}

// The copies a store moved aside in `dir` (<name>.corrupt-*, without their -wal/-shm), sorted.
inline std::vector<std::filesystem::path> CopiesAside(const std::filesystem::path& dir, const std::string& name) {
    std::vector<std::filesystem::path> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string file = e.path().filename().string();
        if (file.rfind(name + ".corrupt-", 0) == 0 && !file.ends_with("-wal") && !file.ends_with("-shm"))
            out.push_back(e.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace orb::test
