#pragma once
// Ways through the level. The navigation mesh gives the shortest way; a
// player takes a longer one when the short one runs through a watcher's
// patrol or under lamps. Each map cell costs its length, more when lit and
// much more where a watcher walks and looks (its patrol seen from the cell).
#include <map>
#include <vector>

#include "bot/BotWorld.h"
#include "engine/core/Object.h"

namespace karvoth::bot {

class BotPerception;

class BotPlanner {
public:
    BotPlanner(BotWorld& world, BotPerception& eyes) : w_(world), eyes_(eyes) {}

    // The walk from `from` to a point on the mesh near `target`.
    bool PathTo(Vector3 target, float within, Route* route, Vector3 from) const;
    // The same from where the hero stands.
    bool Reachable(Vector3 target, float within, float* length = nullptr,
                   Route* route = nullptr) const;
    // An item is reached from beside it: a door from either side, a drawer
    // from its front. The shortest of those walks.
    bool ItemReachable(GameObject& o, float* length, Route* route = nullptr) const;

    // The cells, their doors and how closely the watchers' beats watch each (once the level has
    // settled).
    // `withBeats` false: no watcher is known yet (they are learnt when met).
    void BuildGrid(bool withBeats = true);
    // A watcher's beat learnt: the cells it sees from its patrol cost more.
    void AddBeat(GameObject& monster);
    // Costs from the hero's cell to every cell (and the way back).
    void Plan(const std::vector<Watcher>& ws, const GameObject* goalDoor);
    // The planned cost to stand beside a thing (an item's own cell may be solid).
    float CostNear(Vector3 p) const;
    // When the short way to `goal` runs where the planned one does not, the
    // place to walk to first: the farthest cell of the planned way (a few
    // ahead at most) that the mesh reaches the same way. -1: go straight.
    int Detour(Vector3 goal, const Route& direct, const std::vector<Watcher>& ws);

private:
    int CellOf(Vector3 p) const;
    Vector3 CentreOf(int cell) const;
    bool Passable(int cell, const GameObject* goalDoor) const;
    float CellCost(int cell, const std::vector<Watcher>& ws);
    // What the navigation mesh's own way costs by the same measure.
    float RouteCost(const Route& r, const std::vector<Watcher>& ws);

    BotWorld& w_;
    BotPerception& eyes_;
    int gridCols_ = 0;
    std::vector<char> walk_;
    std::vector<Handle<GameObject>> door_;
    std::vector<float> watch_, cost_;
    std::vector<int> from_;
    std::map<int, int> cellWp_;  // cell: its waypoint
};

}  // namespace karvoth::bot
