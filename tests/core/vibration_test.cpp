// The haptics glue: which requests reach the haptics library with the switch on and off.
#include <functional>

#include "core/VibrationManager.h"
#include "support/EngineFixture.h"

namespace orb::test {
namespace {

// Sends every listed request through the shared VibrationManager, first with the switch on and
// then off, and reads back the haptic events that reached the event log. A table holds the
// expected event and whether the switch may silence it, so a new request needs one more row. The
// log is cleared before each call, which ties the events found to that call alone.
class VibrationTest : public EngineFixture {
protected:
    void TearDown() override {
        // The manager is one instance shared between tests, and the loop finishes with the switch
        // off, so it is turned on again here.
        VibrationManager::Instance().isVibrate = true;
        EngineFixture::TearDown();
    }
};

TEST_F(VibrationTest, SwitchGatesEveryRequestButSelectionAndStopContinue) {
    struct Case {
        const char* name;
        std::function<void(VibrationManager&)> call;
        Json expected;  // the haptic event's fields (without frame/time/kind); null: no event
        // True when switching vibration off must suppress the event. It has no effect on a row
        // whose expected value is null.
        bool gated;
    };
    const std::vector<Case> cases = {
        {"SoftVibration", [](VibrationManager& v) { v.SoftVibration(); }, {{"action", "preset"}, {"preset", "SoftImpact"}}, true},
        {"LightVibration", [](VibrationManager& v) { v.LightVibration(); }, {{"action", "preset"}, {"preset", "LightImpact"}}, true},
        {"MediumVibration", [](VibrationManager& v) { v.MediumVibration(); }, {{"action", "preset"}, {"preset", "MediumImpact"}}, true},
        {"HeavyVibration", [](VibrationManager& v) { v.HeavyVibration(); }, {{"action", "preset"}, {"preset", "HeavyImpact"}}, true},
        {"FailureVibration", [](VibrationManager& v) { v.FailureVibration(); }, {{"action", "preset"}, {"preset", "Failure"}}, true},
        {"SelectionVibration", [](VibrationManager& v) { v.SelectionVibration(); }, {{"action", "preset"}, {"preset", "Selection"}}, false},
        {"TransientHaptic", [](VibrationManager& v) { v.TransientHaptic(); },
         {{"action", "transient"}, {"intensity", 0.5}, {"sharpness", 0.5}}, true},
        {"ContinueVibaration", [](VibrationManager& v) { v.ContinueVibaration(0.8f, 0.25f, 1.5f); },
         {{"action", "continuous"}, {"intensity", 0.8f}, {"sharpness", 0.25f}, {"duration", 1.5f}}, true},
        {"StopVibration", [](VibrationManager& v) { v.StopVibration(); }, {{"action", "stop"}}, true},
        {"StopContinueVibration", [](VibrationManager& v) { v.StopContinueVibration(); }, {{"action", "stop"}}, false},
        {"PlayAHAP", [](VibrationManager& v) { v.PlayAHAP(3); }, nullptr, false},
    };
    for (bool on : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (on ? " on" : " off"));
            EventLog::Clear();
            VibrationManager& v = VibrationManager::Instance();
            v.isVibrate = on;
            c.call(v);
            std::vector<Json> haptics;
            for (const Json& e : EventLog::All())
                if (e["kind"] == "haptic") haptics.push_back(e);
            // SoftVibration gives one event when on and none when off, SelectionVibration gives
            // one either way, and PlayAHAP gives none either way.
            const bool expectEvent = !c.expected.is_null() && (on || !c.gated);
            // Has to stop the test on a mismatch, because the comparison below reads the first
            // element.
            ASSERT_EQ(haptics.size(), expectEvent ? 1u : 0u);
            if (expectEvent) {
                // Compares the listed fields alone, so the frame, time and kind in the logged
                // event are ignored.
                for (auto it = c.expected.begin(); it != c.expected.end(); ++it) EXPECT_EQ(haptics[0][it.key()], it.value()) << it.key();
            }
        }
    }
}

}  // namespace
}  // namespace orb::test
