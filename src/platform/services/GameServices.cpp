#include "platform/services/GameServices.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include "platform/Product.h"
#include "platform/DataFiles.h"
#include "platform/Engine.h"
#include "platform/EventLog.h"
#include "platform/GameObject.h"
#include "platform/Settings.h"
#include "platform/StoreFile.h"
#include "platform/web/Page.h"
#include "platform/World.h"
#include "platform/services/ScreenCapture.h"
#include "platform/services/ServiceOverlay.h"
#include "platform/services/WebOpener.h"
#include "platform/ui/Text.h"

namespace orb {

namespace {

// Also what sqlite_schema holds for our table, which the schema check compares against.
constexpr const char* kSchema = "CREATE TABLE best(board TEXT PRIMARY KEY, score REAL NOT NULL)";

struct Board {
    std::map<std::string, double> best;
    std::map<std::string, std::string> titles;
    std::set<std::string> dirty;
    sqlite3* db = nullptr;
    std::string forPath;  // the path Load was last asked for; dbPath is that with the folder resolved
    std::string dbPath;
    bool loaded = false;
    bool complained = false;
    bool backupDue = false;  // the file held scores at the open; none written yet this run
    Settings::Recovery recovered = Settings::Recovery::None;
    Ref<GameObject> view;

    void Complain(const std::string& what) {
        if (complained) return;
        complained = true;
        std::fprintf(stderr, "leaderboard: %s; scores are kept in memory\n", what.c_str());
    }

    void CloseDb() {
        if (db) sqlite3_close(db);
        db = nullptr;
    }

    // Opens the file for the current data folder, loading what it holds into memory.
    void Load() {
        // With no store open (tests, tools) scores live in memory only, never in the user's folder.
        std::string dir = Settings::DataDir();
        std::string path = dir.empty() ? std::string() : ScreenCapture::PathCombine(dir, std::string(DataFiles::kLeaderboard));
        if (loaded && path == forPath) return;
        CloseDb();
        best.clear();
        dirty.clear();
        complained = false;
        recovered = Settings::Recovery::None;
        loaded = true;
        forPath = dbPath = path;
        if (path.empty()) return;
        dbPath = StoreFile::ResolvedPath(path);
        if (Settings::FolderInUseElsewhere()) {
            Complain("another copy of the game is using " + dir);
            LoadReadOnly();
            return;
        }
        std::string why;
        Opened r = Opened::Damaged;
        if (std::optional<std::string> notFile = StoreFile::NotAFile(dbPath)) why = *notFile;
        else r = OpenFile(&why);
        if (r == Opened::Damaged) {
            // Kept, never deleted: the player's best scores are still in the copy.
            CloseDb();
            std::string err;
            if (auto aside = StoreFile::MoveAside(dbPath, &err)) {
                const bool restored = StoreFile::RestoreBackup(dbPath, [](sqlite3* h) { return Check(h, nullptr) == Opened::Ok; }, &err);
                recovered = restored ? Settings::Recovery::FromBackup : Settings::Recovery::Fresh;
                std::fprintf(stderr, "leaderboard: %s is unreadable (%s); moved aside to %s, %s\n", dbPath.c_str(), why.c_str(),
                             aside->c_str(), restored ? "going on from the copy kept before the last saved change" : "starting a fresh leaderboard");
                r = OpenFile(&why);
            } else {
                why += "; could not move it aside: " + err;
                r = Opened::Failed;
            }
        }
        if (r != Opened::Ok) {
            Complain(why.empty() ? "cannot open " + dbPath : "cannot use " + dbPath + ": " + why);
            CloseDb();
            LoadReadOnly();
            return;
        }
        LoadRows(db);
    }

    // The scores as last saved, for a file this run may not write.
    void LoadReadOnly() {
        struct stat st{};
        if (::lstat(dbPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
        StoreFile::ReadOnly(dbPath, [this](sqlite3* h) { return Check(h, nullptr) == Opened::Ok && LoadRows(h); });
    }

    bool LoadRows(sqlite3* h) {
        best.clear();
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v2(h, "SELECT board, score FROM best", -1, &st, nullptr);
        if (rc == SQLITE_OK) {
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                const unsigned char* b = sqlite3_column_text(st, 0);
                if (b) best[reinterpret_cast<const char*>(b)] = sqlite3_column_double(st, 1);
            }
        }
        sqlite3_finalize(st);
        return rc == SQLITE_DONE;
    }

    enum class Opened { Ok, Damaged, Failed };

    // Integrity and schema of an open file; Empty counts as sound (the table is made on open).
    static Opened Check(sqlite3* h, std::string* why, StoreFile::Schema* schemaOut = nullptr) {
        int rc = SQLITE_OK;
        std::string text;
        auto cannotRead = [&] {
            const bool damaged = StoreFile::IsCorruptCode(rc);
            text = damaged ? sqlite3_errstr(rc) : sqlite3_errmsg(h);
            return damaged ? Opened::Damaged : Opened::Failed;
        };
        Opened out = Opened::Ok;
        // Rows out of key order would make the upsert's lookup miss and add a second row for a board,
        // so the next start might read the lower score.
        std::optional<std::string> problem = StoreFile::IntegrityProblem(h, &rc);
        StoreFile::Schema schema = StoreFile::Schema::Empty;
        std::string foreign;
        if (rc != SQLITE_OK) {
            out = cannotRead();
        } else if (problem) {
            text = "integrity_check: " + *problem;
            out = Opened::Damaged;
        } else if (schema = StoreFile::ReadSchema(h, "best", kSchema, &rc, &foreign); rc != SQLITE_OK) {
            out = cannotRead();
        } else if (schema == StoreFile::Schema::Foreign) {
            text = "not " + Product::Article() + " leaderboard (unexpected " + foreign + ")";
            out = Opened::Damaged;
        }
        if (why) *why = text;
        if (schemaOut) *schemaOut = schema;
        return out;
    }

    // Opens dbPath and checks it is a sound leaderboard (or empty, when the table is made).
    Opened OpenFile(std::string* why) {
        CloseDb();
        why->clear();
        if (sqlite3_open_v2(dbPath.c_str(), &db, StoreFile::OpenFlags(), nullptr) != SQLITE_OK) {
            *why = sqlite3_errmsg(db);
            return Opened::Failed;
        }
        // Until the checks pass a close must leave the file and its -wal as found.
        StoreFile::HoldCheckpoints(db);
        // Never wait on a lock or the disk inside a frame: a busy file fails at once and is retried later.
        sqlite3_busy_timeout(db, 0);
        StoreFile::Schema schema = StoreFile::Schema::Empty;
        if (Opened r = Check(db, why, &schema); r != Opened::Ok) return r;
        // FULL: a score is on disk once the end of the frame that set it has flushed it, as the
        // settings are; a flush is one small commit per finished level, so the fsync costs nothing seen.
        sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr);
        if (schema == StoreFile::Schema::Empty && sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) {
            *why = sqlite3_errmsg(db);
            return Opened::Failed;
        }
        StoreFile::ReleaseCheckpoints(db);
        // Kept before this run's first write (Flush), as the settings keep theirs.
        backupDue = schema == StoreFile::Schema::Ours;
        return Opened::Ok;
    }

    void Flush() {
        if (dirty.empty() || !db) return;
        if (backupDue) {
            backupDue = false;
            std::string err;
            if (!StoreFile::KeepBackup(db, dbPath, &err)) std::fprintf(stderr, "leaderboard: %s\n", err.c_str());
        }
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db,
                               "INSERT INTO best(board, score) VALUES(?1, ?2) "
                               "ON CONFLICT(board) DO UPDATE SET score = excluded.score WHERE excluded.score > best.score",
                               -1, &st, nullptr) != SQLITE_OK) {
            Complain(sqlite3_errmsg(db));
            return;
        }
        const size_t before = dirty.size();
        for (auto it = dirty.begin(); it != dirty.end();) {
            sqlite3_reset(st);
            // A bind that fails (out of memory) leaves the board NULL, which the key still admits: the
            // score would be stored under no board and reported saved.
            int rc = sqlite3_bind_text(st, 1, it->c_str(), -1, SQLITE_STATIC);
            if (rc == SQLITE_OK) rc = sqlite3_bind_double(st, 2, best[*it]);
            if (rc == SQLITE_OK) rc = sqlite3_step(st);
            if (rc == SQLITE_DONE) {
                it = dirty.erase(it);
            } else {
                Complain(sqlite3_errmsg(db));
                break;
            }
        }
        sqlite3_finalize(st);
        if (dirty.size() < before) web::PersistStorage();
    }
};

Board& B() {
    static Board b;
    return b;
}

class ServicesSystem : public EngineSystem {
public:
    void EndFrame() override {
        B().Flush();
        WebOpener::Reap();
    }
};

std::string FormatScore(double s) {
    char buf[64];
    if (std::fabs(s - std::round(s)) < 1e-9 && std::fabs(s) < 1e15) std::snprintf(buf, sizeof buf, "%.0f", s);
    else std::snprintf(buf, sizeof buf, "%.2f", s);
    return buf;
}

}  // namespace

void GameServices::Install() {
    static ServicesSystem sys;
    Engine::Get().AddSystem(&sys, Phase::Late);
}

void GameServices::ReportScore(double score, const std::string& id) {
    EventLog::Record("leaderboard", {{"action", "report"}, {"board", id}, {"score", score}});
    if (!std::isfinite(score)) return;
    Board& b = B();
    b.Load();
    auto it = b.best.find(id);
    if (it == b.best.end() || score > it->second) {
        b.best[id] = score;
        b.dirty.insert(id);
    }
}

std::optional<double> GameServices::BestScore(const std::string& id) {
    Board& b = B();
    b.Load();
    auto it = b.best.find(id);
    if (it == b.best.end()) return std::nullopt;
    return it->second;
}

std::vector<GameServices::Entry> GameServices::Entries() {
    Board& b = B();
    b.Load();
    std::vector<Entry> out;
    for (const auto& [board, s] : b.best) out.push_back({board, s});
    return out;
}

void GameServices::SetTitle(const std::string& id, const std::string& title) {
    if (title.empty()) B().titles.erase(id);
    else B().titles[id] = title;
}

std::string GameServices::Title(const std::string& id) {
    const auto& titles = B().titles;
    auto it = titles.find(id);
    return it == titles.end() ? id : it->second;
}

void GameServices::ShowLeaderboard(const std::string& id) {
    std::optional<double> best = BestScore(id);
    EventLog::Record("leaderboard", {{"action", "show"}, {"board", id}, {"score", best ? Json(*best) : Json()}});
    CloseLeaderboard();
    GameObject* root = ServiceOverlay::MakeCanvas("GameServicesLeaderboard", 900);
    B().view = root;
    GameObject* panel =
        ServiceOverlay::Panel(root->transform(), "Dim", {0, 0}, {1, 1}, {0.05f, 0.07f, 0.12f, 0.92f}, [] { GameServices::CloseLeaderboard(); });
    Transform* p = panel->transform();
    ServiceOverlay::Label(p, "LEADERBOARD", 96, {1, 1, 1, 1}, {0.05f, 0.82f}, {0.95f, 0.92f});
    ServiceOverlay::Label(p, id.empty() ? "(no board)" : Title(id), 48, {0.7f, 0.8f, 1, 1}, {0.05f, 0.77f}, {0.95f, 0.82f});
    std::vector<Entry> rows = Entries();
    float top = 0.72f;
    if (!best) ServiceOverlay::Label(p, "No scores yet", 56, {1, 1, 1, 0.8f}, {0.05f, top - 0.05f}, {0.95f, top});
    int shown = 0;
    for (const Entry& e : rows) {
        if (shown == 12) break;
        bool mine = e.board == id;
        float y1 = top - 0.05f * (shown + (best ? 0 : 1));
        ServiceOverlay::Label(p, (mine ? "You  " : "") + Title(e.board) + "   " + FormatScore(e.best), mine ? 64 : 48,
                              mine ? Color{1, 0.85f, 0.3f, 1} : Color{1, 1, 1, 0.85f}, {0.05f, y1 - 0.05f}, {0.95f, y1});
        ++shown;
    }
    ServiceOverlay::Label(p, "Tap to close", 44, {1, 1, 1, 0.6f}, {0.05f, 0.08f}, {0.95f, 0.13f});
}

bool GameServices::IsLeaderboardShowing() {
    GameObject* v = B().view.get();
    return v && !v->destroying();
}

void GameServices::CloseLeaderboard() {
    if (GameObject* v = B().view.get()) World::Get().Destroy(v);
    B().view = nullptr;
}

void GameServices::Flush() { B().Flush(); }

bool GameServices::Unsaved() { return !B().dirty.empty(); }

Settings::Recovery GameServices::Recovered() { return B().recovered; }

void GameServices::Reset() {
    Board& b = B();
    b.Flush();
    b.CloseDb();
    b.best.clear();
    b.titles.clear();
    b.dirty.clear();
    b.loaded = false;
    b.recovered = Settings::Recovery::None;
    b.dbPath.clear();
    b.forPath.clear();
    b.view = nullptr;
}

}  // namespace orb
