/*
 * Turns the current frame into a PNG on disk by two routes that share Frame and WritePng.
 * CaptureScreenshot cuts the requested name down to a bare file name and writes into the data
 * folder, while the script hook writes to the path it is given. Both take their pixels from the
 * one grabber kept in Grabber(), so SetFrameGrabber has to run before a capture that should show
 * the rendered picture rather than a blank one.
 */
#include "platform/services/ScreenCapture.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <utility>

#include "platform/DataFiles.h"
#include "platform/Product.h"
#include "platform/EventLog.h"
#include "platform/SafeFile.h"
#include "platform/ScriptHooks.h"
#include "platform/Screen.h"
#include "platform/Settings.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace orb {

namespace {

// Built on first use, so it can be set at any point of start-up. An empty function means that no
// grabber is set.
ScreenCapture::FrameGrabber& Grabber() {
    static ScreenCapture::FrameGrabber g;
    return g;
}

// The rendered picture, or a blank (opaque black) frame of the screen size.
bool Frame(std::vector<uint8_t>& rgba, int& w, int& h, std::string& err) {
    if (Grabber()) {
        // The signs are tested before the casts, since a negative size would turn into a huge
        // size_t. A grabber that fails is an error and does not fall back to the blank frame.
        if (Grabber()(rgba, w, h) && w > 0 && h > 0 && rgba.size() == size_t(w) * size_t(h) * 4) return true;
        err = "the renderer could not read the frame";
        return false;
    }
    w = Screen::width;
    h = Screen::height;
    // The upper limit also bounds the allocation below: 16384 x 16384 x 4 bytes is 1 GiB.
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384) {
        err = "screen size " + std::to_string(w) + "x" + std::to_string(h);
        return false;
    }
    rgba.assign(size_t(w) * size_t(h) * 4, 0);
    // Alpha is the fourth byte of each pixel: a 2x1 frame has 8 bytes, and 3 and 7 are set.
    for (size_t k = 3; k < rgba.size(); k += 4) rgba[k] = 255;
    return true;
}

}  // namespace

void ScreenCapture::SetFrameGrabber(FrameGrabber g) { Grabber() = std::move(g); }

std::string ScreenCapture::PersistentDataPath() {
    std::string d = Settings::DataDir();
    if (!d.empty()) return d;
    // No store open (tests, tools): somewhere that is not the player's own folder.
    std::error_code ec;
    // The process id keeps two runs at the same time out of each other's folder.
    return (std::filesystem::temp_directory_path(ec) / (Product::command + "-data-" + std::to_string(::getpid()))).string();
}

std::string ScreenCapture::PathCombine(const std::string& folder, const std::string& file) {
    if (folder.empty()) return file;
    if (folder.back() == '/') return folder + file;
    return folder + "/" + file;
}

std::string ScreenCapture::SafeFileName(const std::string& name) {
    // Both separators count, so "a/b\c.png" gives "c.png", and "shots/" gives an empty name, which
    // is refused below.
    size_t slash = name.find_last_of("/\\");
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    if (base.empty() || base == "." || base == ".." || base.size() > 255) return "";
    // Read as unsigned, so the bytes of UTF-8 letters are above 0x7F rather than negative, and
    // pass.
    for (unsigned char c : base)
        if (c < 0x20 || c == 0x7F) return "";
    // A picture under a store's name would replace the player's progress at the next start.
    if (DataFiles::IsReserved(base)) return "";
    return base;
}

bool ScreenCapture::WritePng(const std::string& path, const std::vector<uint8_t>& rgba, int w, int h,
                             std::string* err) {
    if (w <= 0 || h <= 0 || rgba.size() != size_t(w) * size_t(h) * 4) return false;
    std::string png;
    // Captures nothing, because the encoder takes a plain function pointer; the string arrives
    // through ctx. It appends, so the output may come in several pieces.
    auto sink = [](void* ctx, void* data, int size) {
        if (size > 0) static_cast<std::string*>(ctx)->append(static_cast<const char*>(data), static_cast<size_t>(size));
    };
    // The last argument is the bytes per row, with no padding. Encoding into memory first means
    // that a failure here leaves the file at path untouched.
    if (stbi_write_png_to_func(sink, &png, w, h, 4, rgba.data(), w * 4) == 0) {
        if (err) *err = "cannot encode the picture";
        return false;
    }
    return SafeFile::Write(path, png, err);
}

bool ScreenCapture::CaptureScreenshot(const std::string& fileName, std::string* errOut) {
    std::string err;
    std::string base = SafeFileName(fileName);
    std::string path;
    bool ok = false;
    if (base.empty()) {
        err = "not a file name";
    } else {
        if (base != fileName) std::fprintf(stderr, "screenshot: \"%s\" is saved as \"%s\" in the data folder\n", fileName.c_str(), base.c_str());
        std::string dir = PersistentDataPath();
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        path = PathCombine(dir, base);
        std::vector<uint8_t> rgba;
        int w = 0, h = 0;
        if (Frame(rgba, w, h, err)) {
            ok = WritePng(path, rgba, w, h, &err);
        }
    }
    // Recorded for success and failure alike. The path is empty only when the name was refused,
    // and then the name as requested stands in for it, cut to 256 bytes.
    EventLog::Record("screenshot", {{"file", path.empty() ? fileName.substr(0, 256) : path}, {"ok", ok}});
    if (!ok) {
        std::fprintf(stderr, "screenshot \"%s\" refused: %s\n", fileName.substr(0, 256).c_str(), err.c_str());
        if (errOut) *errOut = err;
    }
    return ok;
}

void ScreenCapture::InstallScriptHooks() {
    // The script names its own path (an output folder of its choosing), unlike the game's captures.
    ScriptHooks::screenshot = [](const std::string& file, std::string& err) -> bool {
        std::vector<uint8_t> rgba;
        int w = 0, h = 0;
        if (!Frame(rgba, w, h, err)) return false;
        std::error_code ec;
        std::filesystem::path parent = std::filesystem::path(file).parent_path();
        // A bare file name has no parent, and then there is no folder to make.
        if (!parent.empty()) std::filesystem::create_directories(parent, ec);
        return WritePng(file, rgba, w, h, &err);
    };
}

}  // namespace orb
