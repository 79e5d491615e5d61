#pragma once
// Opens a web address with the desktop's default handler. Only absolute http:// and https:// URLs
// with a host, at most 2048 bytes, printable ASCII without spaces are accepted; anything else is
// refused with one stderr line. Accepted URLs are launched with xdg-open (posix_spawnp, no shell) only
// when a window is open on a real display; headless runs just record them.
// Events: `open-url` {url, ok} (a refused URL is recorded cut to 256 bytes, with the reason).
#include <string>

namespace orb {

class WebOpener {
public:
    static bool Open(const std::string& url);
    // Why a URL is refused, or "" when it is acceptable.
    static std::string Check(const std::string& url);
    // Reaps finished launcher processes (the services system calls it each frame).
    static void Reap();
};

}  // namespace orb
