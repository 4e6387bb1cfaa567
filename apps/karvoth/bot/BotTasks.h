#pragma once
// The bot's hands and feet: one task at a time (a walk toward an item or a
// place, through the hero's item walker), held back while a watcher passes;
// the posture and the flashlight; getting loose when pressed against
// something the navigation mesh does not know.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bot/BotWorld.h"
#include "engine/core/Object.h"
#include "world/ItemReachScr.h"

namespace karvoth::bot {

class BotPerception;
class BotPlanner;

struct Task {
    enum Kind { None, Use, Walk, Hide, Revive, Flee, Evade } kind = None;
    int itemId = -1;
    std::string what;
    float started = 0;
    float walked = 0;  // seconds actually on the move (not held back)
    int waypoint = -1;
    Handle<GameObject> target;
    ItemReachScr::Goal goal = ItemReachScr::Goal::Walk;
    bool held = false;  // waiting for a watcher to pass
    int unsticks = 0;
    bool sitting = false;  // an evasion walked crouched
};

class BotTasks {
public:
    BotTasks(BotWorld& world, BotPerception& eyes, BotPlanner& planner)
        : w_(world), eyes_(eyes), planner_(planner) {}

    // The walker on the hero, unless it is finished or on its way out.
    ItemReachScr* Reach() const;
    void Cancel();
    // The task starts held: the watchers are weighed before the first step.
    void Start(Task::Kind kind, GameObject& target, ItemReachScr::Goal goal,
               const std::string& what, float now);
    void Hold();
    void Go();
    bool GoTo(int waypoint, Task::Kind kind, float now, const std::string& what);
    // The walk the current task still has ahead.
    bool TaskRoute(Route* route) const;

    // Light off (a headless bot needs none, and a lit hero is seen from afar).
    void Upkeep(float now);
    // The posture the decision asks for (wantSit).
    void Posture(float now);
    // A walker pressed against something: a step aside, then on; a goal
    // that keeps stopping it is given up for a while. True while stepping aside.
    bool Unstick(float now, bool busy);

    // Leave an item alone for a while.
    void Blacklist(int id, float now);
    bool Blacklisted(int id, float now) const;
    void ForgetBlacklist() { blacklist_.clear(); }
    bool AnyBlacklisted() const { return !blacklist_.empty(); }
    // The task's goal lies where a watcher keeps coming: leave it, and what
    // lies about it, for a while, longer each time.
    void Trouble(float now);

    // The door the hero is on its way to open, if any.
    const GameObject* DoorInHand() const;
    std::string Describe() const;

    Task task;
    bool wantSit = false;

private:
    BotWorld& w_;
    BotPerception& eyes_;
    BotPlanner& planner_;
    Handle<GameObject> marker_;
    std::map<int, float> blacklist_;
    std::map<int, int> trouble_;  // goal cell: times a watcher kept the bot from it
    float lastLightTap_ = -100, lastSitTap_ = -100, unstickUntil_ = -1;
    std::vector<std::pair<float, Vector3>>
        track_;  // where the hero was, the last second and a half
};

}  // namespace karvoth::bot
