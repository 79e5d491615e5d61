// The page's side lives in app/web/library_orbello.js; these are the calls into it.
#if defined(__EMSCRIPTEN__)
#include "platform/web/Page.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" {
int orb_web_in_page();
void orb_web_persist();
void orb_web_open(const char* url);
void orb_web_offer(const char* name, const char* mime, const unsigned char* bytes, int size, const char* text,
                   const char* link);
int orb_web_hidden();
void orb_web_frame_shown();
void orb_web_fail(const char* why);
}

namespace orb::web {

bool InPage() { return orb_web_in_page() != 0; }

void PersistStorage() { orb_web_persist(); }

void OpenInNewTab(const std::string& url) { orb_web_open(url.c_str()); }

bool PageHidden() { return orb_web_hidden() != 0; }

void FrameShown() { orb_web_frame_shown(); }

void ShowFailure(const std::string& why) { orb_web_fail(why.c_str()); }

bool OfferFile(const std::string& path, const std::string& mime, const std::string& text, const std::string& link) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    orb_web_offer(name.c_str(), mime.c_str(), bytes.data(), static_cast<int>(bytes.size()), text.c_str(), link.c_str());
    return true;
}

}  // namespace orb::web
#endif
