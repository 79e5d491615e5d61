/*
 * Checks audio timing, event logging, clip loading and WAV parsing with the output device switched
 * off, so that playback is measured in game time. The suite writes a 0.3 s tone into a temporary
 * assets folder and points ORB_ASSETS at it; the fixture's tests then play it through an
 * AudioSource, stepping frames by hand. That folder is shared by the whole suite, and tests that
 * need odd or short-lived clips add them under names of their own. The parser cases at the end
 * need no engine and work on bytes built in memory.
 */
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Assets.h"
#include "platform/PlatformTypes.h"
#include "platform/audio/Audio.h"
#include "platform/audio/AudioSource.h"
#include "support/EngineFixture.h"

namespace orb::test {
namespace {

namespace fs = std::filesystem;

// WAV numbers are stored low byte first, whatever the machine's own order: 0x1234 becomes 34 12.
void Put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, uint16_t(v));
    Put16(b, uint16_t(v >> 16));
}

// Builds a 44-byte header followed by the samples. The override changes just the sizes the header
// declares, not the bytes written, which is how a cut-off file is made. For 6615 mono 16-bit
// frames the data is 6615 * 1 * 16 / 8 = 13230 bytes.
std::vector<uint8_t> Wav(int format, int channels, int rate, int bits, int frames, int dataBytesOverride = -1) {
    std::vector<uint8_t> b;
    int dataBytes = dataBytesOverride >= 0 ? dataBytesOverride : frames * channels * bits / 8;
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own 8-byte start: 4 bytes for WAVE, 24 for the format chunk and
    // 8 for the data chunk's header make 36, plus the samples.
    Put32(b, uint32_t(36 + dataBytes));
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(b, 16);
    Put16(b, uint16_t(format));
    Put16(b, uint16_t(channels));
    Put32(b, uint32_t(rate));
    // Bytes per second, then bytes per frame: 44100 and 2 for 16-bit mono at 22050 Hz.
    Put32(b, uint32_t(rate * channels * bits / 8));
    Put16(b, uint16_t(channels * bits / 8));
    Put16(b, uint16_t(bits));
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    Put32(b, uint32_t(dataBytes));
    for (int k = 0; k < frames * channels * bits / 8; ++k) b.push_back(uint8_t(k * 7));
    return b;
}

class AudioTest : public EngineFixture {
protected:
    static inline fs::path dir;
    static void SetUpTestSuite() {
        // Clips of known length in an assets folder of our own; no device, as on a build machine.
        dir = fs::temp_directory_path() / ("orb_audio_test_" + std::to_string(::getpid()));
        fs::create_directories(dir / "sounds");
        auto b = Wav(1, 1, 22050, 16, 6615);  // 0.3 s
        // The stream is a temporary, closed at the end of this statement, so the whole file is on
        // disk before a test asks for it.
        std::ofstream(dir / "sounds" / "tone300.wav", std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
        setenv("ORB_ASSETS", dir.c_str(), 1);
        Audio::SetDeviceEnabled(false);
    }
    static void TearDownTestSuite() {
        fs::remove_all(dir);
        unsetenv("ORB_ASSETS");
    }
    void SetUp() override {
        EngineFixture::SetUp();
        RegisterPlatformTypes();
    }
    // The source is returned unplayed. The object's name matters: the event test expects it back
    // as the path /Speaker.
    AudioSource* MakeSource(const std::string& clip, float pitch = 1) {
        GameObject* g = World::Get().CreateObject("Speaker");
        auto* s = g->AddComponent<AudioSource>();
        s->clip = {clip};
        s->pitch = pitch;
        return s;
    }
};

TEST_F(AudioTest, IsPlayingLastsTheClipLengthOverPitchAtEveryFrameRate) {
    ASSERT_FALSE(Audio::hasDevice());
    ASSERT_NEAR(Audio::ClipLength("tone300"), 0.3, 1e-9);
    struct Case {
        double fps;
        // Counted in frames of 0.2 s: 6 at 30 fps and 12 at 60 fps, so the clip is over on that
        // frame and last heard one before. At 144 fps it is 28.8, so frame 28 still plays and
        // frame 29 does not.
        int lastPlayingFrame;  // 0.3 s at pitch 1.5 is 0.2 s of game time
    };
    for (Case c : {Case{30, 5}, Case{60, 11}, Case{144, 28}}) {
        SCOPED_TRACE(testing::Message() << c.fps << " fps");
        ResetEngine();
        AudioSource* s = MakeSource("tone300", 1.5f);
        s->Play();
        EXPECT_TRUE(s->isPlaying());
        int frames = 0;
        // The limit turns a clip that fails to end into a failed check instead of an endless loop.
        while (s->isPlaying() && frames < 1000) {
            Frames(1, c.fps);
            ++frames;
        }
        // The loop also counts the frame on which the clip was found to be over, hence the minus
        // one.
        EXPECT_EQ(frames - 1, c.lastPlayingFrame);
    }
}

TEST_F(AudioTest, PausedTimeDoesNotCountAndPlayResumesAPausedClip) {
    AudioSource* s = MakeSource("tone300");
    s->Play();
    Frames(6);  // 0.1 s
    s->Pause();
    EXPECT_FALSE(s->isPlaying());
    Frames(60);
    EXPECT_NEAR(s->time(), 0.1, 1e-6);
    s->Play();  // resumes where it stopped, as the music switch relies on
    EXPECT_TRUE(s->isPlaying());
    EXPECT_NEAR(s->time(), 0.1, 1e-6);
    // Under a full-screen advert the engine is paused: game time, and the clip, stand still.
    Engine::Get().SetPaused(true);
    Frames(60);
    Engine::Get().SetPaused(false);
    EXPECT_NEAR(s->time(), 0.1, 1e-6);
    // With the 6 frames before the pause this makes 17, or 0.283 s, just short of the end. The
    // next frame is the 18th and reaches 0.3 s, so neither the pause nor the stopped engine used
    // up clip time.
    Frames(11);
    EXPECT_TRUE(s->isPlaying());
    Frames(1);
    EXPECT_FALSE(s->isPlaying());

    s->loop = true;
    s->Play();
    // 100 frames are about 1.67 s, more than five lengths of the clip, so only looping can keep it
    // playing.
    Frames(100);
    EXPECT_TRUE(s->isPlaying());
    s->Stop();
    EXPECT_FALSE(s->isPlaying());
    // Hiding the object silences it.
    s->Play();
    s->gameObject()->SetActive(false);
    EXPECT_FALSE(s->isPlaying());
}

TEST_F(AudioTest, EveryCallIsASoundEventAndMissingClipsStillPlay) {
    // 1.25 is exact in binary, so the float pitch equals the expected number in the JSON
    // comparison without a tolerance.
    AudioSource* s = MakeSource("tone300", 1.25f);
    s->Play();
    s->Pause();
    s->UnPause();
    s->Stop();
    s->PlayOneShot({"no_such_clip"});
    std::vector<Json> got;
    // Just four fields are copied from each event, so others it may carry cannot upset the
    // comparison, while order and number still count.
    for (const Json& e : EventLog::All())
        if (e["kind"] == "sound") got.push_back(Json{{"action", e["action"]}, {"clip", e["clip"]}, {"pitch", e["pitch"]}, {"object", e["object"]}});
    std::vector<Json> want;
    for (const char* a : {"play", "pause", "unpause", "stop"}) want.push_back({{"action", a}, {"clip", "tone300"}, {"pitch", 1.25}, {"object", "/Speaker"}});
    want.push_back({{"action", "oneshot"}, {"clip", "no_such_clip"}, {"pitch", 1.25}, {"object", "/Speaker"}});
    EXPECT_EQ(got, want);
    // The missing clip is a short generated tone: playing, then over.
    EXPECT_TRUE(Audio::Clip("no_such_clip").placeholder);
    EXPECT_TRUE(s->isPlaying());
    // One second is well past a quarter-second tone, which at pitch 1.25 lasts 0.2 s.
    Frames(60);
    EXPECT_FALSE(s->isPlaying());
    EXPECT_TRUE(Audio::Clip("../etc/passwd").placeholder);  // names never leave the sounds folder
}

TEST_F(AudioTest, AClipThatIsNoReadableWavFilePlaysAPlaceholderSayingWhyWithoutWaitingAndALinkIsFollowed) {
    const fs::path sounds = dir / "sounds";
    fs::create_directory(sounds / "folder.wav");
    // Opened as a stream, a pipe waits for a writer that never comes: the game would hang there.
    ASSERT_EQ(::mkfifo((sounds / "pipe.wav").c_str(), 0600), 0);
    // Despite its name the file holds one zero byte. It opens and reads normally, but is too short
    // to hold a RIFF header.
    std::ofstream(sounds / "empty.wav").put('\0');
    fs::create_symlink(sounds / "tone300.wav", sounds / "linked.wav");
    struct Case {
        const char* name;
        bool placeholder;
        double length;     // s; a placeholder is a quarter-second tone
        const char* says;  // what the line on stderr gives as the reason ("" for no line)
    };
    for (Case c : {Case{"folder", true, 0.25, "is a folder, not a file"}, Case{"pipe", true, 0.25, "is not a regular file"},
                   Case{"empty", true, 0.25, "not a RIFF/WAVE file"}, Case{"gone", true, 0.25, "No such file or directory"},
                   Case{"linked", false, 0.3, ""}}) {
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStderr();
        // The clip is first asked for while stderr is captured, because that is when the reason is
        // printed. The length is read after the capture has ended.
        const bool placeholder = Audio::Clip(c.name).placeholder;
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(placeholder, c.placeholder);
        EXPECT_NEAR(Audio::ClipLength(c.name), c.length, 1e-3);
        // Matching from the closing bracket to the semicolon pins the whole reason, so a longer
        // message that merely contains these words fails.
        if (*c.says) EXPECT_NE(said.find(std::string("): ") + c.says + ";"), std::string::npos) << said;
        else EXPECT_EQ(said, "");
    }
}

TEST_F(AudioTest, ASceneReadsItsClipsWhileItLoadsHiddenSourcesToo) {
    // Its first play then reads no file: one taken away after the load still plays whole.
    const fs::path sounds = dir / "sounds", scene = dir / "speakers.json";
    fs::copy_file(sounds / "tone300.wav", sounds / "early.wav");
    fs::copy_file(sounds / "tone300.wav", sounds / "hidden.wav");
    // Closed at the end of the statement, so the loader below reads a complete scene.
    std::ofstream(scene) << R"({"scene": "speakers", "objects": [
        {"name": "Early", "components": {"AudioSource": {"clip": "early"}}},
        {"name": "Hidden", "active": false, "components": {"AudioSource": {"clip": "hidden"}}}]})";
    std::vector<std::string> errors;
    ASSERT_TRUE(World::Get().LoadSceneFile(scene.string(), &errors)) << (errors.empty() ? "" : errors[0]);
    // Both files go before either clip is asked for by name. A clip left unread by the load would
    // now come back as a placeholder of 0.25 s, failing both checks below.
    fs::remove(sounds / "early.wav");
    fs::remove(sounds / "hidden.wav");
    for (const char* name : {"early", "hidden"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Audio::Clip(name).placeholder);
        EXPECT_NEAR(Audio::ClipLength(name), 0.3, 1e-9);
    }
}

TEST(WavParse, AcceptsPcmAndExplainsTheRest) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool ok;
        double length;
    };
    // Accepted with a length of 800 / 8000 = 0.1 s, not the 0.2 s the header claims: the length
    // follows the samples actually held.
    std::vector<uint8_t> truncated = Wav(1, 1, 8000, 16, 800, 3200);  // says 1600 frames, holds 800
    // Most refused rows change one property of an otherwise well-formed file, such as format 3 for
    // float samples. The row of x bytes is as long as a full header, so it fails on its content
    // and not its size.
    const Case cases[] = {
        {"16-bit mono", Wav(1, 1, 8000, 16, 800), true, 0.1},
        {"16-bit stereo", Wav(1, 2, 44100, 16, 4410), true, 0.1},
        {"8-bit mono", Wav(1, 1, 8000, 8, 400), true, 0.05},
        {"truncated data", truncated, true, 0.1},
        {"float samples", Wav(3, 1, 8000, 32, 10), false, 0},
        {"24-bit", Wav(1, 1, 8000, 24, 10), false, 0},
        {"six channels", Wav(1, 6, 8000, 16, 10), false, 0},
        {"not RIFF", std::vector<uint8_t>(44, 'x'), false, 0},
        {"empty", {}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipData d;
        std::string why;
        // The reason is streamed into the failure message, so a row refused by mistake says why.
        EXPECT_EQ(Audio::ParseWav(c.bytes, d, why), c.ok) << why;
        if (c.ok) {
            EXPECT_NEAR(d.length(), c.length, 1e-9);
        } else {
            EXPECT_FALSE(why.empty());
        }
    }
}

}  // namespace
}  // namespace orb::test
