#include "platform/audio/Audio.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "platform/Assets.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/World.h"
#include "platform/audio/AudioSource.h"

namespace orb {

namespace {

struct Backend {
    bool enabled = true;
    bool held = false;
    bool tried = false;
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    std::map<std::string, ClipData> clips;
    std::map<std::string, unsigned> buffers;

    bool Open() {
        if (tried) return device != nullptr;
        tried = true;
        if (!enabled) return false;
#if defined(__EMSCRIPTEN__)
        // The browser's Web Audio prints nothing, and swapping fd 2 there loses stderr for good.
        device = alcOpenDevice(nullptr);
#else
        {
            // Probing backends makes ALSA and OpenAL print a screenful when there is no sound card;
            // the game says it once, below.
            std::fflush(stderr);
            int saved = dup(2);
            int null = open("/dev/null", O_WRONLY);
            if (null >= 0) dup2(null, 2);
            device = alcOpenDevice(nullptr);
            if (saved >= 0) {
                dup2(saved, 2);
                close(saved);
            }
            if (null >= 0) close(null);
        }
#endif
        if (!device) {
            Log::Info("audio: no output device; running silent");
            return false;
        }
        context = alcCreateContext(device, nullptr);
        if (!context || !alcMakeContextCurrent(context)) {
            std::fprintf(stderr, "audio: cannot start OpenAL on the device; running silent\n");
            if (context) alcDestroyContext(context);
            alcCloseDevice(device);
            context = nullptr;
            device = nullptr;
            return false;
        }
        return true;
    }
    void Close() {
        for (auto& [name, b] : buffers) alDeleteBuffers(1, &b);
        buffers.clear();
        if (context) {
            alcMakeContextCurrent(nullptr);
            alcDestroyContext(context);
        }
        if (device) alcCloseDevice(device);
        context = nullptr;
        device = nullptr;
        tried = false;
    }
};

Backend& B() {
    static Backend b;
    return b;
}

uint32_t Rd32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Rd16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// A soft beep whose pitch depends on the name, so a missing clip is still told apart by ear.
ClipData Placeholder(const std::string& name) {
    ClipData c;
    c.placeholder = true;
    c.sampleRate = 22050;
    c.channels = 1;
    uint32_t h = 2166136261u;
    for (char ch : name) h = (h ^ uint8_t(ch)) * 16777619u;
    double freq = 440.0 * std::pow(2.0, double(h % 12) / 12.0);
    int n = c.sampleRate / 4;
    c.samples.resize(n);
    for (int k = 0; k < n; ++k) {
        double t = double(k) / c.sampleRate;
        double env = std::min(1.0, k / 200.0) * (1.0 - double(k) / n);
        c.samples[k] = static_cast<int16_t>(std::lround(std::sin(2 * kPi * freq * t) * env * 8000));
    }
    return c;
}

class AudioSystem : public EngineSystem {
public:
    void LateFrame(float) override {
        for (AudioSource* s : World::Get().FindObjectsOfType<AudioSource>(true)) s->Tick();
    }
    // A clip's first play reads and decodes its file. The scene's clips, hidden sources' too, are
    // read here, while it loads, so the frames that first play them (a won level's cheer and stars,
    // the first pick and landing) do not. Kept for the process, as a first play keeps them.
    void SceneLoaded() override {
        for (AudioSource* s : World::Get().FindObjectsOfType<AudioSource>(true))
            if (!s->clip.empty()) Audio::Clip(s->clip.name);
    }
};

AudioSystem& Sys() {
    static AudioSystem s;
    return s;
}

}  // namespace

bool Audio::ParseWav(const std::vector<uint8_t>& d, ClipData& out, std::string& why) {
    if (d.size() < 12 || std::memcmp(d.data(), "RIFF", 4) != 0 || std::memcmp(d.data() + 8, "WAVE", 4) != 0) {
        why = "not a RIFF/WAVE file";
        return false;
    }
    int format = 0, channels = 0, rate = 0, bits = 0;
    const uint8_t* data = nullptr;
    size_t dataLen = 0;
    size_t pos = 12;
    while (pos + 8 <= d.size()) {
        uint32_t len = Rd32(&d[pos + 4]);
        const uint8_t* body = &d[pos + 8];
        size_t avail = d.size() - (pos + 8);
        if (std::memcmp(&d[pos], "fmt ", 4) == 0) {
            if (len < 16 || avail < 16) { why = "short fmt chunk"; return false; }
            format = Rd16(body);
            channels = Rd16(body + 2);
            rate = static_cast<int>(Rd32(body + 4));
            bits = Rd16(body + 14);
            // WAVE_FORMAT_EXTENSIBLE: the sub-format's first two bytes give the real format.
            if (format == 0xFFFE && len >= 26 && avail >= 26) format = Rd16(body + 24);
        } else if (std::memcmp(&d[pos], "data", 4) == 0) {
            data = body;
            dataLen = std::min<size_t>(len, avail);  // a truncated file plays what it has
        }
        if (len > d.size()) break;
        pos += 8 + size_t(len) + (len & 1);
    }
    if (format != 1) { why = "not PCM (format " + std::to_string(format) + ")"; return false; }
    if (channels != 1 && channels != 2) { why = std::to_string(channels) + " channels"; return false; }
    if (bits != 8 && bits != 16) { why = std::to_string(bits) + "-bit samples"; return false; }
    if (rate < 1000 || rate > 384000) { why = "sample rate " + std::to_string(rate); return false; }
    if (!data) { why = "no data chunk"; return false; }
    out = ClipData{};
    out.channels = channels;
    out.sampleRate = rate;
    size_t frameBytes = size_t(channels) * (bits / 8);
    size_t frames = dataLen / frameBytes;
    out.samples.resize(frames * channels);
    for (size_t k = 0; k < frames * channels; ++k) {
        if (bits == 16) out.samples[k] = static_cast<int16_t>(Rd16(data + 2 * k));
        else out.samples[k] = static_cast<int16_t>((int(data[k]) - 128) * 256);
    }
    return true;
}

const ClipData& Audio::Clip(const std::string& name) {
    Backend& b = B();
    auto it = b.clips.find(name);
    if (it != b.clips.end()) return it->second;
    ClipData c;
    std::string why;
    bool safe = !name.empty() && name.find_first_of("/\\") == std::string::npos && name[0] != '.';
    std::string path = AssetPath("sounds/" + name + ".wav");
    if (!safe) {
        why = "not a plain clip name";
    } else {
        std::vector<uint8_t> bytes;
        // The reader's reason: a folder or a pipe under the clip's name is not "missing".
        if (!ReadWholeFile(path, bytes, &why)) {
            if (why.empty()) why = "cannot be read";
        } else if (ParseWav(bytes, c, why) && c.samples.empty()) {
            why = "no samples";
        }
    }
    if (!why.empty()) {
        std::fprintf(stderr, "audio: clip \"%s\" (%s): %s; playing a placeholder tone\n", name.c_str(), path.c_str(), why.c_str());
        c = Placeholder(name);
    }
    return b.clips.emplace(name, std::move(c)).first->second;
}

double Audio::ClipLength(const std::string& name) { return Clip(name).length(); }

void Audio::SetDeviceEnabled(bool on) {
    Backend& b = B();
    b.enabled = on;
    if (!on && b.device) b.Close();
    if (on && !b.device) b.tried = false;
}

bool Audio::hasDevice() { return B().Open(); }

void Audio::Install() { Engine::Get().AddSystem(&Sys(), Phase::Late); }

void Audio::Shutdown() {
    B().Close();
    B().clips.clear();
    B().held = false;
}

void Audio::Hold(bool held) {
    Backend& b = B();
    if (b.held == held) return;
    b.held = held;
    for (AudioSource* s : World::Get().FindObjectsOfType<AudioSource>(true)) s->SyncVoices();
}

bool Audio::held() { return B().held; }

// Internal to the audio module: the OpenAL buffer of a clip, 0 with no device.
unsigned AudioBufferFor(const std::string& name) {
    Backend& b = B();
    if (!b.Open()) return 0;
    auto it = b.buffers.find(name);
    if (it != b.buffers.end()) return it->second;
    const ClipData& c = Audio::Clip(name);
    ALuint buf = 0;
    alGenBuffers(1, &buf);
    alBufferData(buf, c.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, c.samples.data(),
                 static_cast<ALsizei>(c.samples.size() * sizeof(int16_t)), c.sampleRate);
    b.buffers[name] = buf;
    return buf;
}

bool AudioDeviceOpen() { return B().device != nullptr; }

}  // namespace orb
