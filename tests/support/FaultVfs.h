#pragma once
// A SQLite VFS over the system's own that stages power loss and I/O faults, the way SQLite's own
// crash tests do. It keeps, for each file the stores open, the image the disk is sure to hold (the
// contents as of that file's last completed fsync) and the writes made since. Armed at one sync
// point, write or allocation, it then:
//   PowerLoss: that fsync never happens; every write not yet synced is lost;
//   Torn:      as PowerLoss, but the unsynced writes reached the disk in part (all but the last,
//              and the first half of that one);
//   FailSync / FailWrite / FailAlloc: that call fails as the system would (EIO on fsync, a full disk,
//              out of memory) and the game goes on; the run still ends in a power loss.
// After a fault that stops the process (PowerLoss, Torn) every later write, sync, truncate or
// delete fails, as nothing after a power loss reaches the disk. PowerOff() then puts each file back
// to what the disk held.
#include <sqlite3.h>

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support/Files.h"

namespace orb::test::faults {

enum class Fault { None, PowerLoss, Torn, FailSync, FailWrite, FailAlloc };

struct Write {
    sqlite3_int64 at = 0;
    std::string bytes;
    bool truncate = false;  // to `at` bytes
};

struct Tracked {
    std::optional<std::string> durable;  // nullopt: the file is not on disk after a power loss
    std::vector<Write> unsynced;
};

struct State {
    sqlite3_vfs* real = nullptr;
    sqlite3_vfs vfs{};
    sqlite3_mem_methods mem{}, realMem{};
    Fault fault = Fault::None;
    int at = -1;  // which sync, write or allocation (0-based) the fault hits
    int syncs = 0, writes = 0, allocs = 0;
    bool counting = false;  // counts only between Arm and Disarm
    bool fired = false, dead = false;
    std::map<std::string, Tracked> files;
};

inline State& S() {
    static State s;
    return s;
}

struct File {
    sqlite3_file base;
    sqlite3_file* real;
    std::string* path;  // nullptr for SQLite's nameless temporary files
};

inline std::optional<std::string> DiskBytes(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return ReadBytes(path);
}

inline File* F(sqlite3_file* f) { return reinterpret_cast<File*>(f); }

// Counts one call of a kind; true when it is the one the armed fault hits.
inline bool Hit(bool kind, int& counter) {
    if (!S().counting) return false;
    const int n = counter++;
    if (S().fired || !kind || n != S().at) return false;
    S().fired = true;
    return true;
}

inline int xClose(sqlite3_file* f) {
    int rc = F(f)->real->pMethods ? F(f)->real->pMethods->xClose(F(f)->real) : SQLITE_OK;
    delete F(f)->path;
    return rc;
}
inline int xRead(sqlite3_file* f, void* p, int n, sqlite3_int64 off) { return F(f)->real->pMethods->xRead(F(f)->real, p, n, off); }
inline int xWrite(sqlite3_file* f, const void* p, int n, sqlite3_int64 off) {
    if (S().dead) return SQLITE_IOERR_WRITE;
    if (Hit(S().fault == Fault::FailWrite, S().writes)) return SQLITE_FULL;
    const int rc = F(f)->real->pMethods->xWrite(F(f)->real, p, n, off);
    if (rc == SQLITE_OK && F(f)->path) S().files[*F(f)->path].unsynced.push_back({off, std::string(static_cast<const char*>(p), n)});
    return rc;
}
inline int xTruncate(sqlite3_file* f, sqlite3_int64 size) {
    if (S().dead) return SQLITE_IOERR_TRUNCATE;
    const int rc = F(f)->real->pMethods->xTruncate(F(f)->real, size);
    if (rc == SQLITE_OK && F(f)->path) S().files[*F(f)->path].unsynced.push_back({size, "", true});
    return rc;
}
inline int xSync(sqlite3_file* f, int) {
    if (S().dead) return SQLITE_IOERR_FSYNC;
    const Fault k = S().fault;
    if (Hit(k == Fault::PowerLoss || k == Fault::Torn || k == Fault::FailSync, S().syncs)) {
        if (k != Fault::FailSync) S().dead = true;
        return SQLITE_IOERR_FSYNC;
    }
    // The model above is what counts after a power loss: the real fsync would only cost time.
    const int rc = SQLITE_OK;
    if (F(f)->path) {
        Tracked& t = S().files[*F(f)->path];
        t.durable = DiskBytes(*F(f)->path);
        t.unsynced.clear();
    }
    return rc;
}
inline int xFileSize(sqlite3_file* f, sqlite3_int64* size) { return F(f)->real->pMethods->xFileSize(F(f)->real, size); }
inline int xLock(sqlite3_file* f, int l) { return F(f)->real->pMethods->xLock(F(f)->real, l); }
inline int xUnlock(sqlite3_file* f, int l) { return F(f)->real->pMethods->xUnlock(F(f)->real, l); }
inline int xCheckReservedLock(sqlite3_file* f, int* out) { return F(f)->real->pMethods->xCheckReservedLock(F(f)->real, out); }
inline int xFileControl(sqlite3_file* f, int op, void* arg) { return F(f)->real->pMethods->xFileControl(F(f)->real, op, arg); }
inline int xSectorSize(sqlite3_file* f) { return F(f)->real->pMethods->xSectorSize(F(f)->real); }
inline int xDeviceCharacteristics(sqlite3_file* f) { return F(f)->real->pMethods->xDeviceCharacteristics(F(f)->real); }
inline int xShmMap(sqlite3_file* f, int pg, int sz, int ext, void volatile** pp) {
    return F(f)->real->pMethods->xShmMap(F(f)->real, pg, sz, ext, pp);
}
inline int xShmLock(sqlite3_file* f, int off, int n, int flags) { return F(f)->real->pMethods->xShmLock(F(f)->real, off, n, flags); }
inline void xShmBarrier(sqlite3_file* f) { F(f)->real->pMethods->xShmBarrier(F(f)->real); }
inline int xShmUnmap(sqlite3_file* f, int del) { return F(f)->real->pMethods->xShmUnmap(F(f)->real, del); }
inline int xFetch(sqlite3_file* f, sqlite3_int64 off, int n, void** pp) { return F(f)->real->pMethods->xFetch(F(f)->real, off, n, pp); }
inline int xUnfetch(sqlite3_file* f, sqlite3_int64 off, void* p) { return F(f)->real->pMethods->xUnfetch(F(f)->real, off, p); }

inline const sqlite3_io_methods kIo = {3,         xClose,    xRead,         xWrite,     xTruncate,   xSync,
                                       xFileSize, xLock,     xUnlock,       xCheckReservedLock, xFileControl,
                                       xSectorSize, xDeviceCharacteristics, xShmMap, xShmLock, xShmBarrier,
                                       xShmUnmap, xFetch,    xUnfetch};

inline int xOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    File* me = F(f);
    me->real = reinterpret_cast<sqlite3_file*>(me + 1);
    me->path = nullptr;
    me->base.pMethods = nullptr;
    const bool existed = name && DiskBytes(name).has_value();
    const int rc = S().real->xOpen(S().real, name, me->real, flags, outFlags);
    if (rc != SQLITE_OK) return rc;
    me->base.pMethods = &kIo;
    if (name) {
        me->path = new std::string(name);
        // What was there before this run counts as on disk; a new file is not, until synced.
        auto [it, fresh] = S().files.try_emplace(name);
        if (fresh && existed) it->second.durable = DiskBytes(name);
    }
    return SQLITE_OK;
}
inline int xDelete(sqlite3_vfs*, const char* name, int syncDir) {
    if (S().dead) return SQLITE_IOERR_DELETE;
    S().files.erase(name);
    return S().real->xDelete(S().real, name, syncDir);
}
inline int xAccess(sqlite3_vfs*, const char* name, int flags, int* out) { return S().real->xAccess(S().real, name, flags, out); }
inline int xFullPathname(sqlite3_vfs*, const char* name, int n, char* out) { return S().real->xFullPathname(S().real, name, n, out); }
inline void* xDlOpen(sqlite3_vfs*, const char* name) { return S().real->xDlOpen(S().real, name); }
inline void xDlError(sqlite3_vfs*, int n, char* msg) { S().real->xDlError(S().real, n, msg); }
inline void (*xDlSym(sqlite3_vfs*, void* h, const char* sym))(void) { return S().real->xDlSym(S().real, h, sym); }
inline void xDlClose(sqlite3_vfs*, void* h) { S().real->xDlClose(S().real, h); }
inline int xRandomness(sqlite3_vfs*, int n, char* out) { return S().real->xRandomness(S().real, n, out); }
inline int xSleep(sqlite3_vfs*, int us) { return S().real->xSleep(S().real, us); }
inline int xCurrentTime(sqlite3_vfs*, double* t) { return S().real->xCurrentTime(S().real, t); }
inline int xGetLastError(sqlite3_vfs*, int n, char* msg) { return S().real->xGetLastError(S().real, n, msg); }
inline int xCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* t) { return S().real->xCurrentTimeInt64(S().real, t); }

inline void* Malloc(int n) { return Hit(S().fault == Fault::FailAlloc, S().allocs) ? nullptr : S().realMem.xMalloc(n); }
inline void* Realloc(void* p, int n) { return Hit(S().fault == Fault::FailAlloc, S().allocs) ? nullptr : S().realMem.xRealloc(p, n); }
inline void Free(void* p) { S().realMem.xFree(p); }
inline int Size(void* p) { return S().realMem.xSize(p); }
inline int Roundup(int n) { return S().realMem.xRoundup(n); }
inline int Init(void* d) { return S().realMem.xInit(d); }
inline void Shutdown(void* d) { S().realMem.xShutdown(d); }

// Makes the fault VFS SQLite's default and routes its allocations through the counter. Must run
// while no connection is open (SQLite is shut down and started again).
inline void Install() {
    State& s = S();
    if (s.real) return;
    sqlite3_shutdown();
    sqlite3_config(SQLITE_CONFIG_GETMALLOC, &s.realMem);
    s.mem = {Malloc, Free, Realloc, Size, Roundup, Init, Shutdown, nullptr};
    sqlite3_config(SQLITE_CONFIG_MALLOC, &s.mem);
    sqlite3_initialize();
    s.real = sqlite3_vfs_find(nullptr);
    s.vfs = *s.real;
    s.vfs.zName = "orb-faults";
    s.vfs.szOsFile = static_cast<int>(sizeof(File)) + s.real->szOsFile;
    s.vfs.pAppData = nullptr;
    s.vfs.xOpen = xOpen;
    s.vfs.xDelete = xDelete;
    s.vfs.xAccess = xAccess;
    s.vfs.xFullPathname = xFullPathname;
    s.vfs.xDlOpen = xDlOpen;
    s.vfs.xDlError = xDlError;
    s.vfs.xDlSym = xDlSym;
    s.vfs.xDlClose = xDlClose;
    s.vfs.xRandomness = xRandomness;
    s.vfs.xSleep = xSleep;
    s.vfs.xCurrentTime = xCurrentTime;
    s.vfs.xGetLastError = xGetLastError;
    s.vfs.xCurrentTimeInt64 = xCurrentTimeInt64;
    s.vfs.iVersion = 2;  // no system-call overrides
    sqlite3_vfs_register(&s.vfs, 1);
}

// Counts syncs, writes and allocations from here on; with a fault, fires it at the `at`-th of its kind.
inline void Arm(Fault fault, int at) {
    State& s = S();
    s.fault = fault;
    s.at = at;
    s.syncs = s.writes = s.allocs = 0;
    s.fired = s.dead = false;
    s.counting = true;
}

// The machine loses power: every tracked file goes back to what the disk is sure to hold (Torn: with
// part of what was not yet synced). Then the VFS passes everything through until armed again.
inline void PowerOff() {
    State& s = S();
    const bool torn = s.fault == Fault::Torn && s.fired;
    for (auto& [path, t] : s.files) {
        std::optional<std::string> bytes = t.durable;
        if (torn && !t.unsynced.empty()) {
            if (!bytes) bytes = std::string();
            for (size_t k = 0; k < t.unsynced.size(); ++k) {
                const Write& w = t.unsynced[k];
                if (w.truncate) {
                    bytes->resize(static_cast<size_t>(w.at));
                    continue;
                }
                const std::string part = k + 1 == t.unsynced.size() ? w.bytes.substr(0, w.bytes.size() / 2) : w.bytes;
                if (bytes->size() < static_cast<size_t>(w.at) + part.size()) bytes->resize(static_cast<size_t>(w.at) + part.size());
                bytes->replace(static_cast<size_t>(w.at), part.size(), part);
            }
        }
        if (bytes) WriteBytes(path, *bytes);
        else ::unlink(path.c_str());
    }
    s.files.clear();
    s.fault = Fault::None;
    s.counting = s.fired = s.dead = false;
}

}  // namespace orb::test::faults
