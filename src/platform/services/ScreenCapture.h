#pragma once
// Screen capture to a PNG file in the persistent data folder.
//
// The frame comes from a grabber the renderer sets: it must return the picture of the world as it
// stands at the call (rendering it on demand if need be), RGBA8, rows top to bottom. So a capture
// taken right after hiding an object does not show it, and the file is complete when the capture call
// returns. With no grabber (headless) the picture is a blank frame of Screen::width x Screen::height.
//
// The name is a plain file name inside the data folder: only its last path component is used, so a
// capture never writes outside the folder; an empty name, "." or "..", or the name of one of the
// game's own files is refused.
// Events: `screenshot` {file, ok} (file: the full path).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orb {

class ScreenCapture {
public:
    using FrameGrabber = std::function<bool(std::vector<uint8_t>& rgba, int& w, int& h)>;
    static void SetFrameGrabber(FrameGrabber g);

    static bool CaptureScreenshot(const std::string& fileName, std::string* err = nullptr);
    // Settings::DataDir(); while no store is open (tests, tools), a temporary folder of this process.
    static std::string PersistentDataPath();
    // Folder joined with a file name by the platform's rules.
    static std::string PathCombine(const std::string& folder, const std::string& file);
    // The plain name a capture would use, or "" when refused: empty, "." or "..", control
    // characters, or the name of one of the game's own files (its stores, their side files).
    static std::string SafeFileName(const std::string& name);
    // Writes RGBA8 pixels as a PNG file, whole or not at all; false on any failure, with `err`.
    static bool WritePng(const std::string& path, const std::vector<uint8_t>& rgba, int w, int h,
                         std::string* err = nullptr);

    static void InstallScriptHooks();  // `screenshot FILE`
};

}  // namespace orb
