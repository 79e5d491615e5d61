#pragma once
// The platform share sheet: one file with its MIME type, a text and a link. Built fresh for each share:
//   ShareSheet().AddFile(path, "image/png").SetText("...").SetLink("https://...").Share();
// Desktop stand-in: the file is copied into the user's pictures folder (XDG_PICTURES_DIR, else
// <data folder>/shares/) as <product>-<local date and time>.png, never over another file, and a
// short notice says where ("Saved to Pictures/<product>-2026-12-26-104512.png"); --verbose prints
// the full path.
// Events: `share` {file, mime, text, link, copy, ok}.
#include <string>

namespace orb {

class ShareSheet {
public:
    ShareSheet& AddFile(const std::string& path, const std::string& mime);
    ShareSheet& SetText(const std::string& text);
    ShareSheet& SetLink(const std::string& link);
    // Opens the sheet; nothing comes back to the game. True when the stand-in copied the file.
    bool Share();

    const std::string& file() const { return file_; }
    const std::string& mime() const { return mime_; }
    const std::string& text() const { return text_; }
    const std::string& link() const { return link_; }

private:
    std::string file_, mime_, text_, link_;
};

}  // namespace orb
