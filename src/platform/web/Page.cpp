// The page's side lives in the executable's JavaScript library (app/web/); these are the calls into it.
#if defined(__EMSCRIPTEN__)
#include "platform/web/Page.h"

extern "C" {
// C linkage keeps these names unmangled, so the JavaScript library can define them by the same
// names. Flags come back as int, where nonzero means true.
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

void OfferFile(const std::string& name, const std::string& mime, const std::string& bytes, const std::string& text,
               const std::string& link) {
    // The size travels with the pointer because the bytes may contain zeros, which would end a C
    // string early. All pointers belong to the caller's strings, so the page must copy whatever it
    // needs after this call returns.
    orb_web_offer(name.c_str(), mime.c_str(), reinterpret_cast<const unsigned char*>(bytes.data()),
                  static_cast<int>(bytes.size()), text.c_str(), link.c_str());
}

}  // namespace orb::web
#endif
