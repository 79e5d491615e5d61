#include "platform/StoreFile.h"

#include <sqlite3.h>

#include <ctime>
#include <filesystem>
#include <system_error>

namespace orb::StoreFile {

namespace fs = std::filesystem;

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

std::optional<std::string> MoveAside(const std::string& path, std::string* err) {
    std::string base = path + ".corrupt-" + std::to_string(static_cast<long long>(std::time(nullptr)));
    std::error_code ec;
    for (int n = 0; n < 1000; ++n) {
        std::string aside = n == 0 ? base : base + "-" + std::to_string(n);
        if (fs::exists(fs::symlink_status(aside, ec)) || fs::exists(fs::symlink_status(aside + "-wal", ec)))
            continue;
        fs::rename(path, aside, ec);
        if (ec) {
            *err = ec.message();
            return std::nullopt;
        }
        for (const char* side : {"-wal", "-shm"}) {
            std::error_code sideEc;
            if (fs::exists(fs::symlink_status(path + side, sideEc))) fs::rename(path + side, aside + side, sideEc);
        }
        return aside;
    }
    *err = "too many earlier copies";
    return std::nullopt;
}

}  // namespace orb::StoreFile
