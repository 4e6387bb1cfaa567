/*
 * Keeps a list of corner points and walks the object along it. Tick ages the search timer, lets
 * SearchPath refill corners_ when due, then steps through them with Advance and writes the new
 * position. MovementUpdate runs the same step but stores nothing, so it can predict a move.
 * OnEnable has to come first: without system_ a search fails and corners_ is left as it was.
 */
#include "engine/navigation/NavMeshAgent.h"

#include <cmath>

#include "engine/core/Engine.h"
#include "engine/navigation/NavigationSystem.h"

namespace karvoth {

void NavMeshAgent::SetDestination(Vector3 target) {
    destination_ = target;
    hasDestination_ = true;
}

// Spends distance corner by corner. With 0.35 to go and corners 0.2 and 1.2 ahead, the first is
// passed, 0.15 remains, and the result lies 0.15 beyond it with passed = 1.
Vector3 NavMeshAgent::Advance(Vector3 from, float distance, size_t& passed) const {
    passed = 0;
    Vector3 p = from;
    while (passed < corners_.size() && distance > 0.0f) {
        Vector3 to = corners_[passed];
        float d = Vector3::Distance(p, to);
        if (d <= distance) {
            p = to;
            distance -= d;
            ++passed;
        } else {
            p += (to - p) * (distance / d);
            distance = 0.0f;
        }
    }
    return p;
}

Quaternion NavMeshAgent::TurnTowards(Vector3 from, Vector3 to, float dt) const {
    Quaternion current = transform().rotation();
    Vector3 flat{to.x - from.x, 0.0f, to.z - from.z};
    // A purely vertical or zero step has no heading to look along, so the rotation stays.
    if (flat.sqrMagnitude() < 1e-10f) return current;
    return Quaternion::RotateTowards(current, Quaternion::LookRotation(flat), rotationSpeed * dt);
}

void NavMeshAgent::MovementUpdate(float deltaTime, Vector3& nextPosition,
                                  Quaternion& nextRotation) {
    Vector3 p = transform().position();
    nextPosition = p;
    nextRotation = transform().rotation();
    if (!isActiveAndEnabled() || !canMove || corners_.empty() || !(deltaTime > 0.0f)) return;
    size_t passed = 0;
    nextPosition = Advance(p, std::max(maxSpeed, 0.0f) * deltaTime, passed);
    nextRotation = TurnTowards(p, nextPosition, deltaTime);
}

bool NavMeshAgent::SearchPath() {
    if (!isActiveAndEnabled() || !searchEnabled_) return false;
    // Reset before anything can fail, so a failed search also waits repathRate before Tick
    // retries.
    sinceSearch_ = 0.0f;
    searchedOnce_ = true;
    // Callbacks run first and may move the destination.
    auto callbacks = onSearchPath;
    // Runs over a copy, so a callback may add to or clear onSearchPath without breaking the loop.
    for (auto& cb : callbacks)
        if (cb) cb();
    if (!isActiveAndEnabled() || !hasDestination_ || !system_ || !system_->hasNavMesh())
        return false;
    ++searchCount_;
    std::vector<Vector3> found;
    bool complete = false;
    if (!system_->FindPath(transform().position(), destination_, found, smoothingEnabled_,
                           &complete)) {
        // Start or goal off the mesh: stop rather than follow a stale path.
        corners_.clear();
        pathComplete_ = false;
        return false;
    }
    corners_ = std::move(found);
    pathComplete_ = complete;
    reachedEnd_ = false;
    // Drop corners we already stand on.
    Vector3 p = transform().position();
    // A corner under our feet adds nothing to the walk; if none is left, the goal is already
    // reached.
    while (!corners_.empty() && Vector3::Distance(p, corners_.front()) < 1e-3f)
        corners_.erase(corners_.begin());
    if (corners_.empty()) reachedEnd_ = true;
    return true;
}

void NavMeshAgent::Teleport(Vector3 p) {
    transform().SetPosition(p);
    corners_.clear();
    reachedEnd_ = false;
    velocity_ = Vector3::zero();
}

float NavMeshAgent::remainingDistance() const {
    if (corners_.empty()) return 0.0f;
    float d = Vector3::Distance(transform().position(), corners_.front());
    for (size_t i = 1; i < corners_.size(); ++i)
        d += Vector3::Distance(corners_[i - 1], corners_[i]);
    return d;
}

void NavMeshAgent::Tick(float dt) {
    if (!isActiveAndEnabled()) return;
    sinceSearch_ += dt;
    // The first search does not wait for repathRate.
    if (searchEnabled_ && canSearch && (!searchedOnce_ || sinceSearch_ >= repathRate)) SearchPath();
    if (!isActiveAndEnabled()) return;  // a callback may switch us off
    if (!canMove || corners_.empty() || !(dt > 0.0f)) {
        velocity_ = Vector3::zero();
        return;
    }
    Vector3 p = transform().position();
    size_t passed = 0;
    Vector3 next = Advance(p, std::max(maxSpeed, 0.0f) * dt, passed);
    corners_.erase(corners_.begin(), corners_.begin() + static_cast<std::ptrdiff_t>(passed));
    // Being close enough sets the flag but keeps the last corner, so later ticks still walk up to
    // it.
    reachedEnd_ =
        corners_.empty() ||
        (corners_.size() == 1 && Vector3::Distance(next, corners_.front()) <= endReachedDistance);
    transform().SetPosition(next);
    // Measured from the real displacement, so it drops below maxSpeed on a frame where the path
    // ends early.
    velocity_ = (next - p) / dt;
}

void NavMeshAgent::OnEnable() {
    system_ = &Navigation(engine());
    system_->Register(this);
}

void NavMeshAgent::OnDisable() {
    if (system_) system_->Unregister(this);
    velocity_ = Vector3::zero();
}

void NavMeshAgent::OnDestroy() {
    if (system_) system_->Unregister(this);
    system_ = nullptr;
}

}  // namespace karvoth
