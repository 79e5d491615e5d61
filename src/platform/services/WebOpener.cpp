#include "platform/services/WebOpener.h"

#include <SDL.h>
#if defined(__EMSCRIPTEN__)
#include "platform/web/Page.h"
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#endif

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

}  // namespace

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
    return "";
}

bool WebOpener::Open(const std::string& url) {
    std::string why = Check(url);
    if (!why.empty()) {
        std::string cut = url.substr(0, 256);
        std::fprintf(stderr, "web: refused to open \"%s\": %s\n", url.substr(0, 80).c_str(), why.c_str());
        EventLog::Record("open-url", {{"url", cut}, {"ok", false}, {"reason", why}});
        return false;
    }
    EventLog::Record("open-url", {{"url", url}, {"ok", true}});
    Reap();
    if (HasDisplay()) Launch(url);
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
