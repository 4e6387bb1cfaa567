/*
 * Steers the hero to an item through scripted key presses, one step per Update. While walking,
 * Update tracks the best horizontal distance so far, picks a goal once through PickGoal and lets
 * Walk plan a fresh path to it each frame. On arrival, or when progress stops, a walk ends in
 * Finish, whereas a use goes through a few aiming frames before the key tap. The forward key
 * outlives a single frame, so forwardDown_ remembers whether this component holds it, and both
 * Finish and OnDestroy let it go.
 */
#include "world/ItemReachScr.h"

#include <cmath>

#include "core/GeneralScr.h"
#include "engine/core/Engine.h"
#include "engine/input/InputEvent.h"
#include "engine/input/InputSystem.h"
#include "engine/input/ScriptedInput.h"
#include "engine/math/Mathf.h"
#include "engine/navigation/NavigationSystem.h"
#include "engine/physics/Collider.h"
#include "player/HeroScr.h"
#include "player/LookWithMouse.h"

namespace karvoth {

namespace {

constexpr float kRadToDeg = 57.2957795f;
constexpr float kCornerReached = 0.25f;
constexpr int kAimFramesBeforeUse = 2;  // the cross-hair must see the item first

float Flat(Vector3 a, Vector3 b) {
    const float dx = a.x - b.x, dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

GameObject* CameraOf(GameObject& hero) {
    auto* h = hero.GetComponent<HeroScr>();
    return h ? h->CameraObj.get() : nullptr;
}

}  // namespace

Vector3 ItemReachScr::AimPoint(GameObject& item) {
    if (auto* box = item.GetComponent<BoxCollider>()) return box->bounds().center;
    return item.transform().position();
}

void ItemReachScr::Aim(GameObject& hero, Vector3 point) {
    Vector3 from = hero.transform().position();
    // Angles are taken from the camera when there is one, because the line of sight starts there
    // and not at the body's position.
    if (GameObject* cam = CameraOf(hero)) from = cam->transform().position();
    const Vector3 d = point - from;
    const float flat = std::sqrt(d.x * d.x + d.z * d.z);
    // Straight above or below there is no heading to compute, so the body keeps its yaw. Yaw 0
    // faces +z: an offset of (1, 0, 1) gives 45 degrees.
    if (flat > 1e-4f) {
        const Vector3 e = hero.transform().eulerAngles();
        hero.transform().SetEulerAngles(Vector3(e.x, std::atan2(d.x, d.z) * kRadToDeg, e.z));
    }
    // A point one unit ahead and one below gives -atan2(-1, 1), a pitch of 45 degrees.
    if (GameObject* cam = CameraOf(hero)) {
        // Positive pitch looks down.
        float pitch = -std::atan2(d.y, std::max(flat, 1e-4f)) * kRadToDeg;
        // The mouse look keeps its own pitch and writes it every frame.
        if (auto* look = cam->GetComponent<LookWithMouse>()) {
            pitch = Mathf::Clamp(pitch, look->xRotationMin, look->xRotationMax);
            look->xRotation = pitch;
        }
        cam->transform().SetLocalEulerAngles(Vector3(pitch, 0.0f, 0.0f));
    }
}

void ItemReachScr::SetForward(bool down) {
    // Only changes reach the input, so Walk can call this every frame and a second release does
    // nothing.
    if (down == forwardDown_) return;
    forwardDown_ = down;
    ScriptedInput& in = Input(engine()).script();
    if (down)
        in.PressKey(Key::W);
    else
        in.ReleaseKey(Key::W);
}

void ItemReachScr::Finish(bool stuck) {
    SetForward(false);
    Done = true;
    Stuck = stuck;
    if (stuck && Target)
        engine().log().Warning("ItemReachScr: could not get closer to " + Target->name());
    // Removes this component, not the hero. Done stops Update from acting again before the removal
    // takes effect.
    engine().Destroy(this);
}

// Covers removal in the middle of a walk, which would otherwise leave the key pressed.
void ItemReachScr::OnDestroy() {
    SetForward(false);
}

Vector3 ItemReachScr::PickGoal(GameObject& hero, GameObject& item) {
    const Vector3 at = hero.transform().position();
    const Vector3 p = item.transform().position();
    const Transform& t = item.transform();
    const Vector3 candidates[] = {p,
                                  p + t.forward() * 1.2f,
                                  p - t.forward() * 1.2f,
                                  p + t.right() * 1.2f,
                                  p - t.right() * 1.2f};
    NavigationSystem& nav = Navigation(engine());
    // If no candidate can be reached, the item's own position is returned and the stuck timer in
    // Update ends the attempt.
    Vector3 best = p;
    float bestScore = 1e30f;
    for (const Vector3& c : candidates) {
        Vector3 onMesh;
        if (!nav.SamplePosition(c, onMesh, Vector3(0.6f, 2.0f, 0.6f))) continue;
        bool complete = false;
        // Partial paths are rejected, since one that stops short at a wall could look like the
        // shortest.
        if (!nav.FindPath(at, onMesh, corners_, true, &complete) || !complete) continue;
        float length = 0.0f;
        Vector3 prev = at;
        for (const Vector3& k : corners_) {
            length += Flat(prev, k);
            prev = k;
        }
        if (length < bestScore) bestScore = length, best = onMesh;
    }
    return best;
}

void ItemReachScr::Walk(GameObject& hero, Vector3 goal) {
    const Vector3 at = hero.transform().position();
    NavigationSystem& nav = Navigation(engine());
    Vector3 onMesh = goal;
    nav.SamplePosition(goal, onMesh);
    Vector3 next = goal;
    corners_.clear();
    if (nav.FindPath(at, onMesh, corners_, true, nullptr)) {
        // Corners within 0.25 units, such as the path's start under the hero, give no useful
        // heading. With corners 0, 0.1 and 3 units away, the third is chosen; if none is far
        // enough, the hero heads straight for the goal.
        for (const Vector3& c : corners_)
            if (Flat(c, at) > kCornerReached) {
                next = c;
                break;
            }
    }
    const Vector3 d = next - at;
    if (d.x * d.x + d.z * d.z > 1e-6f) {
        const Vector3 e = hero.transform().eulerAngles();
        hero.transform().SetEulerAngles(Vector3(e.x, std::atan2(d.x, d.z) * kRadToDeg, e.z));
    }
    SetForward(true);
}

void ItemReachScr::Retarget(GameObject* target, Goal mode) {
    Target = target;
    Mode = mode;
    Done = Stuck = false;
    useFrames_ = 0;
    // The old best distance must go, or a farther new target would count as no progress from the
    // start.
    bestDistance_ = 1e30f;
    sinceBetter_ = 0.0f;
    corners_.clear();
    hasGoal_ = false;
}

void ItemReachScr::Update() {
    if (Done) return;
    GameObject* item = Target.get();
    // A vanished item ends a walk normally, but a use counts as stuck because nothing was used.
    if (!item) return Finish(Mode == Goal::Walk ? false : true);
    if (Paused) {
        SetForward(false);
        sinceBetter_ = 0.0f;
        return;
    }
    GameObject& hero = gameObject();
    const float dt = engine().time().deltaTime();

    if (useFrames_ > 0) {
        Aim(hero, AimPoint(*item));
        // Arrival sets the counter to 1, the next update raises it to 2, and the one after reaches
        // 3 and taps the key.
        if (++useFrames_ > kAimFramesBeforeUse) {
            Input(engine()).script().TapKey(Key::E);
            Finish(false);
        }
        return;
    }

    const float dist = Flat(hero.transform().position(), item->transform().position());
    // Progress must exceed 0.05 units, so jitter against an obstacle does not reset the timer.
    // From a best of 3.00, a distance of 2.96 is ignored and 2.94 counts; slow steps still add up
    // because the best stays put until then.
    if (dist + 0.05f < bestDistance_) {
        bestDistance_ = dist;
        sinceBetter_ = 0.0f;
    } else {
        sinceBetter_ += dt;
    }
    const bool arrived = dist <= StopDistance;
    const bool stuck = !arrived && sinceBetter_ > GiveUpAfter;
    if (arrived || stuck) {
        SetForward(false);
        if (Mode == Goal::Walk) return Finish(stuck);
        // Close enough or as close as it gets: let the cross-hair judge.
        useFrames_ = 1;
        Aim(hero, AimPoint(*item));
        return;
    }
    // Chosen once per target, as choosing again on the way could switch the hero from one side of
    // the item to another.
    if (!hasGoal_) {
        goal_ = PickGoal(hero, *item);
        hasGoal_ = true;
    }
    // Near the goal beside the item, the last steps go to the item itself.
    Walk(hero, Flat(hero.transform().position(), goal_) < 0.3f ? item->transform().position()
                                                               : goal_);
}

}  // namespace karvoth
