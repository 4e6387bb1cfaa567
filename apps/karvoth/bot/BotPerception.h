#pragma once
// What the bot knows of the level: the places it has seen, the items it has
// noticed, the light on the floor and the watchers with where they will walk
// and whether they would notice the hero.
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bot/BotWorld.h"
#include "engine/core/Object.h"

namespace karvoth::bot {

class BotReport;

struct Waypoint {
    Vector3 at;
    bool seen;
    float retryAt = -1.0f;
};

class BotPerception {
public:
    BotPerception(BotWorld& world, BotReport& report) : w_(world), report_(report) {}

    // Every free cell of the map becomes a place to see or to go.
    void ReadWaypoints();
    // Lamps of the level, once it has settled.
    void CollectLights();

    // What the hero's eyes take in this moment: places and items.
    void Look();
    // Line of sight from the hero's eyes to a point: nothing (but `allow`) in between.
    bool Sees(Vector3 point, const GameObject* allow) const;
    // The lamp light a hero would get about a point's cell, as the hero's own step weighs it.
    float LightAt(Vector3 p);

    // The monsters as they are now, with their way ahead.
    std::vector<Watcher> Watchers();
    // The navigation mesh's way between two patrol points (remembered).
    const Route& PatrolLeg(Vector3 a, Vector3 b);
    // Whether a watcher at `m` facing `facing` would notice the hero at `p`.
    bool Notices(const Watcher& w, Vector3 m, Vector3 facing, Vector3 p, bool sit, bool walking,
                 float light, bool sweeping = false) const;
    // The first moment (seconds from now) a watcher would notice the hero
    // walking `path` at `speed`, crouched or not, then standing at its end
    // (crouched when `sitAtEnd`); kNever when none does within `horizon`.
    float FirstNotice(const std::vector<Watcher>& ws, const Route& path, float speed, bool sit,
                      float horizon, bool sitAtEnd, const Watcher* skip = nullptr,
                      float lag = 0.0f);
    static const Watcher* Hunter(const std::vector<Watcher>& ws);
    // Somewhere a monster walks right now: wait before going there.
    bool NearMonster(Vector3 p) const;
    std::string HunterText(const Watcher& w) const;

    bool Known(int itemId) const { return known_.count(itemId) > 0; }
    void MakeKnown(int itemId) { known_.insert(itemId); }
    // Share of the free cells seen, 0 to 1.
    double Explored() const;

    // Only what the hero has seen or heard: a watcher counts while it is in
    // sight or earshot (or hunts the hero: the alarm says so), and for a
    // while after where it was last; its beat is learnt when first met.
    bool knowsOnlySeen = false;
    std::function<void(GameObject&)> learntWatcher;

    std::vector<Waypoint> waypoints;
    // The door the hero is on its way to open: once open it hides nothing,
    // so what stands at it counts as seen from beyond.
    std::function<const GameObject*()> doorInHand;

private:
    // In sight (a clear line from the hero's eyes) or earshot (breath and steps).
    bool Perceives(GameObject& monster) const;

    struct Memory {
        Vector3 at, facing;
        float when = -1.0f;
    };

    BotWorld& w_;
    BotReport& report_;
    std::set<int> known_;
    std::vector<Handle<GameObject>> lights_;
    std::map<int, std::pair<float, float>> lightCache_;  // cell: light, valid until
    std::map<std::string, Route> legs_;                  // patrol legs already walked through
    std::map<const GameObject*, Memory> met_;            // watchers met, where and when last
    std::vector<Vector3> lastWatchers_;                  // where the watchers were, as last read
};

}  // namespace karvoth::bot
