#pragma once
// A self-contained computer placer on a flat disc in the world x-y plane: on each requested turn it
// drops a new magnet on a random free spot and removes every other magnet that lands too close.
// Not part of the match scene (its merge check would destroy tray magnets there).
#include <optional>

#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/Reflect.h"
#include "platform/Sequence.h"

namespace orb {

class CPUPlayer : public Component {
    ORB_COMPONENT(CPUPlayer)
public:
    static constexpr const char* kMagnetTag = "Magnet";
    // Random spots tried per placement before giving up on a full disc.
    static constexpr int kMaxSpotDraws = 100;

    Ref<Transform> circularAreaCenter;  // its world position is the disc's centre
    float circularAreaRadius = 5;       // world units
    Template magnetTemplate;            // a scene template, so the original is never a "Magnet" in play
    float mergeDistance = 1;            // world units: occupancy radius and merge distance
    bool isCPUTurn = false;

    void SetCPUTurn(bool value) { isCPUTurn = value; }

    void Start() override;

private:
    Sequence CPUPlay();
    void PlaceRandomMagnet();
    // nullopt when no free spot turned up within kMaxSpotDraws draws.
    std::optional<Vec3> GetRandomValidPosition();
    bool IsPositionOccupied(Vec3 position) const;
    void CheckForMerging(GameObject* newMagnet);
};

}  // namespace orb
