#pragma once
// The bot's decisions, ten times a second: what happened (deaths, keys,
// locks), then what to do, most pressing first: run from a hunt, sit out a
// watcher in a wardrobe, revive at a capsule, take air, use the exit, take
// keys, open safes and locks, search drawers, then explore.
#include <map>
#include <set>
#include <string>
#include <utility>

#include "bot/BotEvasion.h"
#include "bot/BotPerception.h"
#include "bot/BotPlanner.h"
#include "bot/BotReport.h"
#include "bot/BotTasks.h"
#include "bot/BotWorld.h"

namespace karvoth {

class ItemsScr;

namespace bot {

class BotBehaviour {
public:
    BotBehaviour(Engine& e, const BotOptions& o);

    // Plays the level to its end (finished, out of time, out of lives) and reports.
    int Run();

private:
    void Think(float now);
    void Decide(float now);
    // The nearest known item that `pred` accepts, by the planned way's cost.
    template <class Pred>
    GameObject* Nearest(const std::map<int, GameObject*>& items, float now, Pred pred);
    // What came of the task that just ended.
    void Finished(const std::map<int, GameObject*>& items, float now);
    // The nearest unseen place within reach.
    void Explore(float now);
    std::string Describe(const ItemsScr& it) const;

    BotWorld world_;
    BotWorld& w_ = world_;
    BotReport report_{world_};
    BotPerception eyes_{world_, report_};
    BotPlanner planner_{world_, eyes_};
    BotTasks tasks_{world_, eyes_, planner_};
    BotEvasion evasion_{world_, eyes_, planner_, tasks_, report_};

    std::set<int> opened_;                    // drawers and safes already opened
    std::set<std::pair<int, int>> heldKeys_;  // keys seen in the inventory
    struct Lock {
        bool locked;
        int key;
        bool opened;
    };
    std::map<int, Lock> locks_;  // doors and safes as first seen
    bool finished_ = false, gameOver_ = false, wasDead_ = false, stuckNoted_ = false,
         lightsRead_ = false;
    double finishTime_ = 0;
    int deaths_ = 0;
    int exploreGoal_ = -1;  // the unseen place the bot set out for
    float lastReviveNote_ = -100, deadSince_ = -1, lastDetourNote_ = -100;
    std::string reason_;
};

}  // namespace bot
}  // namespace karvoth
