/*
 * Turns haptic calls into events and game controller rumbles. Each public call that is accepted
 * records its event first and then goes through Rumble, which asks Controller for a device and
 * does nothing without one, so the events are the same with or without hardware. Presets take
 * their strength and length from a table, the other calls from their arguments after clamping.
 */
#include "platform/services/Haptics.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/EventLog.h"

namespace orb {

namespace {

// Same order as HapticPreset and kFeel: a preset's value indexes both tables, so a new preset
// needs an entry in all three at the same place.
constexpr const char* kNames[] = {"Selection", "Success", "Warning", "Failure", "LightImpact",
                                  "MediumImpact", "HeavyImpact", "RigidImpact", "SoftImpact"};

struct Feel {
    float intensity, sharpness;
    int ms;
};
// How each preset feels on a rumble motor pair: strength, how much of it goes to the fast motor, length.
constexpr Feel kFeel[] = {{0.2f, 0.9f, 25}, {0.5f, 0.6f, 120}, {0.6f, 0.4f, 150}, {0.8f, 0.3f, 250}, {0.3f, 0.7f, 35},
                          {0.5f, 0.5f, 50},  {0.8f, 0.3f, 70},  {0.7f, 0.9f, 30},  {0.4f, 0.2f, 60}};

// Keeps the opened controller between calls and looks for another once it is detached. While none
// is found every call scans again, so one plugged in later is picked up.
SDL_GameController* Controller() {
    static SDL_GameController* gc = nullptr;
    if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER)) return nullptr;
    if (gc && SDL_GameControllerGetAttached(gc)) return gc;
    if (gc) SDL_GameControllerClose(gc);
    gc = nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (!SDL_IsGameController(i)) continue;
        SDL_GameController* c = SDL_GameControllerOpen(i);
        if (c && SDL_GameControllerHasRumble(c)) {
            gc = c;
            break;
        }
        // Opened only to ask about rumble, so it is closed again before the next is tried.
        if (c) SDL_GameControllerClose(c);
    }
    return gc;
}

void Rumble(float intensity, float sharpness, int ms) {
    SDL_GameController* gc = Controller();
    if (!gc) return;
    auto level = [](float v) { return static_cast<Uint16>(std::lround(std::clamp(v, 0.0f, 1.0f) * 0xFFFF)); };
    // The slow motor comes first, then the fast one. Failure (0.8, 0.3, 250) gives 0.56 and 0.24,
    // sent as 36700 and 15728 for 250 ms.
    SDL_GameControllerRumble(gc, level(intensity * (1 - sharpness)), level(intensity * sharpness), static_cast<Uint32>(std::max(0, ms)));
}

// NaN and both infinities become 0, since clamp would let a NaN through to the integer conversion.
float Unit(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

}  // namespace

const char* Haptics::PresetName(HapticPreset p) {
    int k = static_cast<int>(p);
    return k >= 0 && k < static_cast<int>(std::size(kNames)) ? kNames[k] : "?";
}

void Haptics::PlayPreset(HapticPreset p) {
    int k = static_cast<int>(p);
    // A value cast from outside the enum gives neither event nor rumble.
    if (k < 0 || k >= static_cast<int>(std::size(kNames))) return;
    EventLog::Record("haptic", {{"action", "preset"}, {"preset", kNames[k]}});
    Rumble(kFeel[k].intensity, kFeel[k].sharpness, kFeel[k].ms);
}

bool Haptics::PlayPreset(const std::string& name) {
    for (size_t k = 0; k < std::size(kNames); ++k)
        if (name == kNames[k]) {
            // The other overload records the event, so a named preset is logged once. Names match
            // exactly, including case.
            PlayPreset(static_cast<HapticPreset>(k));
            return true;
        }
    std::fprintf(stderr, "haptics: unknown preset \"%s\"\n", name.c_str());
    return false;
}

// Events carry the arguments as given; only the motors see them clamped.
void Haptics::Transient(float intensity, float sharpness) {
    EventLog::Record("haptic", {{"action", "transient"}, {"intensity", intensity}, {"sharpness", sharpness}});
    Rumble(Unit(intensity), Unit(sharpness), 40);
}

void Haptics::Continuous(float intensity, float sharpness, float duration) {
    EventLog::Record("haptic", {{"action", "continuous"}, {"intensity", intensity}, {"sharpness", sharpness}, {"duration", duration}});
    // Limits the length to a minute: 90 seconds becomes 60000 ms, while a negative or non-finite
    // duration becomes 0.
    float d = std::isfinite(duration) ? std::clamp(duration, 0.0f, 60.0f) : 0.0f;
    Rumble(Unit(intensity), Unit(sharpness), static_cast<int>(d * 1000));
}

void Haptics::Stop() {
    EventLog::Record("haptic", {{"action", "stop"}});
    // A new rumble replaces the one running, so zero strength ends it at once.
    Rumble(0, 0, 0);
}

}  // namespace orb
