#pragma once
// Haptics glue: turns the game's vibration requests into haptics-library calls while the switch is on.
// A plain object, not a component: created on first use, lives to the end of the run, untouched by reloads.
namespace orb {

class VibrationManager {
public:
    static VibrationManager& Instance();

    // Not stored: every run starts with vibration on.
    bool isVibrate = true;

    void SoftVibration();
    void LightVibration();
    void MediumVibration();
    void HeavyVibration();
    void FailureVibration();
    void SelectionVibration();  // ignores the switch
    void TransientHaptic();
    void ContinueVibaration(float intensity, float sharpnes, float duration);
    void StopVibration();
    void StopContinueVibration();  // ignores the switch
    void PlayAHAP(int index);      // no patterns ship with the game

private:
    VibrationManager() = default;
};

}  // namespace orb
