#pragma once
// Runs the shipped binary (or any shell command) as a player or a script would, and keeps what it
// printed. ORB_BINARY is the built orbello, set by the build for every test executable.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/Bytes.h"

namespace orb::test {

struct RunResult {
    int code = -1;  // the exit status; -1 when it did not exit by itself (a signal, a sanitizer abort)
    std::string out, err;
    std::string output() const { return out + err; }  // both, for a failure message
};

// One shell word, whatever the text holds.
inline std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs `command` with /bin/sh; stdout and stderr are kept apart, in files that live for the call.
inline RunResult RunCommand(const std::string& command) {
    namespace fs = std::filesystem;
    std::string base = (fs::temp_directory_path() / "orb_run_XXXXXX").string();
    RunResult r;
    const int fd = ::mkstemp(base.data());
    if (fd < 0) {
        r.err = "cannot make a capture file in " + fs::temp_directory_path().string();
        return r;
    }
    ::close(fd);
    const std::string out = base + ".out", err = base + ".err";
    const int status = std::system(("( " + command + " ) >" + Quote(out) + " 2>" + Quote(err) + " </dev/null").c_str());
    r.code = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadBytes(out);
    r.err = ReadBytes(err);
    std::error_code ec;
    fs::remove(base, ec);
    fs::remove(out, ec);
    fs::remove(err, ec);
    return r;
}

// Runs orbello with `args` (already quoted where they need it) in `cwd` (empty: the test's own
// working folder); `env` is for env(1) before the binary: "-u DISPLAY SDL_VIDEODRIVER=offscreen".
inline RunResult RunOrbello(const std::string& args, const std::filesystem::path& cwd = {}, const std::string& env = "") {
    if (!std::filesystem::exists(ORB_BINARY)) {
        RunResult r;
        r.err = std::string("orbello was not built: ") + ORB_BINARY;
        return r;
    }
    std::string cmd;
    if (!cwd.empty()) cmd += "cd " + Quote(cwd.string()) + " && ";
    cmd += "env " + env + " " + Quote(ORB_BINARY) + " " + args;
    return RunCommand(cmd);
}

}  // namespace orb::test
