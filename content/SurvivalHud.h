#pragma once
// What the HUD says about staying alive, beyond the gauges:
// - the last 20 s of air and the last tenth of the flashlight (with nothing
//   spare to refill them) pulse a red or amber edge, show a caption and sound;
// - dead (once the death caption shows, not under a scare picture), the
//   screen says what to do and how far the nearest capsule is, how
//   many lives are left and what the next death costs, and every capsule is
//   marked through walls (a bright frame, an icon and its distance; at the
//   screen's edge when it is off screen);
// - a dead friend's place is marked for the others.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Vector3.h"

namespace karvoth {

class GeneralScr;
class Text;

// Stretches an interface element over its parent.
void FillParent(GameObject* o);

class SurvivalHudScr : public Component {
public:
    static constexpr float kLowOxygen = 20.0f;     // seconds of air left
    static constexpr float kLowBattery = 0.1f;     // share of the flashlight's charge
    static constexpr float kWarnEvery = 2.0f;      // seconds between warning sounds

    // Built by the HUD: the warning edge and caption, the death lines, the marker prototypes' parent.
    Handle<GameObject> WarnEdge, WarnCaption, DeathLines, Markers;

    void Update() override;

    // What the warning caption says now ("" when none), for tests.
    const std::string& warning() const { return warning_; }

private:
    void UpdateWarnings(GeneralScr& g, float dt);
    void UpdateDeath(GeneralScr& g);
    // Places one marker per point (reusing the children of Markers).
    void PlaceMarkers(const std::vector<Vector3>& points, const std::vector<std::string>& labels);

    std::string warning_;
    float pulse_ = 0.0f, nextSound_ = 0.0f;
    bool wasLowOxygen_ = false, wasLowBattery_ = false;
};

}  // namespace karvoth
