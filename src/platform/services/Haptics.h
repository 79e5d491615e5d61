#pragma once
// The haptics library. On the desktop every call is recorded as a `haptic` event with its arguments
// and, where SDL has a rumble-capable game controller open, turned into a rumble.
//   preset:     {action: "preset", preset}
//   transient:  {action: "transient", intensity, sharpness}
//   continuous: {action: "continuous", intensity, sharpness, duration}
//   stop:       {action: "stop"}
#include <string>

namespace orb {

enum class HapticPreset { Selection, Success, Warning, Failure, LightImpact, MediumImpact, HeavyImpact, RigidImpact, SoftImpact };

class Haptics {
public:
    static void PlayPreset(HapticPreset p);
    // By name ("SoftImpact", ...); an unknown name is refused with one stderr line and no event.
    static bool PlayPreset(const std::string& name);
    // intensity and sharpness 0..1 (clamped)
    static void Transient(float intensity, float sharpness);
    static void Continuous(float intensity, float sharpness, float duration);
    static void Stop();
    static const char* PresetName(HapticPreset p);
};

}  // namespace orb
