#pragma once
// Mounts that only this test process (and the programs it starts) sees, so nothing outlives it.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "support/Bytes.h"

namespace orb::test {

// Moves the process into a mount namespace of its own. A user who is not root mounts there as root
// of a user namespace of its own. Use with ASSERT_NO_FATAL_FAILURE.
inline void EnterPrivateMounts() {
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (uid == 0) {
        ASSERT_EQ(unshare(CLONE_NEWNS), 0) << std::strerror(errno);
    } else {
        ASSERT_EQ(unshare(CLONE_NEWUSER | CLONE_NEWNS), 0) << "no user namespace for a mount: " << std::strerror(errno);
        WriteBytes("/proc/self/setgroups", "deny");
        WriteBytes("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
        WriteBytes("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
    }
    ASSERT_EQ(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
}

// An empty tmpfs of `size` (say "512k") over `dir`, in the process's own mounts.
inline void MountTmpfs(const std::string& dir, const std::string& size) {
    ASSERT_NO_FATAL_FAILURE(EnterPrivateMounts());
    ASSERT_EQ(mount("tmpfs", dir.c_str(), "tmpfs", 0, ("size=" + size).c_str()), 0) << dir << ": " << std::strerror(errno);
}

}  // namespace orb::test
