#pragma once
// The audio backend (OpenAL Soft) and the clip cache. The device opens on first use unless disabled;
// with none available the game runs silent after one line on stderr, and every timing rule of
// AudioSource still holds.
#include <cstdint>
#include <string>
#include <vector>

namespace orb {

struct ClipData {
    int channels = 1;
    int sampleRate = 44100;
    std::vector<int16_t> samples;  // interleaved
    bool placeholder = false;      // generated because the file was missing or unreadable
    double length() const { return sampleRate > 0 && channels > 0 ? double(samples.size()) / channels / sampleRate : 0; }
};

class Audio {
public:
    // Before first use: false keeps the device closed (headless runs, tests).
    static void SetDeviceEnabled(bool on);
    static bool hasDevice();
    // Loaded on first use and cached; never null.
    static const ClipData& Clip(const std::string& name);
    static double ClipLength(const std::string& name);
    // Parses a WAV file's bytes (PCM 8/16-bit, mono or stereo); false with a reason if unsupported.
    static bool ParseWav(const std::vector<uint8_t>& bytes, ClipData& out, std::string& why);
    // Adds the audio system to the engine (Phase::Late); the boot does it.
    static void Install();
    // Unused buffers are kept; this closes the device and empties the cache (shutdown, tests).
    static void Shutdown();
    // While held (the app in the background) no voice sounds on the device: music and effects pause
    // where they are. Released, each voice plays on as its source and the engine's pause say, so a
    // track the game paused or a dialog holds stays silent. Game time is not touched either way.
    static void Hold(bool held);
    static bool held();
};

}  // namespace orb
