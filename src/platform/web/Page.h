#pragma once
// What the game asks of the browser page it runs in. Outside a browser build every call is a no-op
// (InPage() false), so callers need no build switches of their own.
#include <string>

namespace orb::web {

#if defined(__EMSCRIPTEN__)
// A browser page (rather than the node build that runs scripts).
bool InPage();
// Writes the data folder back to IndexedDB. Call after each commit to a file there; the write-back
// runs in the background, and calls made while one runs are folded into one more after it.
void PersistStorage();
// window.open in a new tab, with no access back to this page; the caller has checked the address.
void OpenInNewTab(const std::string& url);
// The browser's share sheet for a file of `bytes` named `name`, where the browser has one, else a
// download of it.
void OfferFile(const std::string& name, const std::string& mime, const std::string& bytes, const std::string& text,
               const std::string& link);
// The page is out of sight (another tab, a locked phone); its sound is suspended meanwhile.
bool PageHidden();
// After each frame shown: the first one takes the loading bar away.
void FrameShown();
// The game could not start: says why where the loading bar was.
void ShowFailure(const std::string& why);
#else
inline bool InPage() { return false; }
inline void PersistStorage() {}
inline void OpenInNewTab(const std::string&) {}
inline void OfferFile(const std::string&, const std::string&, const std::string&, const std::string&, const std::string&) {}
inline bool PageHidden() { return false; }
inline void FrameShown() {}
inline void ShowFailure(const std::string&) {}
#endif

}  // namespace orb::web
