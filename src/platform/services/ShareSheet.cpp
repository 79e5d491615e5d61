#include "platform/services/ShareSheet.h"

#include <cstdio>

#include "platform/DataFiles.h"
#include "platform/EventLog.h"
#include "platform/Log.h"
#include "platform/SafeFile.h"
#include "platform/services/ScreenCapture.h"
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
        const std::string dir = ScreenCapture::PathCombine(ScreenCapture::PersistentDataPath(), std::string(DataFiles::kShares));
        copy = ScreenCapture::PathCombine(dir, base);
        ok = SafeFile::EnsureFolder(dir, &err) && SafeFile::Write(copy, bytes, &err);
        if (!ok) copy.clear();
    }
    EventLog::Record("share", {{"file", file_}, {"mime", mime_}, {"text", text_}, {"link", link_}, {"copy", copy}, {"ok", ok}});
    if (ok) {
        Log::Info("share: " + copy);
        // In a browser the copy stays in the page's storage; the player gets the picture itself.
        if (web::InPage()) web::OfferFile(base, mime_, bytes, text_, link_);
    } else {
        std::fprintf(stderr, "share: cannot share \"%s\": %s\n", file_.c_str(), err.c_str());
    }
    return ok;
}

}  // namespace orb
