#include "platform/SafeFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "platform/web/Page.h"

namespace orb::SafeFile {
namespace {

namespace fs = std::filesystem;

FaultHook& Hook() {
    static FaultHook h;
    return h;
}

// errno to fail the step with, kCrash to stop as if killed, 0 to go on.
int Fault(Step step, size_t done) { return Hook() ? Hook()(step, done) : 0; }

void Set(std::string* err, const std::string& text) {
    if (err) *err = text;
}

std::string Folder(const std::string& path) {
    std::string dir = fs::path(path).parent_path().string();
    return dir.empty() ? "." : dir;
}

// A folder's entry (a rename into it) is durable only once the folder itself is synced.
int SyncFolder(const std::string& dir) { return Sync(dir); }

std::string Size(size_t bytes) {
    return bytes >= (1u << 20) ? std::to_string(bytes >> 20) + " MB" : std::to_string(bytes) + " bytes";
}

// Small enough that a torn write can be staged mid-file by the fault hook; the kernel merges them.
constexpr size_t kChunk = 64u << 10;

}  // namespace

void SetFaultHook(FaultHook hook) { Hook() = std::move(hook); }

int Sync(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno;
    const int rc = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return rc;
}

std::string MoveAside(const std::string& path, const char* tag, std::string* err,
                      std::initializer_list<const char*> sideSuffixes) {
    const std::string base = path + tag + "-" + std::to_string(static_cast<long long>(std::time(nullptr)));
    struct stat st{};
    for (int n = 0; n < 1000; ++n) {
        const std::string aside = n == 0 ? base : base + "-" + std::to_string(n);
        bool taken = ::lstat(aside.c_str(), &st) == 0;
        for (const char* side : sideSuffixes) taken = taken || ::lstat((aside + side).c_str(), &st) == 0;
        if (taken) continue;
        bool sides = false;
        for (const char* side : sideSuffixes) sides = sides || ::lstat((path + side).c_str(), &st) == 0;
        // Side files without their main file (a planted -wal) go aside all the same.
        if (::rename(path.c_str(), aside.c_str()) != 0 && (errno != ENOENT || !sides)) {
            Set(err, "cannot rename " + path + " aside: " + std::strerror(errno));
            return "";
        }
        for (const char* side : sideSuffixes)
            if (::lstat((path + side).c_str(), &st) == 0) ::rename((path + side).c_str(), (aside + side).c_str());
        SyncFolder(Folder(path));
        return aside;
    }
    Set(err, "cannot rename " + path + " aside: too many earlier copies");
    return "";
}

bool EnsureFolder(const std::string& dir, std::string* err) {
    struct stat st{};
    if (::lstat(dir.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        // A link here could carry every later write out of the data folder.
        if (MoveAside(dir, ".aside", err).empty()) return false;
    }
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        Set(err, "cannot make the folder " + dir + (ec ? ": " + ec.message() : ""));
        return false;
    }
    return true;
}

namespace {
// A writer killed between creating its temporary file and the rename leaves the file behind; the
// next write of the same name removes those of processes no longer running (a live one may be a
// second copy of the game in the middle of its own write). Best effort.
void RemoveDeadWritersFiles(const std::string& path) {
    const std::filesystem::path p(path);
    const std::string prefix = p.filename().string() + ".tmp-";
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(p.parent_path().empty() ? "." : p.parent_path(), ec)) {
        const std::string name = e.path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        char* end = nullptr;
        const long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
        if (pid <= 0 || *end != '-' || pid == ::getpid()) continue;
        struct stat st{};
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH && ::lstat(e.path().c_str(), &st) == 0 && S_ISREG(st.st_mode))
            ::unlink(e.path().c_str());
    }
}
}  // namespace

bool Write(const std::string& path, std::string_view bytes, std::string* err) {
    const std::string dir = Folder(path);
    struct stat st{};
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        // Opening a FIFO would block for ever and a device is not ours; rename never opens it.
        std::string why;
        if (MoveAside(path, ".aside", &why).empty()) {
            Set(err, path + " is not a regular file and " + why);
            return false;
        }
    }
    // Before this writer's own file exists, so a kill never leaves more than the last writer's.
    RemoveDeadWritersFiles(path);
    int fd = -1;
    std::string tmp;
    int rc = Fault(Step::Create, 0);
    if (rc == kCrash) return false;
    for (int n = 0; rc == 0 && n < 100; ++n) {
        tmp = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(n);
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) break;
        if (errno != EEXIST) rc = errno;
    }
    if (fd < 0) {
        Set(err, "cannot create a file in " + dir + ": " + std::strerror(rc ? rc : EEXIST));
        return false;
    }
    auto fail = [&](const char* what, int e) {
        if (fd >= 0) ::close(fd);
        ::unlink(tmp.c_str());
        Set(err, std::string("cannot ") + what + " " + path + ": " + std::strerror(e));
        return false;
    };
    size_t done = 0;
    while (done < bytes.size()) {
        if ((rc = Fault(Step::Write, done)) == kCrash) return false;
        if (rc) return fail("write", rc);
        const size_t want = std::min(kChunk, bytes.size() - done);
        const ssize_t w = ::write(fd, bytes.data() + done, want);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return fail("write", w < 0 ? errno : ENOSPC);
        done += static_cast<size_t>(w);
    }
    if ((rc = Fault(Step::Sync, done)) == kCrash) return false;
    if (rc || ::fsync(fd) != 0) return fail("sync", rc ? rc : errno);
    if ((rc = Fault(Step::Close, done)) == kCrash) return false;
    const int closed = ::close(fd);
    fd = -1;
    // NFS and full quotas report a lost write only here.
    if (rc || closed != 0) return fail("close", rc ? rc : errno);
    if ((rc = Fault(Step::Rename, done)) == kCrash) return false;
    if (rc || ::rename(tmp.c_str(), path.c_str()) != 0) return fail("rename into", rc ? rc : errno);
    if ((rc = Fault(Step::SyncFolder, done)) == kCrash) return false;
    if (rc || (rc = SyncFolder(dir)) != 0) {
        // The new bytes are in place, only their name may not survive a power loss.
        Set(err, "cannot sync the folder " + dir + ": " + std::strerror(rc));
        return false;
    }
    web::PersistStorage();
    return true;
}

namespace {
// head: the first `cap` bytes of a longer file are what the caller wants (a picture's header), not a
// refusal.
template <class Buffer>
bool ReadInto(const std::string& path, Buffer& out, size_t cap, std::string* err, bool followLinks, bool head = false) {
    out.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        Set(err, errno == ELOOP ? "is a link" : std::strerror(errno));
        return false;
    }
    struct stat st{};
    auto fail = [&](const std::string& why) {
        ::close(fd);
        out.clear();
        Set(err, why);
        return false;
    };
    if (::fstat(fd, &st) != 0) return fail(std::strerror(errno));
    if (S_ISDIR(st.st_mode)) return fail("is a folder, not a file");
    if (!S_ISREG(st.st_mode)) return fail("is not a regular file");
    if (!head && static_cast<unsigned long long>(st.st_size) > cap)
        return fail("larger than " + Size(cap));
    const size_t size = std::min(cap, static_cast<size_t>(st.st_size));
    // Room for the read that finds the end, so a file read whole is not copied to a larger buffer.
    out.reserve(head ? size : std::min(cap + 1, size + 4096));
    out.resize(size);
    size_t got = 0;
    // The size can change under us: a file grown past the cap while read is refused all the same.
    for (;;) {
        if (got == out.size() && head) break;
        if (got == out.size()) out.resize(std::min(cap + 1, out.size() + 4096));
        if (got == out.size()) return fail("larger than " + Size(cap));
        const ssize_t r = ::read(fd, out.data() + got, out.size() - got);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return fail(std::strerror(errno));
        if (r == 0) break;
        got += static_cast<size_t>(r);
    }
    out.resize(got);
    ::close(fd);
    return true;
}
}  // namespace

bool Read(const std::string& path, std::string& out, size_t cap, std::string* err, bool followLinks) {
    return ReadInto(path, out, cap, err, followLinks);
}

bool Read(const std::string& path, std::vector<uint8_t>& out, size_t cap, std::string* err, bool followLinks) {
    return ReadInto(path, out, cap, err, followLinks);
}

bool ReadHead(const std::string& path, std::vector<uint8_t>& out, size_t n, std::string* err, bool followLinks) {
    return ReadInto(path, out, n, err, followLinks, true);
}

}  // namespace orb::SafeFile
