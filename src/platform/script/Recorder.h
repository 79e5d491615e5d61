#pragma once
// Writes a session as a script that replays it exactly (`--record FILE`).
//
// The script holds the seed, every stored setting as it was before the scene was built, and then what
// each frame's input was: the primary pointer, typed text, re-seeds and advert modes, each placed
// between the same two frames as in the session, with `frames N` for the frames between. Frames are
// a fixed 1/fps seconds while recording, so the frame count is the whole timing. Replaying needs the
// same --fps, --scene and --screen (the header says which) and an empty store, so that the `setting`
// lines are the only stored values.
//
// The pointer is recorded as the input system saw it at the start of each frame (position, press,
// release), so coalesced mouse motion and fast clicks inside one frame replay as they played.
// The keyboard is recorded as the input system had it at the start of each frame, keys and typed
// text in their order (`key NAME`, `key "TEXT"`); text a script typed into a field stays a `type` line.
// Each spell in the background (Background) is a `background` line between the same two frames: no
// frame ran meanwhile, so it takes no time in the replay either.
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/Engine.h"
#include "platform/Math.h"
#include "platform/script/Script.h"

namespace orb::script {

class Recorder : public EngineSystem {
public:
    struct Options {
        uint64_t seed = 1;
        int fps = 60;
        std::string scene;       // "" for the shipped game scene
        int screenW = 1080, screenH = 2340;
    };

    Recorder() = default;
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
    ~Recorder() override;

    // Opens FILE and writes the header, the seed and the stored settings. Call after the settings are
    // pre-seeded and the module hooks are filled (typeText, adsFail are wrapped here), before the scene
    // is built and before the first frame. Registers with the engine after the input system, so each
    // frame's pointer has been polled when it looks.
    bool Start(const std::string& file, const Options& o, std::string& err);
    // What a script does between frames besides the pointer: a `seed` line re-seeding mid-run (the
    // runner calls this), text typed through the typeText hook and advert modes (the wrapped hooks do).
    void Reseeded(uint64_t seed);
    void TypedByScript(const std::string& objectPath, const std::string& text);
    void AdsMode(bool fail);
    // Writes the frames since the last input and closes the file; false when a write failed.
    bool Finish(std::string& err);
    bool recording() const { return out_.is_open(); }

    void BeginFrame() override;

    // Shortest text that the script parser reads back as exactly this float.
    static std::string FloatText(float v);
    // A double-quoted script string (\" \\ \n \t \b escapes).
    static std::string Quoted(const std::string& s);

private:
    void WrapHooks();
    void Line(const std::string& s);
    void Typed(const std::string& path, const std::string& text);
    void PointerLines(std::vector<std::string>& out);
    void BackgroundLines(std::vector<std::string>& out);

    std::ofstream out_;
    std::string file_;
    std::vector<std::string> pending_;  // lines for the next frame: typed text, seeds, advert modes
    int64_t idle_ = 0;                  // frames run since the last lines were written
    int64_t spells_ = 0;                // Background::spells() as far as written
    Vec2 pos_{};                        // the pointer as the replay will have it: where Input::Reset leaves it
    bool held_ = false;
    bool failed_ = false;
};

// Reads and parses a script file; false with every error written to `err` as "FILE: script line N: ...".
bool LoadScript(const std::string& file, Script& out, std::string& err);

}  // namespace orb::script
