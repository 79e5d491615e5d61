#pragma once
// The one way files outside SQLite are written and read.
//
// Write: the bytes go to a new file beside the target (O_EXCL|O_NOFOLLOW, so nothing planted under
// that name is followed), every write and the close are checked, the file is fsynced, renamed over
// the target and the folder fsynced. So the target holds the old bytes or the new ones, whole, after
// a crash or a power loss at any point, and the call returns true only once the new bytes are on
// disk. A link under the target's name is replaced, never written through; a folder, FIFO, socket or
// device there is renamed aside to <name>.aside-<unix-time>[-N], never opened.
//
// Read: O_NOFOLLOW (unless asked to follow) and O_NONBLOCK, so a FIFO or a device never blocks the
// caller; only a regular file of at most `cap` bytes is read.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orb::SafeFile {

// What scene and script files may weigh: far above any real one (the largest shipped scene is a
// few hundred KB), low enough that a runaway file fails fast instead of exhausting memory.
constexpr size_t kInputCap = 16u << 20;

// Returns false with `err` (one line, naming the file) when the bytes may not be on disk.
bool Write(const std::string& path, std::string_view bytes, std::string* err = nullptr);

// False with `err` (the reason, without the path) when the file is missing, not a regular file, larger than `cap`, or unreadable.
// `followLinks` is for paths a person typed (a script named on the command line); files the game
// finds in its own folder are never followed out of it.
bool Read(const std::string& path, std::string& out, size_t cap, std::string* err = nullptr,
          bool followLinks = false);
bool Read(const std::string& path, std::vector<uint8_t>& out, size_t cap, std::string* err = nullptr,
          bool followLinks = false);
// The same refusals, but only the first `n` bytes of the file are read, however long it is.
bool ReadHead(const std::string& path, std::vector<uint8_t>& out, size_t n, std::string* err = nullptr,
              bool followLinks = false);

// Makes `dir` a real folder: creates it, and renames aside whatever non-folder (a link, a file)
// stands under its name first. False with `err` when that cannot be done.
bool EnsureFolder(const std::string& dir, std::string* err = nullptr);

// Renames `path` to <path><tag>-<unix-time>[-N] (the first free name), never deleting it; the new
// name, or "" with `err` set. `sideSuffixes` (such as "-wal") move along under matching names.
std::string MoveAside(const std::string& path, const char* tag, std::string* err,
                      std::initializer_list<const char*> sideSuffixes = {});

// fsync of a file or a folder (not followed if a link); 0 or the errno.
int Sync(const std::string& path);

// Test hook: called before each step of Write; a non-zero errno makes that step fail as the system
// would have, with the same clean-up. Crash stops Write right there, as a kill would, leaving
// whatever is on disk at that moment. `done` is how many bytes of the payload were written so far.
enum class Step { Create, Write, Sync, Close, Rename, SyncFolder };
constexpr int kCrash = -1;
using FaultHook = std::function<int(Step step, size_t done)>;
void SetFaultHook(FaultHook hook);

}  // namespace orb::SafeFile
