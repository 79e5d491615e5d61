#pragma once
// Stored settings: a small key-value store that survives restarts and crashes.
//
// One process-wide store behind a static facade. Every read is served from an
// in-memory copy; every write updates that copy and is durable on disk (SQLite,
// WAL, synchronous=FULL) by the time the call returns, so a crash straight after
// a Set keeps it. Trouble on disk never throws and never loses a value for the
// running game: the value stays in memory and one line goes to stderr.
//
// Reading a key with a getter of another type returns the default, not a
// conversion, so a key changing type between versions reads as "unset".
//
// Not thread-safe: the game touches settings from its main thread only.
// Until Open is called (and after Close) the store is empty and memory-only.
#include <string>
#include <vector>

namespace orb {

class Settings {
public:
    // Opens (creating) <dir>/settings.db; "" means the current folder. Never
    // throws. A file that is corrupt or in the way (not a database, foreign
    // schema, fails SQLite's integrity check, a link, folder or FIFO) is renamed
    // aside to settings.db.corrupt-<unix-time>[-N] with its -wal and -shm, byte
    // for byte as found, never deleted; the backup kept before the last run's
    // first write (settings.db.bak) takes its place when it passes the same checks, else
    // a fresh store is made. A store that is healthy but unwritable (read-only
    // folder, locked, another copy of the game on the folder) is left in place
    // and its values, -wal included, are loaded read-only. Returns false when
    // writes will not reach the disk this run (memory-only); one stderr line
    // says why. Calling Open again closes the previous store first.
    static bool Open(const std::string& dir);
    // Makes one last attempt to save values whose writes failed, then empties
    // the store.
    static void Close();

    static int GetInt(const std::string& key, int def = 0);
    static float GetFloat(const std::string& key, float def = 0.0f);
    static std::string GetString(const std::string& key, const std::string& def = "");
    static void SetInt(const std::string& key, int v);
    // Bit-exact round trip, including -0.0, infinities and NaN.
    static void SetFloat(const std::string& key, float v);
    static void SetString(const std::string& key, const std::string& v);
    static bool HasKey(const std::string& key);
    static void DeleteKey(const std::string& key);

    // Every key with its type ("int", "float", "string") and value, sorted by key
    // (byte order). Only the field matching the type is meaningful.
    struct Entry {
        std::string key;
        std::string type;
        int i = 0;
        float f = 0;
        std::string s;
    };
    static std::vector<Entry> All();

    // $XDG_DATA_HOME/FOLDER, else ~/.local/share/FOLDER; created if missing.
    static std::string DefaultDataDir(const std::string& folder);
    // The folder given to Open, "." for "", or "" when not open.
    static std::string DataDir();
    // True when a store is open and writes reach the disk.
    static bool IsPersistent();
    // True when some value set this run is not on disk: the store is memory-only, or a write failed
    // and waits for the next one to succeed.
    static bool Unsaved();
    // True when Open found another process (a second copy of the game) holding the data folder: this
    // one then reads what was saved and writes nothing, to the store or the folder's other files.
    static bool FolderInUseElsewhere();
    // What Open did with a store that failed its checks: nothing (none failed), or moved it aside
    // and went on from the copy kept before the last saved change, or from fresh settings.
    enum class Recovery { None, FromBackup, Fresh };
    static Recovery Recovered();

    // Test hook: while on, Set/Delete fail to save as if the disk were full
    // (SQLITE_FULL); values keep living in memory and are saved by the first
    // write that succeeds after the hook is cleared. Survives Close/Open.
    static void InjectWriteFailure(bool on);
};

}  // namespace orb
