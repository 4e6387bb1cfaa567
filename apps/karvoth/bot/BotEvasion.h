#pragma once
// Keeping out of the watchers' notice: walking on only when no watcher
// would notice, waiting crouched in the dark, stepping aside, hiding in a
// wardrobe, running from a hunt, and stepping out of the wardrobe again.
#include <map>
#include <vector>

#include "bot/BotWorld.h"

namespace karvoth::bot {

class BotPerception;
class BotPlanner;
class BotReport;
class BotTasks;

class BotEvasion {
public:
    BotEvasion(BotWorld& world, BotPerception& eyes, BotPlanner& planner, BotTasks& tasks,
               BotReport& report)
        : w_(world), eyes_(eyes), planner_(planner), tasks_(tasks), report_(report) {}

    // Walks toward the task when no watcher would notice it, standing (fast)
    // or crouched (slow, but noticed only from half as far); otherwise stands
    // still, crouched, and steps aside when even that would be noticed.
    void Guard(const std::vector<Watcher>& ws, float now);
    // Somewhere near to wait that no watcher will notice for a while, or a
    // wardrobe; the first reached wins. When every way is seen sooner or
    // later, the one seen latest (staying put, crouched, included).
    bool Evade(const std::vector<Watcher>& ws, float now);
    // Hunted: a wardrobe it reaches first, or a run out of the hunter's sight.
    void Flee(const std::vector<Watcher>& ws, const Watcher& hunter, float now);
    // In a wardrobe: out again once nothing hunts the hero, no watcher
    // would notice it stepping out, and there is somewhere to go from the
    // door that none will see.
    void InWardrobe(const std::vector<Watcher>& ws, float now);
    void OutOfWardrobe() { shkafSince_ = -1; }

    int hides() const { return hides_; }

private:
    // A chase as it would go if the hero ran `path`; the time of escape
    // (or of reaching the wardrobe at its end), or minus the time of being caught.
    float Chase(const Watcher& w, const Route& toHero, const Route& path, bool wardrobe);

    BotWorld& w_;
    BotPerception& eyes_;
    BotPlanner& planner_;
    BotTasks& tasks_;
    BotReport& report_;
    int hides_ = 0;
    float lastHoldNote_ = -100, lastEvadeNote_ = -100, lastEvade_ = -100, lastFlee_ = -100;
    float heldSince_ = -1, shkafSince_ = -1, lastShkafCheck_ = -100;
    // Where and since when the hero has waited, task after task, for a way
    // no watcher would see.
    Vector3 waitingAt_;
    float waitingSince_ = -1;
    std::map<int, float> leftShkaf_;  // wardrobe: when the bot last stepped out of it
};

}  // namespace karvoth::bot
