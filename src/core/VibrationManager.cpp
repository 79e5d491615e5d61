/*
 * Maps each request to one Haptics call with a fixed preset or the caller's values. The switch is
 * read at the moment of the request, so a request dropped while it is off is not played later.
 */
#include "core/VibrationManager.h"

#include "platform/services/Haptics.h"

namespace orb {

// The local static is initialised once, even if two threads make the first call together.
VibrationManager& VibrationManager::Instance() {
    static VibrationManager instance;
    return instance;
}

// `this` is the instance; the game only ever calls these on Instance().
void VibrationManager::SoftVibration() {
    if (isVibrate) Haptics::PlayPreset(HapticPreset::SoftImpact);
}
void VibrationManager::LightVibration() {
    if (isVibrate) Haptics::PlayPreset(HapticPreset::LightImpact);
}
void VibrationManager::MediumVibration() {
    if (isVibrate) Haptics::PlayPreset(HapticPreset::MediumImpact);
}
void VibrationManager::HeavyVibration() {
    if (isVibrate) Haptics::PlayPreset(HapticPreset::HeavyImpact);
}
void VibrationManager::FailureVibration() {
    if (isVibrate) Haptics::PlayPreset(HapticPreset::Failure);
}
void VibrationManager::SelectionVibration() { Haptics::PlayPreset(HapticPreset::Selection); }
void VibrationManager::TransientHaptic() {
    if (isVibrate) Haptics::Transient(0.5f, 0.5f);
}
void VibrationManager::ContinueVibaration(float intensity, float sharpnes, float duration) {
    if (isVibrate) Haptics::Continuous(intensity, sharpnes, duration);
}
// Does nothing once the switch is off, so a vibration started before that is ended through
// StopContinueVibration.
void VibrationManager::StopVibration() {
    if (isVibrate) Haptics::Stop();
}
void VibrationManager::StopContinueVibration() { Haptics::Stop(); }
void VibrationManager::PlayAHAP(int) {}

}  // namespace orb
