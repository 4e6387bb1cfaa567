/*
 * Carries out one task at a time by steering the walker component on the hero and tapping keys
 * through the scripted input. Start and GoTo set up a held task, Go makes or releases the walker,
 * Hold stops it and Cancel drops the task. Posture and Unstick also set the walker's Paused flag,
 * and unstickUntil_ keeps Posture from releasing it during a step aside. Goals that fail are shut
 * out for a time through blacklist_ and the waypoints' retryAt.
 */
#include "bot/BotTasks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "bot/BotPerception.h"
#include "bot/BotPlanner.h"
#include "engine/core/Engine.h"
#include "engine/input/InputSystem.h"
#include "engine/input/ScriptedInput.h"
#include "player/HeroScr.h"
#include "world/ItemsScr.h"

namespace karvoth::bot {

ItemReachScr* BotTasks::Reach() const {
    GameObject* h = w_.hero();
    auto* r = h ? h->GetComponent<ItemReachScr>() : nullptr;
    // Null also when the component exists but is finished or being destroyed, so callers must test
    // the result.
    return r && !r->Done && !r->isPendingDestroy() ? r : nullptr;
}

void BotTasks::Cancel() {
    if (ItemReachScr* r = Reach()) r->Paused = true;  // kept for the next walk
    task = Task{};
    // The marker serves only as the target of a walk to a waypoint, so it goes with the task.
    if (marker_) {
        w_.engine.Destroy(marker_.get());
        marker_.reset();
    }
}

void BotTasks::Start(Task::Kind kind, GameObject& target, ItemReachScr::Goal goal,
                     const std::string& what, float now) {
    // A full reset, so the count of unsticks and the time walked start again with each task.
    task = Task{};
    task.kind = kind;
    task.what = what;
    task.started = now;
    task.target = &target;
    task.goal = goal;
    task.held = true;
    // GoTo's marker has no such component, so its itemId stays -1 and the blacklist ignores it.
    if (auto* it = target.GetComponent<ItemsScr>()) task.itemId = it->ID;
    // A live walker is turned to the new target but kept still; without one, Go makes it later.
    if (ItemReachScr* r = Reach()) {
        r->Retarget(&target, goal);
        r->Paused = true;
        r->StopDistance = goal == ItemReachScr::Goal::Walk ? 0.8f : 1.5f;
    }
}

void BotTasks::Hold() {
    if (ItemReachScr* r = Reach()) r->Paused = true;
    task.held = true;
}

void BotTasks::Go() {
    if (!task.target) return;
    ItemReachScr* r = Reach();
    if (!r) {
        GameObject* h = w_.hero();
        // The task stays held in this case, so Go has to be called again on a later frame.
        if (h->GetComponent<ItemReachScr>())
            return;  // the last one leaves at the end of this frame
        r = h->AddComponent<ItemReachScr>();
        r->Target = task.target;
        r->Mode = task.goal;
        r->GiveUpAfter = 3.0f;
        r->StopDistance = task.goal == ItemReachScr::Goal::Walk ? 0.8f : 1.5f;
    }
    r->Paused = false;
    task.held = false;
}

bool BotTasks::GoTo(int waypoint, Task::Kind kind, float now, const std::string& what) {
    if (waypoint < 0) return false;
    // Must come before the new marker is made, or it would destroy that one.
    Cancel();
    marker_ = w_.engine.CreateGameObject("BotWaypoint");
    marker_->transform().SetPosition(eyes_.waypoints[size_t(waypoint)].at);
    Start(kind, *marker_.get(), ItemReachScr::Goal::Walk, what, now);
    // Set after Start, which would wipe it.
    task.waypoint = waypoint;
    return true;
}

bool BotTasks::TaskRoute(Route* route) const {
    GameObject* t = task.target.get();
    if (!t) return false;
    if (task.goal == ItemReachScr::Goal::Walk)
        return planner_.Reachable(t->transform().position(), 0.8f, nullptr, route);
    float len = 0;
    return planner_.ItemReachable(*t, &len, route);
}

void BotTasks::Upkeep(float now) {
    HeroScr* hs = w_.heroScr();
    if (!hs) return;
    ScriptedInput& in = Input(w_.engine).script();
    // The gap of 0.4 seconds keeps F from being tapped on every call while IsLight still reads
    // true.
    if (hs->IsLight && !hs->IsDie && now - lastLightTap_ > 0.4f) {
        in.TapKey(Key::F);
        lastLightTap_ = now;
    }
}

// Standing up while walking would make a walking, upright hero for a moment
// (heard nine times as far), so the hero stops first, stands, then walks on.
void BotTasks::Posture(float now) {
    HeroScr* hs = w_.heroScr();
    if (!hs || hs->IsInShkaf || hs->IsOuting) return;
    ItemReachScr* r = Reach();
    ScriptedInput& in = Input(w_.engine).script();
    if (hs->IsSit && !wantSit && !hs->IsDie) {
        if (r) r->Paused = true;
        if (!hs->IsWalking && now - lastSitTap_ > 0.3f) {
            in.TapKey(Key::C);
            lastSitTap_ = now;
        }
        // Returns before the code below can release the walker, so the hero stays put until IsSit
        // is false.
        return;
    }
    // Crouching needs no stop first, so C is tapped even on the move.
    if (hs->IsSit != wantSit && now - lastSitTap_ > 0.3f) {
        in.TapKey(Key::C);
        lastSitTap_ = now;
    }
    // Only the walk of the task in hand: a walker left over from a
    // dropped task stays still (one step of it is a walking hero).
    if (r && !task.held && unstickUntil_ < 0 && task.kind != Task::None &&
        r->Target.get() == task.target.get())
        r->Paused = false;
    else if (r && (task.kind == Task::None || r->Target.get() != task.target.get()))
        r->Paused = true;
}

// Pressed against an open door's leaf or a wall corner.
bool BotTasks::Unstick(float now, bool busy) {
    const Vector3 at = w_.HeroAt();
    if (unstickUntil_ > now) return true;
    // The step aside is over: W is let go and the walker resumes, unless the task was held
    // meanwhile. The old track is dropped, as it would look like being stuck again.
    if (unstickUntil_ > 0) {
        unstickUntil_ = -1;
        Input(w_.engine).script().ReleaseKey(Key::W);
        if (ItemReachScr* r = Reach(); r && !task.held) r->Paused = false;
        track_.clear();
        return false;
    }
    // Standing still on purpose must not count as being stuck.
    if (!busy) {
        track_.clear();
        return false;
    }
    track_.push_back({now, at});
    while (track_.size() > 1 && now - track_.front().first > 1.5f) track_.erase(track_.begin());
    // Judges only with at least 1.4 seconds of track, so a walk that has just begun is not taken
    // for a stuck one.
    if (now - track_.front().first < 1.4f) return false;
    float moved = 0;
    // Measures the farthest point from the oldest one, so a hero who went off and came back counts
    // as moving.
    for (const auto& [t, p] : track_) moved = std::max(moved, Flat(p, track_.front().second));
    if (moved > 0.35f) return false;
    ItemReachScr* r = Reach();
    if (!r) return false;
    track_.clear();
    // Four steps aside are allowed; the fifth time the goal is given up. Cancel comes last because
    // it clears the waypoint and item id used here.
    if (++task.unsticks > 4) {
        if (task.waypoint >= 0) eyes_.waypoints[size_t(task.waypoint)].retryAt = now + 30.0f;
        Blacklist(task.itemId, now);
        Cancel();
        return false;
    }
    // Paused so that the walker does not steer against the held key.
    r->Paused = true;
    const float turn[] = {180.0f, 90.0f, -90.0f, 135.0f, -135.0f};
    GameObject* h = w_.hero();
    const Vector3 e = h->transform().eulerAngles();
    // Turns from the present heading: straight back the first time, then to one side, then the
    // other.
    h->transform().SetEulerAngles(Vector3(e.x, e.y + turn[(task.unsticks - 1) % 5], e.z));
    Input(w_.engine).script().PressKey(Key::W);
    // A later call has to release W, so Unstick must go on being called after this.
    unstickUntil_ = now + 0.5f;
    return true;
}

void BotTasks::Blacklist(int id, float now) {
    if (id > 0) blacklist_[id] = now + 12.0f;
}

bool BotTasks::Blacklisted(int id, float now) const {
    auto b = blacklist_.find(id);
    // Entries that have run out stay in the map; the time alone decides.
    return b != blacklist_.end() && b->second > now;
}

void BotTasks::Trouble(float now) {
    GameObject* t = task.target.get();
    if (!t) return;
    const Vector3 at = t->transform().position();
    // One number per map cell, distinct while the column stays below 1000.
    const int key =
        int(std::floor(at.z / w_.map.cellSize)) * 1000 + int(std::floor(at.x / w_.map.cellSize));
    const int n = ++trouble_[key];
    // The wait doubles with each repeat at the same cell: 10, 20, 40, 80, then 160 seconds from
    // the fifth time on. The task itself stays in hand, so dropping it is up to the caller.
    const float wait = std::min(10.0f * float(1 << std::min(n - 1, 4)), 160.0f);
    if (task.itemId > 0) blacklist_[task.itemId] = now + wait;
    // From the second time on, unseen places within 7 units wait too; max keeps a longer wait
    // already set.
    if (n >= 2)
        for (auto& wp : eyes_.waypoints)
            if (Flat(wp.at, at) < 7.0f && !wp.seen) wp.retryAt = std::max(wp.retryAt, now + wait);
    if (task.waypoint >= 0) eyes_.waypoints[size_t(task.waypoint)].retryAt = now + wait;
}

const GameObject* BotTasks::DoorInHand() const {
    // Gives the target of any Use task, whether or not it is a door.
    return task.kind == Task::Use ? task.target.get() : nullptr;
}

std::string BotTasks::Describe() const {
    char b[160];
    // The kind is printed as its number, so a held Use task begins with "task1h".
    std::snprintf(b, sizeof b, "task%d%s %s", int(task.kind), task.held ? "h" : "",
                  task.what.c_str());
    return b;
}

}  // namespace karvoth::bot
