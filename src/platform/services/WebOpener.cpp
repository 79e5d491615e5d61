#include "platform/services/WebOpener.h"

#include <SDL.h>
#if defined(__EMSCRIPTEN__)
#include "platform/web/Page.h"
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#endif

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string_view>
#include <vector>

#include "platform/EventLog.h"

#if !defined(__EMSCRIPTEN__)
extern char** environ;
#endif

namespace orb {

namespace {

#if defined(__EMSCRIPTEN__)
// A page has no other process to start: the browser opens the address in a new tab.
bool HasDisplay() { return web::InPage(); }
void Launch(const std::string& url) { web::OpenInNewTab(url); }
#else
std::vector<pid_t>& Children() {
    static std::vector<pid_t> c;
    return c;
}

// Only a real desktop session can show a browser: a window is up on x11 or wayland.
bool HasDisplay() {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || (std::strcmp(driver, "x11") != 0 && std::strcmp(driver, "wayland") != 0)) return false;
    const char* d = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (d && *d) || (w && *w);
}

void Launch(const std::string& url) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    std::string prog = "xdg-open";
    char* argv[] = {prog.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "xdg-open", &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) std::fprintf(stderr, "web: cannot start xdg-open: %s\n", std::strerror(rc));
    else Children().push_back(pid);
}
#endif

// The host of an authority ("[::1]:8080" gives "::1"), lower case, without a trailing dot.
std::string HostName(std::string host) {
    if (!host.empty() && host[0] == '[') {
        const size_t close = host.find(']');
        host = host.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    } else if (const size_t colon = host.rfind(':'); colon != std::string::npos) {
        host.resize(colon);
    }
    for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    while (!host.empty() && host.back() == '.') host.pop_back();
    return host;
}

bool PrivateV4(uint32_t a) {
    const uint32_t b0 = a >> 24, b1 = (a >> 16) & 0xff;
    return b0 == 0 || b0 == 10 || b0 == 127 || (b0 == 169 && b1 == 254) || (b0 == 172 && (b1 & 0xf0) == 16) ||
           (b0 == 192 && b1 == 168) || (b0 == 100 && (b1 & 0xc0) == 64);
}

// Loopback, link-local, private and carrier networks, by name or number in any form a browser
// reads as one (inet_aton takes "127.1", "0x7f.1" and "2130706433" as 127.0.0.1 too).
bool IsPrivateHost(const std::string& authority) {
    const std::string host = HostName(authority);
    if (host == "localhost" || host.ends_with(".localhost")) return true;
    in_addr v4{};
    if (inet_aton(host.c_str(), &v4)) return PrivateV4(ntohl(v4.s_addr));
    in6_addr v6{};
    if (inet_pton(AF_INET6, host.c_str(), &v6) != 1) return false;
    const uint8_t* b = v6.s6_addr;
    if (IN6_IS_ADDR_LOOPBACK(&v6) || IN6_IS_ADDR_UNSPECIFIED(&v6) || IN6_IS_ADDR_LINKLOCAL(&v6)) return true;
    if ((b[0] & 0xfe) == 0xfc) return true;  // unique local
    if (IN6_IS_ADDR_V4MAPPED(&v6)) return PrivateV4(uint32_t(b[12]) << 24 | uint32_t(b[13]) << 16 | uint32_t(b[14]) << 8 | b[15]);
    return false;
}

}  // namespace

std::string WebOpener::Encode(const std::string& url) {
    // RFC 3986's characters stay; anything else is sent as %XX, so no shell-minded handler (xdg-open
    // is a shell script) sees a backtick, a pipe or braces. `$` is valid in a URL but expands in a
    // shell, and "%24" means the same to any web server that would read it.
    static constexpr std::string_view kKept =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~:/?#[]@!&'()*+,;=%";
    std::string out;
    for (unsigned char c : url) {
        if (kKept.find(static_cast<char>(c)) != std::string_view::npos) {
            out += static_cast<char>(c);
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

std::string WebOpener::Check(const std::string& url) {
    if (url.empty()) return "empty address";
    if (url.size() > 2048) return "address longer than 2048 bytes";
    for (unsigned char c : url)
        if (c <= 0x20 || c >= 0x7F) return "address holds a space, a control character or non-ASCII text";
    std::string lower;
    for (size_t k = 0; k < url.size() && k < 8; ++k) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(url[k]))));
    size_t start;
    if (lower.rfind("https://", 0) == 0) start = 8;
    else if (lower.rfind("http://", 0) == 0) start = 7;
    else return "not an absolute http:// or https:// address";
    size_t end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    size_t at = authority.rfind('@');
    std::string host = at == std::string::npos ? authority : authority.substr(at + 1);
    if (host.empty() || host[0] == ':' || host[0] == '-') return "address has no host";
    if (!allowPrivateHosts && IsPrivateHost(host)) return "address names this machine or a private network";
    return "";
}

bool WebOpener::Open(const std::string& url) {
    std::string why = Check(url);
    if (!why.empty()) {
        std::string cut = url.substr(0, 256);
        // Once per address: a banner tapped again and again says it once, not a line per tap.
        static std::set<std::string> told;
        if (told.size() < 256 && told.insert(cut).second)
            std::fprintf(stderr, "web: refused to open \"%s\": %s\n", Encode(url.substr(0, 80)).c_str(), why.c_str());
        EventLog::Record("open-url", {{"url", cut}, {"ok", false}, {"reason", why}});
        return false;
    }
    const std::string sent = Encode(url);
    EventLog::Record("open-url", {{"url", sent}, {"ok", true}});
    Reap();
    if (HasDisplay()) Launch(sent);
    return true;
}

void WebOpener::Reap() {
#if !defined(__EMSCRIPTEN__)
    auto& c = Children();
    for (size_t k = 0; k < c.size();) {
        int status = 0;
        pid_t r = waitpid(c[k], &status, WNOHANG);
        if (r == c[k] || r < 0) c.erase(c.begin() + static_cast<long>(k));
        else ++k;
    }
#endif
}

}  // namespace orb
