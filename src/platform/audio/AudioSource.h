#pragma once
// A sound player on an object. Clips are assets/sounds/<name>.wav (16-bit PCM, mono or stereo); a
// missing or unreadable file plays a short generated tone instead, so nothing fails.
//
// Timing follows game time, also with no audio device and headless: a clip played at pitch p lasts
// length / p seconds of game time, and isPlaying() is true until then (forever when looping). Time
// while the source is paused, or while the engine is paused, does not count. Play() on a paused source
// resumes where it stopped; on a playing one it restarts. Hiding or destroying the object stops it.
//
// Every Play, PlayOneShot, Pause, UnPause and Stop is recorded as a `sound` event
// {action, clip, pitch, object}.
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/GameObject.h"  // GetComponent<T> of components is defined there
#include "platform/Reflect.h"

namespace orb {

class AudioSource : public Component {
    ORB_COMPONENT(AudioSource)
public:
    AudioClip clip;
    float volume = 1;
    float pitch = 1;
    bool loop = false;
    bool playOnAwake = false;  // off unless the scene asks: most sources are effects played by code

    void Play();
    void PlayOneShot(const AudioClip& c, float volumeScale = 1);  // overlaps; leaves clip and state alone
    void Pause();
    void UnPause();
    void Stop();
    bool isPlaying() const;  // the main clip or any one-shot still sounding
    bool isPaused() const { return paused_; }
    float time() const;      // seconds into the main clip (clip time, so pitch speeds it up)
    // One of its clips (the main one or a one-shot) is sounding on the output device now: false with no
    // device, and while the source, the engine or the audio as a whole (Audio::Hold) is paused.
    bool voicePlaying() const;

    void Awake() override;
    void OnDisable() override;
    void OnDestroy() override;

    // Internal (audio system).
    void Tick();
    // Plays or pauses the device's voices as the source's state says, without advancing its clock.
    void SyncVoices();

private:
    void Record(const char* action, const std::string& clipName) const;
    void ReleaseVoices();
    double pos_ = 0;        // clip seconds of the main clip
    double lastTick_ = 0;   // game time of the last advance
    bool playing_ = false;
    bool paused_ = false;
    std::string playingClip_;
    unsigned alSource_ = 0;
    struct Shot {
        std::string clip;
        double pos = 0;
        float pitch = 1;
        unsigned alSource = 0;
    };
    std::vector<Shot> shots_;
};

}  // namespace orb
