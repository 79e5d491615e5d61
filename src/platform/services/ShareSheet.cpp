#include "platform/services/ShareSheet.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string_view>

#include "platform/DataFiles.h"
#include "platform/EventLog.h"
#include "platform/GameObject.h"
#include "platform/Log.h"
#include "platform/Product.h"
#include "platform/SafeFile.h"
#include "platform/services/ScreenCapture.h"
#include "platform/services/ServiceOverlay.h"
#include "platform/web/Page.h"

namespace orb {

ShareSheet& ShareSheet::AddFile(const std::string& path, const std::string& mime) {
    file_ = path;
    mime_ = mime;
    return *this;
}
ShareSheet& ShareSheet::SetText(const std::string& text) {
    text_ = text;
    return *this;
}
ShareSheet& ShareSheet::SetLink(const std::string& link) {
    link_ = link;
    return *this;
}

namespace {

constexpr float kNoticeSeconds = 2.5f;  // game seconds the notice stays up

// The user's pictures folder as xdg-user-dir PICTURES reads it (XDG_PICTURES_DIR in
// $XDG_CONFIG_HOME/user-dirs.dirs, "$HOME/..." or absolute), or "" when none is set: the pictures
// then go to the data folder.
std::string PicturesFolder() {
    const char* home = std::getenv("HOME");
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string dirs;
    if (config && config[0] == '/') dirs = std::string(config) + "/user-dirs.dirs";
    else if (home && home[0] == '/') dirs = std::string(home) + "/.config/user-dirs.dirs";
    std::string text;
    if (dirs.empty() || !SafeFile::Read(dirs, text, 64u << 10, nullptr, true)) return "";
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        constexpr std::string_view key = "XDG_PICTURES_DIR=\"";
        if (line.rfind(key, 0) != 0 || line.size() < key.size() + 1 || line.back() != '"') continue;
        std::string v = line.substr(key.size(), line.size() - key.size() - 1);
        if (v.rfind("$HOME", 0) == 0) {
            if (!home || home[0] != '/') return "";
            v = home + v.substr(5);
        }
        // Only an absolute folder below no parent reference; the home folder itself means "none set".
        if (v.empty() || v[0] != '/' || v.find("/..") != std::string::npos) return "";
        while (v.size() > 1 && v.back() == '/') v.pop_back();
        if (home && v == home) return "";
        return v;
    }
    return "";
}

// <product>-2026-12-26-104512.png, in local time; -2, -3, ... when that name is taken, so no picture
// is ever written over.
std::string FreePictureName(const std::string& dir) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);
    const std::string stem = Product::command + "-" + stamp;
    for (int n = 1;; ++n) {
        const std::string name = stem + (n > 1 ? "-" + std::to_string(n) : "") + ".png";
        struct stat st {};
        if (::lstat(ScreenCapture::PathCombine(dir, name).c_str(), &st) != 0 && errno == ENOENT) return name;
    }
}

}  // namespace

bool ShareSheet::Share() {
    std::string copy, err;
    bool ok = false;
    std::string base = file_.empty() ? std::string() : ScreenCapture::SafeFileName(file_);
    std::string bytes;
    // A picture far larger than any screen's is no capture of ours.
    constexpr size_t kPictureCap = 256u << 20;
    if (base.empty()) {
        err = "not a file name";
    } else if (SafeFile::Read(file_, bytes, kPictureCap, &err)) {
        std::string dir = PicturesFolder();
        if (dir.empty()) dir = ScreenCapture::PathCombine(ScreenCapture::PersistentDataPath(), std::string(DataFiles::kShares));
        ok = SafeFile::EnsureFolder(dir, &err);
        if (ok) {
            copy = ScreenCapture::PathCombine(dir, FreePictureName(dir));
            ok = SafeFile::Write(copy, bytes, &err);
        }
        if (!ok) copy.clear();
    }
    EventLog::Record("share", {{"file", file_}, {"mime", mime_}, {"text", text_}, {"link", link_}, {"copy", copy}, {"ok", ok}});
    if (ok) {
        // Named as a player finds it: the folder's own name and the file.
        const std::filesystem::path p(copy);
        ServiceOverlay::Notice("Saved to " + p.parent_path().filename().string() + "/" + p.filename().string(), kNoticeSeconds);
        Log::Info("share: " + copy);
        // In a browser the copy stays in the page's storage; the player gets the picture itself.
        if (web::InPage()) web::OfferFile(base, mime_, bytes, text_, link_);
    } else {
        ServiceOverlay::Notice("The picture could not be saved", kNoticeSeconds);
        std::fprintf(stderr, "share: cannot share \"%s\": %s\n", file_.c_str(), err.c_str());
    }
    return ok;
}

}  // namespace orb
