#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Vector3.h"

namespace karvoth {

// Drives the local hero toward an item for headless scripts and bots, as a
// player would: it walks the hero along the navigation path by holding the
// forward key and turning the body, then (to use) aims the camera at the
// item and taps the "Use" key, so the hero's own controls do the rest.
// Added to the hero by the script operations WalkToItem and UseItem; it
// removes itself when done, stuck, or when the item is gone.
class ItemReachScr : public Component {
public:
    enum class Goal { Walk, Use };

    Handle<GameObject> Target;
    Goal Mode = Goal::Walk;
    float StopDistance = 1.5f;  // horizontal distance at which the walk ends
    float GiveUpAfter = 4.0f;   // seconds without getting closer
    bool Done = false;
    bool Stuck = false;
    // Holds the hero still (forward let go) without counting it as stuck;
    // clearing it walks on.
    bool Paused = false;

    // A new goal for the same walker: the walk starts afresh (a held forward
    // key stays held, so a bot can switch goals without a stumble).
    void Retarget(GameObject* target, Goal mode);

    void Update() override;
    void OnDestroy() override;

    // Points the hero's body (yaw) and camera (pitch) at a world point.
    static void Aim(GameObject& hero, Vector3 point);
    // The centre of an item, where a hero aims to select it.
    static Vector3 AimPoint(GameObject& item);

private:
    void Walk(GameObject& hero, Vector3 goal);
    // Where to walk: the reachable point beside the item with the shortest
    // path (a door is reached from the side the hero is on, not its middle).
    Vector3 PickGoal(GameObject& hero, GameObject& item);
    void Finish(bool stuck);
    void SetForward(bool down);

    bool forwardDown_ = false;
    int useFrames_ = 0;
    float bestDistance_ = 1e30f;
    float sinceBetter_ = 0.0f;
    std::vector<Vector3> corners_;
    bool hasGoal_ = false;
    Vector3 goal_;
};

}  // namespace karvoth
