#include "platform/services/ShareSheet.h"

#include <cstdio>
#include <filesystem>

#include "platform/EventLog.h"
#include "platform/services/ScreenCapture.h"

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

bool ShareSheet::Share() {
    namespace fs = std::filesystem;
    std::string copy;
    bool ok = false;
    std::string base = file_.empty() ? std::string() : ScreenCapture::SafeFileName(file_);
    std::error_code ec;
    if (!base.empty() && fs::is_regular_file(file_, ec)) {
        fs::path dir = fs::path(ScreenCapture::PersistentDataPath()) / "shares";
        fs::create_directories(dir, ec);
        copy = (dir / base).string();
        ok = fs::copy_file(file_, copy, fs::copy_options::overwrite_existing, ec) && !ec;
        if (!ok) copy.clear();
    }
    EventLog::Record("share", {{"file", file_}, {"mime", mime_}, {"text", text_}, {"link", link_}, {"copy", copy}, {"ok", ok}});
    if (ok) {
        std::fprintf(stdout, "share: %s\n", copy.c_str());
        std::fflush(stdout);
    } else {
        std::fprintf(stderr, "share: no file to share at \"%s\"\n", file_.c_str());
    }
    return ok;
}

}  // namespace orb
