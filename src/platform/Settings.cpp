#include "platform/Settings.h"

#include <sqlite3.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <system_error>

#include <pwd.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/Product.h"
#include "platform/DataFiles.h"
#include "platform/StoreFile.h"
#include "platform/web/Page.h"

namespace orb {
namespace {

namespace fs = std::filesystem;

// Floats are stored by their exact bits. (std::bit_cast is missing from emscripten's libc++.)
uint32_t BitsOfFloat(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}
float FloatFromBits(uint32_t u) {
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}
using StoreFile::IntegrityProblem;
using StoreFile::IsCorruptCode;
using StoreFile::MoveAside;
using StoreFile::QueryText;

// On-disk type codes; never renumber.
enum class Type : int { Int = 0, Float = 1, String = 2 };

struct Value {
    Type type = Type::Int;
    int i = 0;
    float f = 0;
    std::string s;
};

// Floats keep their bit pattern in ival as well: SQLite turns NaN into NULL and
// stores -0.0 as integer 0, so fval alone does not round-trip.
constexpr const char* kSchema =
    "CREATE TABLE kv(key TEXT PRIMARY KEY NOT NULL, "
    "type INTEGER NOT NULL CHECK(type IN (0,1,2)), "
    "ival INTEGER, fval REAL, sval TEXT) WITHOUT ROWID";

// Long enough to ride out another instance's write, short enough not to stall a frame
// noticeably when the lock is held for good.
constexpr int kBusyTimeoutMs = 200;

struct Store {
    sqlite3* db = nullptr;
    sqlite3_stmt* put = nullptr;
    sqlite3_stmt* del = nullptr;
    std::map<std::string, Value> cache;
    // Keys whose disk row is stale because a write failed; saved with the next write.
    std::set<std::string> pending;
    std::string dir;
    std::string path;
    bool open = false;
    bool writeFailureReported = false;
    bool injectFailure = false;
    // Held (flock) while the store is open: a second copy of the game on the same folder sees it
    // taken and stays read-only, so two never write one store in turn.
    int lockFd = -1;
    bool heldElsewhere = false;
    Settings::Recovery recovered = Settings::Recovery::None;
    bool backupDue = false;  // the store held our values at the open; none written yet this run
};

// Never destroyed, so settings stay usable from other objects' static destructors.
Store& S() {
    static Store* s = new Store;
    return *s;
}

// Exactly one line per report, even when SQLite's text (integrity_check) spans several.
void Log(std::string line) {
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    std::fprintf(stderr, "%s: settings: %s\n", Product::command.c_str(), line.c_str());
}

// `sysErrno` is the errno seen right after the failing call: SQLite keeps one only for
// failures while opening, yet "disk I/O error" alone does not tell a player what to fix.
std::string SqliteError(sqlite3* db, int rc, int sysErrno = 0) {
    std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    int primary = rc & 0xff;
    int sys = db ? sqlite3_system_errno(db) : 0;
    if (sys == 0 && (primary == SQLITE_IOERR || primary == SQLITE_FULL || primary == SQLITE_CANTOPEN))
        sys = sysErrno;
    if (sys != 0) msg += std::string(": ") + std::strerror(sys);
    return msg;
}

// Why opening failed decides what happens to the file.
enum class Failure { None, Corrupt, Unavailable };

struct OpenResult {
    Failure failure = Failure::None;
    std::string reason;
};

OpenResult Fail(sqlite3* db, int rc) {
    return {IsCorruptCode(rc) ? Failure::Corrupt : Failure::Unavailable, SqliteError(db, rc)};
}

int Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// Integrity and schema; creates the schema in an empty database when allowed. `ours` tells whether
// the file already held a store.
OpenResult Validate(sqlite3* db, bool mayCreate, bool* ours = nullptr) {
    int rc = SQLITE_OK;
    std::optional<std::string> problem = IntegrityProblem(db, &rc);
    if (rc != SQLITE_OK) return Fail(db, rc);
    if (problem) return {Failure::Corrupt, "integrity_check: " + *problem};
    StoreFile::Schema schema = StoreFile::ReadSchema(db, "kv", kSchema, &rc);
    if (rc != SQLITE_OK) return Fail(db, rc);
    if (ours) *ours = schema == StoreFile::Schema::Ours;
    if (schema == StoreFile::Schema::Ours) return {};
    if (schema == StoreFile::Schema::Foreign) return {Failure::Corrupt, "not " + Product::Article() + " settings store (unexpected tables)"};
    if (!mayCreate) return {};
    rc = Exec(db, kSchema);
    if (rc != SQLITE_OK) return Fail(db, rc);
    return {};
}

OpenResult LoadRows(sqlite3* db, std::map<std::string, Value>& out) {
    out.clear();
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT key, type, ival, fval, sval FROM kv", -1, &st, nullptr);
    if (rc == SQLITE_ERROR) {  // no kv table: an empty database opened read-only
        sqlite3_finalize(st);
        return {};
    }
    if (rc != SQLITE_OK) return Fail(db, rc);
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        std::string key(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                        static_cast<size_t>(sqlite3_column_bytes(st, 0)));
        int type = sqlite3_column_int(st, 1);
        if (type < 0 || type > 2) continue;  // CHECK forbids it; a hand-edited file may not
        Value v;
        v.type = static_cast<Type>(type);
        switch (v.type) {
            case Type::Int:
                v.i = static_cast<int>(sqlite3_column_int64(st, 2));
                break;
            case Type::Float: {
                bool haveBits = sqlite3_column_type(st, 2) != SQLITE_NULL;
                float fromBits =
                    FloatFromBits(static_cast<uint32_t>(sqlite3_column_int64(st, 2)));
                if (sqlite3_column_type(st, 3) == SQLITE_NULL) {
                    v.f = haveBits ? fromBits : std::nanf("");
                } else {
                    // A hand edit of fval (bits no longer agree) wins over the stale bits.
                    float r = static_cast<float>(sqlite3_column_double(st, 3));
                    v.f = haveBits && r == fromBits ? fromBits : r;
                }
                break;
            }
            case Type::String: {
                const unsigned char* t = sqlite3_column_text(st, 4);
                if (t) v.s.assign(reinterpret_cast<const char*>(t),
                                  static_cast<size_t>(sqlite3_column_bytes(st, 4)));
                break;
            }
        }
        out[std::move(key)] = std::move(v);
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) {
        out.clear();
        return Fail(db, rc);
    }
    return {};
}

// False when another process holds the folder. A lock file that cannot be made (a read-only
// folder) takes nothing from anyone: the store's own open says what is wrong.
bool TakeFolderLock(Store& s) {
    const std::string lock = s.path + ".lock";
    s.lockFd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (s.lockFd < 0) return true;
    if (::flock(s.lockFd, LOCK_EX | LOCK_NB) == 0) return true;
    s.heldElsewhere = errno == EWOULDBLOCK;
    ::close(s.lockFd);
    s.lockFd = -1;
    return !s.heldElsewhere;
}

void CloseDb(Store& s) {
    sqlite3_finalize(s.put);
    sqlite3_finalize(s.del);
    sqlite3_close_v2(s.db);
    s.put = s.del = nullptr;
    s.db = nullptr;
}

OpenResult OpenReadWrite(Store& s) {
    int rc = sqlite3_open_v2(s.path.c_str(), &s.db, StoreFile::OpenFlags(), nullptr);
    auto bail = [&](OpenResult r) {
        CloseDb(s);
        return r;
    };
    if (rc != SQLITE_OK) return bail(Fail(s.db, rc));
    // Until the file has passed its checks a close must leave it, and its -wal, as found.
    StoreFile::HoldCheckpoints(s.db);
    sqlite3_extended_result_codes(s.db, 1);
    sqlite3_busy_timeout(s.db, kBusyTimeoutMs);
    // A file opened read-only behind our back would fail every write; treat it as unwritable now.
    if (sqlite3_db_readonly(s.db, "main") == 1)
        return bail({Failure::Unavailable, "the file is read-only"});
    bool hadStore = false;
    if (OpenResult r = Validate(s.db, true, &hadStore); r.failure != Failure::None) return bail(r);
    // A header that marks the file read-only (a newer file format) is only seen once the file is read.
    if (sqlite3_db_readonly(s.db, "main") == 1)
        return bail({Failure::Unavailable, "the file is read-only"});
    // Where WAL is unsupported SQLite keeps a rollback journal; with FULL that is durable too.
    QueryText(s.db, "PRAGMA journal_mode=WAL", &rc);
    if (rc != SQLITE_OK) return bail(Fail(s.db, rc));
    // In WAL mode FULL fsyncs the log on every commit: a Set is on disk when it returns.
    if ((rc = Exec(s.db, "PRAGMA synchronous=FULL")) != SQLITE_OK) return bail(Fail(s.db, rc));
    if (OpenResult r = LoadRows(s.db, s.cache); r.failure != Failure::None) return bail(r);
    rc = sqlite3_prepare_v3(s.db, "REPLACE INTO kv(key, type, ival, fval, sval) VALUES(?1, ?2, ?3, ?4, ?5)",
                            -1, SQLITE_PREPARE_PERSISTENT, &s.put, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_prepare_v3(s.db, "DELETE FROM kv WHERE key = ?1", -1, SQLITE_PREPARE_PERSISTENT,
                                &s.del, nullptr);
    if (rc != SQLITE_OK) return bail(Fail(s.db, rc));
    StoreFile::ReleaseCheckpoints(s.db);
    // The store as it stood is the copy a damaged one falls back to: kept before this run's first
    // write (Flush), not here, so a start pays nothing for it (a copy and two fsyncs).
    s.backupDue = hadStore;
    return {};
}

// Best effort for a store we may not write: the player still gets their settings, as last saved.
void LoadReadOnly(Store& s) {
    const bool ok = StoreFile::ReadOnly(s.path, [&](sqlite3* db) {
        return Validate(db, false).failure == Failure::None && LoadRows(db, s.cache).failure == Failure::None;
    });
    if (ok) return;
    s.cache.clear();
    Log("cannot read " + s.path + "; starting from the defaults");
}

// Writes one key's current state (row or absence) to disk.
int WriteKey(Store& s, const std::string& key, std::string* why) {
    auto it = s.cache.find(key);
    sqlite3_stmt* st = it == s.cache.end() ? s.del : s.put;
    sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    if (it != s.cache.end()) {
        const Value& v = it->second;
        sqlite3_bind_int(st, 2, static_cast<int>(v.type));
        switch (v.type) {
            case Type::Int:
                sqlite3_bind_int64(st, 3, v.i);
                break;
            case Type::Float:
                sqlite3_bind_int64(st, 3, static_cast<int64_t>(BitsOfFloat(v.f)));
                sqlite3_bind_double(st, 4, static_cast<double>(v.f));
                break;
            case Type::String:
                sqlite3_bind_text(st, 5, v.s.data(), static_cast<int>(v.s.size()), SQLITE_STATIC);
                break;
        }
    }
    errno = 0;
    int rc = sqlite3_step(st);
    // Before reset, which may overwrite the message.
    if (rc != SQLITE_DONE) *why = SqliteError(s.db, rc, errno);
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

void Flush(Store& s) {
    if (!s.db || s.pending.empty()) return;
    if (s.backupDue) {
        s.backupDue = false;
        std::string err;
        if (!StoreFile::KeepBackup(s.db, s.path, &err)) Log(err);
    }
    int rc = SQLITE_OK;
    std::string why;
    if (s.injectFailure) {
        rc = SQLITE_FULL;
        why = sqlite3_errstr(SQLITE_FULL);
    } else if (s.pending.size() == 1) {
        // A single statement is its own transaction: one fsync, no BEGIN/COMMIT round trip.
        rc = WriteKey(s, *s.pending.begin(), &why);
    } else {
        rc = Exec(s.db, "BEGIN IMMEDIATE");
        for (auto it = s.pending.begin(); rc == SQLITE_OK && it != s.pending.end(); ++it)
            rc = WriteKey(s, *it, &why);
        if (rc == SQLITE_OK) rc = Exec(s.db, "COMMIT");
        if (rc != SQLITE_OK) {
            if (why.empty()) why = SqliteError(s.db, rc);
            if (!sqlite3_get_autocommit(s.db)) Exec(s.db, "ROLLBACK");
        }
    }
    if (rc == SQLITE_OK) {
        s.pending.clear();
        web::PersistStorage();
        return;
    }
    if (!s.writeFailureReported) {
        s.writeFailureReported = true;
        Log("cannot save to " + s.path + " (" + why + "); changes are kept until the game exits");
    }
}

void Put(const std::string& key, Value v) {
    Store& s = S();
    auto it = s.cache.find(key);
    if (it != s.cache.end() && !s.pending.count(key)) {
        const Value& o = it->second;
        bool same = o.type == v.type && (v.type != Type::Int || o.i == v.i) &&
                    (v.type != Type::Float || BitsOfFloat(o.f) == BitsOfFloat(v.f)) &&
                    (v.type != Type::String || o.s == v.s);
        // Sliders call Set every frame; an fsync per unchanged value would be pure cost.
        if (same) return;
    }
    s.cache[key] = std::move(v);
    if (!s.db) return;
    s.pending.insert(key);
    Flush(s);
}

const Value* Find(const std::string& key, Type type) {
    const Store& s = S();
    auto it = s.cache.find(key);
    return it != s.cache.end() && it->second.type == type ? &it->second : nullptr;
}

}  // namespace

bool Settings::Open(const std::string& dir) {
    Close();
    Store& s = S();
    s.dir = dir.empty() ? "." : dir;
    s.open = true;
    s.writeFailureReported = false;

    std::error_code ec;
    fs::create_directories(s.dir, ec);  // failure shows up as an open error below
    s.path = StoreFile::ResolvedPath((fs::path(s.dir) / DataFiles::kSettings).string());

    if (!TakeFolderLock(s)) {
        LoadReadOnly(s);
        Log("another copy of the game is using " + s.dir + "; this one shows what was saved and saves nothing");
        return false;
    }
    OpenResult r;
    if (std::optional<std::string> why = StoreFile::NotAFile(s.path)) r = {Failure::Corrupt, *why};
    else r = OpenReadWrite(s);
    if (r.failure == Failure::Corrupt) {
        std::string err;
        if (auto aside = MoveAside(s.path, &err)) {
            std::string restoreErr;
            const bool restored = StoreFile::RestoreBackup(
                s.path, [](sqlite3* db) { return Validate(db, false).failure == Failure::None; }, &restoreErr);
            s.recovered = restored ? Recovery::FromBackup : Recovery::Fresh;
            Log(s.path + " is unreadable (" + r.reason + "); moved aside to " + *aside +
                (restored ? ", going on from the copy kept before the last saved change" : ", starting with fresh settings"));
            r = OpenReadWrite(s);
            if (r.failure != Failure::None) r.failure = Failure::Unavailable;
        } else {
            r = {Failure::Unavailable, r.reason + "; could not move it aside: " + err};
        }
    } else if (r.failure == Failure::Unavailable && fs::is_regular_file(fs::symlink_status(s.path, ec))) {
        LoadReadOnly(s);
    }
    if (r.failure == Failure::None) return true;
    Log("cannot write " + s.path + " (" + r.reason + "); settings are kept only until the game exits");
    return false;
}

void Settings::Close() {
    Store& s = S();
    if (s.db && !s.pending.empty()) Flush(s);
    CloseDb(s);
    if (s.lockFd >= 0) ::close(s.lockFd);  // releases the lock
    s.lockFd = -1;
    s.heldElsewhere = false;
    s.recovered = Recovery::None;
    s.backupDue = false;
    s.cache.clear();
    s.pending.clear();
    s.dir.clear();
    s.path.clear();
    s.open = false;
}

int Settings::GetInt(const std::string& key, int def) {
    const Value* v = Find(key, Type::Int);
    return v ? v->i : def;
}

float Settings::GetFloat(const std::string& key, float def) {
    const Value* v = Find(key, Type::Float);
    return v ? v->f : def;
}

std::string Settings::GetString(const std::string& key, const std::string& def) {
    const Value* v = Find(key, Type::String);
    return v ? v->s : def;
}

void Settings::SetInt(const std::string& key, int v) {
    Value val;
    val.type = Type::Int;
    val.i = v;
    Put(key, std::move(val));
}

void Settings::SetFloat(const std::string& key, float v) {
    Value val;
    val.type = Type::Float;
    val.f = v;
    Put(key, std::move(val));
}

void Settings::SetString(const std::string& key, const std::string& v) {
    Value val;
    val.type = Type::String;
    val.s = v;
    Put(key, std::move(val));
}

bool Settings::HasKey(const std::string& key) { return S().cache.count(key) != 0; }

void Settings::DeleteKey(const std::string& key) {
    Store& s = S();
    if (s.cache.erase(key) == 0 && !s.pending.count(key)) return;
    if (!s.db) return;
    s.pending.insert(key);
    Flush(s);
}

std::vector<Settings::Entry> Settings::All() {
    std::vector<Entry> out;
    out.reserve(S().cache.size());
    for (const auto& [key, v] : S().cache) {
        Entry e;
        e.key = key;
        switch (v.type) {
            case Type::Int:
                e.type = "int";
                e.i = v.i;
                break;
            case Type::Float:
                e.type = "float";
                e.f = v.f;
                break;
            case Type::String:
                e.type = "string";
                e.s = v.s;
                break;
        }
        out.push_back(std::move(e));
    }
    return out;
}

std::string Settings::DefaultDataDir(const std::string& folder) {
    fs::path base;
    // XDG says relative values are invalid and must be ignored.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !home[0]) {
            const passwd* pw = getpwuid(getuid());
            home = pw ? pw->pw_dir : nullptr;
        }
        base = home && home[0] ? fs::path(home) / ".local" / "share" : fs::path(".");
    }
    fs::path dir = base / folder;
    std::error_code ec;
    fs::create_directories(dir, ec);  // Open reports a folder that could not be made
    return dir.string();
}

std::string Settings::DataDir() { return S().open ? S().dir : std::string(); }

bool Settings::IsPersistent() { return S().db != nullptr; }

bool Settings::Unsaved() { return S().open && (!S().db || !S().pending.empty()); }

bool Settings::FolderInUseElsewhere() { return S().heldElsewhere; }
Settings::Recovery Settings::Recovered() { return S().recovered; }

void Settings::InjectWriteFailure(bool on) { S().injectFailure = on; }

}  // namespace orb
