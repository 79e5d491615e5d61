#pragma once
// Opens a web address with the desktop's default handler. Only absolute http:// and https:// URLs
// with a host, at most 2048 bytes, printable ASCII without spaces are accepted; a host that is this
// machine or a private network (localhost, 127/8, 10/8, 172.16/12, 192.168/16, 169.254/16, 100.64/10,
// ::1, fc00::/7, fe80::/10, in any numeric form) is refused too unless allowPrivateHosts is set (the
// --allow-local-links flag, for testing against a local server). A refused URL gets one stderr line
// per address and an event each time. Accepted URLs are sent with every character outside RFC 3986's
// set (and `$`) percent-encoded, launched with xdg-open (posix_spawnp, no shell) only when a window is
// open on a real display; headless runs just record them.
// Events: `open-url` {url, ok} (url as sent; a refused URL is recorded cut to 256 bytes, with the reason).
#include <string>

namespace orb {

class WebOpener {
public:
    static bool Open(const std::string& url);
    // Why a URL is refused, or "" when it is acceptable.
    static std::string Check(const std::string& url);
    // Reaps finished launcher processes (the services system calls it each frame).
    static void Reap();
    // The address as handed to the desktop: characters outside the URL grammar, and `$`, as %XX.
    static std::string Encode(const std::string& url);
    static inline bool allowPrivateHosts = false;
};

}  // namespace orb
