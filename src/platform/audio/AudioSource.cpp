/*
 * Plays clips on two tracks at once: a position counted in game time and an OpenAL voice that
 * follows it. What the game asks, such as isPlaying and time, is answered from the counted
 * position alone, so it holds with no device. Tick moves the main clip and the one-shots forward
 * and then brings the voices into line. Play, Pause, UnPause, Stop and PlayOneShot call Tick
 * first, so the time already elapsed is counted under the old state before they change it. A voice
 * number of 0 means no voice, and the helpers skip it.
 */
#include "platform/audio/AudioSource.h"

#include <AL/al.h>

#include <algorithm>
#include <cmath>

#include "platform/Engine.h"
#include "platform/EventLog.h"
#include "platform/GameObject.h"
#include "platform/audio/Audio.h"

namespace orb {

// AudioBufferFor may open the device; AudioDeviceOpen only reports on it, so freeing or querying a
// voice never opens one.
unsigned AudioBufferFor(const std::string& name);
bool AudioDeviceOpen();

ORB_IMPLEMENT_COMPONENT(AudioSource, Component)
void AudioSource::Reflect(TypeBuilder<AudioSource>& t) {
    t.Field("clip", &AudioSource::clip)
        .Field("volume", &AudioSource::volume)
        .Field("pitch", &AudioSource::pitch)
        .Field("loop", &AudioSource::loop)
        .Field("playOnAwake", &AudioSource::playOnAwake)
        .Method("Play", &AudioSource::Play)
        .Method("Pause", &AudioSource::Pause)
        .Method("UnPause", &AudioSource::UnPause)
        .Method("Stop", &AudioSource::Stop);
}

namespace {

// Slack for rounding in summed time steps: a position a hair short of the clip's length counts as
// its end, not as one more frame.
constexpr double kEps = 1e-6;

// Clip seconds a source advances per game second. A pitch of 0 or below would never end a clip; the
// phone's engines clamp it, and so does this.
double Rate(float pitch) { return std::clamp(static_cast<double>(pitch), 0.01, 3.0); }

unsigned NewAlSource(const std::string& clip) {
    unsigned buf = AudioBufferFor(clip);
    if (!buf) return 0;
    ALuint s = 0;
    alGetError();  // clear an earlier call's error, so the check below is about this one
    alGenSources(1, &s);
    if (alGetError() != AL_NO_ERROR) return 0;
    // Relative to the listener and left at the default position, the voice is not weakened by
    // distance.
    alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcei(s, AL_BUFFER, static_cast<ALint>(buf));
    return s;
}

// Voices sound only while the game runs: not behind a dialog or an advert, nor in the background.
bool VoicesRun() { return !Engine::Get().paused() && !Audio::held(); }

// Acts only on a change of state, because alSourcePlay on a voice that is already playing starts
// it again from the beginning.
void RunVoice(unsigned s, bool run) {
    if (!s) return;
    ALint state = 0;
    alGetSourcei(s, AL_SOURCE_STATE, &state);
    if (run && state != AL_PLAYING) alSourcePlay(s);
    if (!run && state == AL_PLAYING) alSourcePause(s);
}

void SyncAl(unsigned s, float pitch, float gain, bool loop, bool run) {
    if (!s) return;
    alSourcef(s, AL_PITCH, static_cast<float>(Rate(pitch)));
    alSourcef(s, AL_GAIN, std::max(0.0f, gain));
    alSourcei(s, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    RunVoice(s, run);
}

// Zeroes the caller's number, so freeing twice does nothing. With the device closed there is no
// context to call into, and only the number is dropped.
void FreeAl(unsigned& s) {
    if (s && AudioDeviceOpen()) {
        alSourceStop(s);
        alDeleteSources(1, &s);
    }
    s = 0;
}

}  // namespace

void AudioSource::Awake() {
    lastTick_ = Time::time;
    if (playOnAwake && !clip.empty()) Play();
}

void AudioSource::OnDisable() {
    // Hidden sources fall silent, as on the phone; this is not a call of the game's, so no event.
    playing_ = false;
    paused_ = false;
    pos_ = 0;
    ReleaseVoices();
}

void AudioSource::OnDestroy() { ReleaseVoices(); }

void AudioSource::ReleaseVoices() {
    FreeAl(alSource_);
    for (Shot& s : shots_) FreeAl(s.alSource);
    shots_.clear();
}

void AudioSource::Record(const char* action, const std::string& clipName) const {
    EventLog::Record("sound", {{"action", action}, {"clip", clipName}, {"pitch", pitch}, {"object", gameObject()->Path()}});
}

void AudioSource::Tick() {
    double now = Time::time;
    double dt = now - lastTick_;
    lastTick_ = now;
    if (dt < 0) dt = 0;  // a reset clock (new run)
    const bool engineRuns = VoicesRun();
    if (playing_) {
        if (!paused_) pos_ += dt * Rate(pitch);
        double len = Audio::ClipLength(playingClip_);
        // Wrapping keeps the overshoot: a 2 s loop at 1.9 that moves 0.3 lands at 0.2. A clip of
        // zero length cannot wrap, so it ends in the branch below even when looping.
        if (loop && len > 0) pos_ = std::fmod(pos_, len);
        else if (pos_ >= len - kEps) {
            playing_ = false;
            pos_ = 0;
            FreeAl(alSource_);
        }
    }
    if (playing_) SyncAl(alSource_, pitch, volume, loop, engineRuns && !paused_);
    // One-shots ignore paused_, and each runs at the pitch it started with.
    for (size_t k = 0; k < shots_.size();) {
        Shot& s = shots_[k];
        s.pos += dt * Rate(s.pitch);
        if (s.pos >= Audio::ClipLength(s.clip) - kEps) {
            FreeAl(s.alSource);
            // The next shot slides into slot k, so k is not advanced.
            shots_.erase(shots_.begin() + static_cast<long>(k));
            continue;
        }
        SyncAl(s.alSource, s.pitch, volume, false, engineRuns);
        ++k;
    }
}

// Starts or pauses voices without moving the clock, so a change of Audio::Hold is heard at once
// rather than at the next Tick.
void AudioSource::SyncVoices() {
    const bool run = VoicesRun();
    if (playing_) RunVoice(alSource_, run && !paused_);
    for (Shot& s : shots_) RunVoice(s.alSource, run);
}

// Asks the device, unlike isPlaying, which goes by the counted position.
bool AudioSource::voicePlaying() const {
    if (!AudioDeviceOpen()) return false;
    auto sounding = [](unsigned s) {
        ALint state = 0;
        if (s) alGetSourcei(s, AL_SOURCE_STATE, &state);
        return state == AL_PLAYING;
    };
    if (sounding(alSource_)) return true;
    for (const Shot& s : shots_)
        if (sounding(s.alSource)) return true;
    return false;
}

void AudioSource::Play() {
    Tick();
    Record("play", clip.name);
    if (clip.empty()) {
        playing_ = paused_ = false;
        pos_ = 0;
        ReleaseVoices();
        return;
    }
    // Only a paused clip that is still the assigned one carries on from its position; otherwise
    // Play starts from 0, even if the same clip is already playing. Read before paused_ is
    // cleared.
    bool resume = playing_ && paused_ && playingClip_ == clip.name;
    paused_ = false;
    if (resume) {
        SyncAl(alSource_, pitch, volume, loop, VoicesRun());
        return;
    }
    FreeAl(alSource_);
    playing_ = true;
    pos_ = 0;
    playingClip_ = clip.name;
    Audio::Clip(playingClip_);  // load now, not in the middle of a later frame
    alSource_ = NewAlSource(playingClip_);
    SyncAl(alSource_, pitch, volume, loop, VoicesRun());
}

void AudioSource::PlayOneShot(const AudioClip& c, float volumeScale) {
    // Without this, the next Tick would also charge the new shot with time from before it began:
    // last tick at 10.00, shot at 10.02, and it would start 0.02 s in.
    Tick();
    Record("oneshot", c.name);
    if (c.empty()) return;
    Shot s;
    s.clip = c.name;
    s.pitch = pitch;
    s.alSource = NewAlSource(c.name);
    if (s.alSource) alSourcef(s.alSource, AL_GAIN, std::max(0.0f, volume * volumeScale));
    SyncAl(s.alSource, s.pitch, volume * volumeScale, false, VoicesRun());
    shots_.push_back(s);
}

void AudioSource::Pause() {
    Tick();
    // Logged before the early return, so a call that changes nothing is still recorded, under the
    // assigned clip's name.
    Record("pause", playing_ ? playingClip_ : clip.name);
    if (!playing_) return;
    paused_ = true;
    SyncAl(alSource_, pitch, volume, loop, false);
}

void AudioSource::UnPause() {
    // Runs while paused_ is still set, so the time spent paused is not added to the position.
    Tick();
    Record("unpause", playing_ ? playingClip_ : clip.name);
    if (!playing_ || !paused_) return;
    paused_ = false;
    SyncAl(alSource_, pitch, volume, loop, VoicesRun());
}

void AudioSource::Stop() {
    Tick();
    Record("stop", playing_ ? playingClip_ : clip.name);
    playing_ = false;
    paused_ = false;
    pos_ = 0;
    // Cuts off the one-shots too, which Pause leaves running.
    ReleaseVoices();
}

bool AudioSource::isPlaying() const {
    // Counted up to now, not only to the last frame's bookkeeping.
    double dt = std::max(0.0, Time::time - lastTick_);
    // A 1 s clip at 0.9, last ticked 0.2 s ago at pitch 1, is at 1.1 and reads as finished
    // although playing_ is still set.
    if (playing_ && !paused_) {
        if (loop) return true;
        if (pos_ + dt * Rate(pitch) < Audio::ClipLength(playingClip_) - kEps) return true;
    }
    for (const Shot& s : shots_)
        if (s.pos + dt * Rate(s.pitch) < Audio::ClipLength(s.clip) - kEps) return true;
    return false;
}

float AudioSource::time() const {
    if (!playing_) return 0;
    double t = pos_;
    if (!paused_) t += std::max(0.0, Time::time - lastTick_) * Rate(pitch);
    double len = Audio::ClipLength(playingClip_);
    if (loop && len > 0) t = std::fmod(t, len);
    // A clip that ran out since the last Tick reports its length, not a time beyond it.
    return static_cast<float>(std::min(t, len));
}

}  // namespace orb
