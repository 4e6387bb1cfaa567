#pragma once
#include <functional>
#include <vector>

#include "engine/core/Component.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace karvoth {

class NavigationSystem;

// A path-finding agent: plans a path over the navigation mesh to its
// destination and, while it may move, moves its object along the path by
// itself every frame (after Update), never faster than maxSpeed. It moves the
// object only; turning is left to the owner (the reported rotation helps).
//
// Three parts are switched separately: the agent itself (the component's
// enabled flag: off = no movement and no search), the path search
// (searchEnabled: off = no new paths, the current one is followed) and path
// smoothing (smoothingEnabled: off = the path goes through the middles of the
// polygon edges instead of being pulled tight around corners).
class NavMeshAgent : public Component {
public:
    // Units per second; the object never moves faster.
    float maxSpeed = 3.5f;
    // Seconds between automatic searches (a setting of the level).
    float repathRate = 0.5f;
    // False keeps the object in place; the path is still kept and planned.
    bool canMove = true;
    // Whether the agent searches paths by itself (a setting of the level).
    bool canSearch = true;
    // Degrees per second for the rotation reported by MovementUpdate.
    float rotationSpeed = 360.0f;
    // The path ends once the object is this close to its end (units).
    float endReachedDistance = 0.2f;

    void SetDestination(Vector3 target);
    Vector3 destination() const { return destination_; }
    bool hasDestination() const { return hasDestination_; }

    bool searchEnabled() const { return searchEnabled_; }
    void SetSearchEnabled(bool on) { searchEnabled_ = on; }
    bool smoothingEnabled() const { return smoothingEnabled_; }
    void SetSmoothingEnabled(bool on) { smoothingEnabled_ = on; }

    // Called just before every new path search (automatic or SearchPath()),
    // in the order added. A callback may change the destination.
    std::vector<std::function<void()>> onSearchPath;

    // Reports where the object will be after `deltaTime` of movement along
    // the current path, and the rotation facing that way, without moving it.
    // With no path, canMove false or the agent disabled: the current place.
    void MovementUpdate(float deltaTime, Vector3& nextPosition, Quaternion& nextRotation);

    // Searches now (calls onSearchPath first), if the search part is enabled.
    // Returns whether a path was found.
    bool SearchPath();
    // Moves the object to `p` at once and drops the path.
    void Teleport(Vector3 p);

    bool hasPath() const { return !corners_.empty(); }
    // The path's remaining corner points, the next one first.
    const std::vector<Vector3>& path() const { return corners_; }
    bool pathComplete() const { return pathComplete_; }
    bool reachedEndOfPath() const { return reachedEnd_; }
    float remainingDistance() const;
    // Displacement of the last move divided by its frame time.
    Vector3 velocity() const { return velocity_; }
    int searchCount() const { return searchCount_; }

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    // Called by the navigation system once per frame.
    void Tick(float dt);

private:
    // Where the object ends after moving `distance` along the path; `steps`
    // receives how many corners it passed.
    Vector3 Advance(Vector3 from, float distance, size_t& passed) const;
    Quaternion TurnTowards(Vector3 from, Vector3 to, float dt) const;

    NavigationSystem* system_ = nullptr;
    Vector3 destination_;
    bool hasDestination_ = false;
    bool searchEnabled_ = true;
    bool smoothingEnabled_ = true;
    bool pathComplete_ = false;
    bool reachedEnd_ = false;
    std::vector<Vector3> corners_;
    float sinceSearch_ = 0.0f;
    bool searchedOnce_ = false;
    Vector3 velocity_;
    int searchCount_ = 0;
};

}  // namespace karvoth
