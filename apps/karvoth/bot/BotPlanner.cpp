/*
 * Lays the level map out as a grid, finds the cheapest way over it and weighs that against the
 * navigation mesh's path. BuildGrid comes first, since it sizes the arrays that the other grid
 * methods index. AddBeat then raises watch_ for the cells a patrol can see, and Plan fills cost_
 * and from_ from the hero's cell. CostNear and Detour read those two, so their answers are as old
 * as the last Plan. PathTo, Reachable and ItemReachable ask the mesh alone and need no grid.
 */
#include "bot/BotPlanner.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "bot/BotPerception.h"
#include "engine/core/Engine.h"
#include "engine/navigation/NavigationSystem.h"
#include "engine/physics/PhysicsWorld.h"
#include "monsters/MonsterAiScr.h"
#include "world/ItemsScr.h"

namespace karvoth::bot {

bool BotPlanner::PathTo(Vector3 target, float within, Route* route, Vector3 from) const {
    NavigationSystem& nav = Navigation(w_.engine);
    Vector3 onMesh;
    if (!nav.SamplePosition(target, onMesh, Vector3(within, 2.0f, within))) return false;
    // The search box is set per axis, so a point found near its corner may lie farther off than
    // `within`. This checks the distance itself, with 0.2 of slack: for 0.8, a point up to 1.0
    // away is taken.
    if (Flat(onMesh, target) > within + 0.2f) return false;
    std::vector<Vector3> corners;
    bool complete = false;
    // A path that gets only part of the way counts as no path. On each failure `route` is left as
    // the caller passed it.
    if (!nav.FindPath(from, onMesh, corners, true, &complete) || !complete) return false;
    if (route) {
        *route = Route{};
        // The start goes in first, so the length is measured from `from` whatever the first corner
        // is.
        route->Add(from);
        for (const Vector3& c : corners) route->Add(c);
    }
    return true;
}

bool BotPlanner::Reachable(Vector3 target, float within, float* length, Route* route) const {
    Route r;
    if (!PathTo(target, within, &r, w_.HeroAt())) return false;
    if (length) *length = r.length();
    if (route) *route = r;
    return true;
}

bool BotPlanner::ItemReachable(GameObject& o, float* length, Route* route) const {
    const Vector3 p = o.transform().position();
    bool any = false;
    float best = 1e30f;
    // Tries the item's own position and four points 1.2 to its front, back, right and left, each
    // with 0.8 of tolerance. Results land in locals first, so a failed or longer try never
    // overwrites the best one. When none succeeds, both outputs stay untouched.
    for (Vector3 off :
         {Vector3(0, 0, 0), o.transform().forward() * 1.2f, o.transform().forward() * -1.2f,
          o.transform().right() * 1.2f, o.transform().right() * -1.2f}) {
        Route r;
        float len = 0;
        if (Reachable(p + off, 0.8f, &len, &r) && len < best) {
            best = len, any = true;
            if (route) *route = r;
        }
    }
    if (any && length) *length = best;
    return any;
}

int BotPlanner::CellOf(Vector3 p) const {
    const LevelMap& map = w_.map;
    const int l = int(std::floor(p.z / map.cellSize)) + 1,
              c = int(std::floor(p.x / map.cellSize)) + 1;
    if (l < 1 || c < 1 || l > int(map.lines.size()) || c > gridCols_) return -1;
    return (l - 1) * gridCols_ + (c - 1);
}

Vector3 BotPlanner::CentreOf(int cell) const {
    return w_.map.CellCentre(cell / gridCols_ + 1, cell % gridCols_ + 1);
}

void BotPlanner::BuildGrid(bool withBeats) {
    const LevelMap& map = w_.map;
    gridCols_ = 0;
    // Lines may differ in length, so the longest one sets the width of the grid.
    for (const auto& line : map.lines) gridCols_ = std::max(gridCols_, int(line.size()));
    const int n = int(map.lines.size()) * gridCols_;
    walk_.assign(size_t(n), 0);
    door_.assign(size_t(n), nullptr);
    // Starts from zero, so a rebuild drops beats learnt before it; they have to be added again
    // afterwards.
    watch_.assign(size_t(n), 0.0f);
    for (int i = 0; i < n; ++i) {
        const char ch = map.At(i / gridCols_ + 1, i % gridCols_ + 1);
        walk_[size_t(i)] = std::string_view(kSolidCells).find(ch) == std::string_view::npos;
    }
    for (size_t i = 0; i < eyes_.waypoints.size(); ++i)
        if (int c = CellOf(eyes_.waypoints[i].at); c >= 0) cellWp_[c] = int(i);
    // The door object is kept, not its state, so Passable sees whether it is open at the time of
    // each search.
    for (auto [id, o] : w_.Items())
        if (auto* it = o->GetComponent<ItemsScr>(); it->IsDoor)
            if (int c = CellOf(o->transform().position()); c >= 0) door_[size_t(c)] = o;
    // Comes last because AddBeat needs walk_ filled: it returns at once when that is empty.
    if (withBeats)
        for (GameObject* m : w_.engine.FindGameObjectsWithTag("Monsters")) AddBeat(*m);
}

// Where a watcher's patrol can see: cells within its sight of a point of its beat.
void BotPlanner::AddBeat(GameObject& monster) {
    auto* ai = monster.GetComponent<MonsterAiScr>();
    if (!ai || walk_.empty()) return;
    const int n = int(walk_.size());
    std::vector<Vector3> beat{monster.transform().position()};
    const std::vector<Vector3>& pts = ai->MonsterPointsList;
    for (size_t i = 0; i < pts.size(); ++i) {
        // The first leg runs from where the monster stands now to its first point, the later ones
        // from point to point. A leg of length 4 is sampled at 0, 1.5 and 3; its end is covered by
        // the start of the next leg.
        const Route& leg = eyes_.PatrolLeg(i == 0 ? monster.transform().position() : pts[i - 1], pts[i]);
        for (float d = 0; d <= leg.length(); d += 1.5f) beat.push_back(leg.At(d));
    }
    // One mark per cell for this monster, so a cell seen from many points of the beat still adds
    // just 1 to watch_.
    std::vector<char> seen(size_t(n), 0);
    for (const Vector3& b : beat)
        for (int i = 0; i < n; ++i) {
            if (!walk_[size_t(i)] || seen[size_t(i)]) continue;
            const Vector3 c = CentreOf(i);
            const float d = Flat(c, b);
            // Tested before the ray, which spares a cast for each distant cell.
            if (d > 10.0f) continue;
            const Vector3 eye = b + Vector3(0, MonsterAiScr::kEyeRaise, 0);
            Vector3 to = c + Vector3(0, MonsterAiScr::kEyeRaise, 0) - eye;
            to.y = 0;
            RaycastHit hit;
            // The ray ends half a unit short of the cell's centre, so a thing standing there does
            // not hide it. Below a distance of 1 the cell counts as seen without a cast. Hitting a
            // monster does not count as being blocked.
            if (d < 1.0f || !Physics(w_.engine).Raycast(eye, to, hit, d - 0.5f) ||
                (hit.gameObject() && hit.gameObject()->CompareTag("Monsters")))
                seen[size_t(i)] = 1;
        }
    for (int i = 0; i < n; ++i) watch_[size_t(i)] += seen[size_t(i)];
}

bool BotPlanner::Passable(int cell, const GameObject* goalDoor) const {
    if (cell < 0 || !walk_[size_t(cell)]) return false;
    GameObject* d = door_[size_t(cell)].get();
    // The goal door passes even when shut, since the hero means to open it; other doors must be
    // open already.
    if (!d || d == goalDoor) return true;
    auto* it = d->GetComponent<ItemsScr>();
    return it && it->IsOpened;
}

float BotPlanner::CellCost(int cell, const std::vector<Watcher>& ws) {
    // An unwatched cell with light 0.1 costs 1, and with light 0.9 costs 2.2. Each beat that sees
    // it adds 5, and each watcher now within 8 units adds 20. The result stays above zero for
    // light of zero or more, which Plan's search relies on.
    float cost = 1.0f + 1.5f * (eyes_.LightAt(CentreOf(cell)) - 0.1f) + 5.0f * watch_[size_t(cell)];
    const Vector3 c = CentreOf(cell);
    for (const Watcher& w : ws)
        if (Flat(w.at, c) < 8.0f) cost += 20.0f;
    return cost;
}

void BotPlanner::Plan(const std::vector<Watcher>& ws, const GameObject* goalDoor) {
    const int n = int(walk_.size());
    const int lines = int(w_.map.lines.size());
    cost_.assign(size_t(n), 1e30f);
    from_.assign(size_t(n), -1);
    const int start = CellOf(w_.HeroAt());
    // With the hero off the grid all costs stay at 1e30, which Detour takes as no plan.
    if (start < 0) return;
    // -1 marks a cost not worked out yet. Up to eight neighbours ask for the same cell, and light
    // and watchers are then weighed once per plan.
    std::vector<float> cellCost(size_t(n), -1.0f);
    using Q = std::pair<float, int>;
    std::vector<Q> heap;
    cost_[size_t(start)] = 0;
    heap.push_back({0.0f, start});
    const int dl[8] = {-1, 1, 0, 0, -1, -1, 1, 1}, dc[8] = {0, 0, -1, 1, -1, 1, -1, 1};
    while (!heap.empty()) {
        // std::greater turns the heap round, so the cheapest cell comes out first.
        std::pop_heap(heap.begin(), heap.end(), std::greater<Q>());
        const auto [c0, cell] = heap.back();
        heap.pop_back();
        // A cell is pushed again when a cheaper way to it turns up; its older, dearer entry is
        // dropped here.
        if (c0 > cost_[size_t(cell)]) continue;
        const int l = cell / gridCols_, c = cell % gridCols_;
        for (int k = 0; k < 8; ++k) {
            const int nl = l + dl[k], nc = c + dc[k];
            if (nl < 0 || nc < 0 || nl >= lines || nc >= gridCols_) continue;
            const int next = nl * gridCols_ + nc;
            if (!Passable(next, goalDoor)) continue;
            // No cutting a corner past a wall or a door frame.
            if (k >= 4 && (!Passable(l * gridCols_ + nc, goalDoor) ||
                           !Passable(nl * gridCols_ + c, goalDoor) || door_[size_t(next)] ||
                           door_[size_t(cell)]))
                continue;
            if (cellCost[size_t(next)] < 0) cellCost[size_t(next)] = CellCost(next, ws);
            // A step pays for the cell it enters, so the hero's own cell is free.
            const float step = (k >= 4 ? 1.414f : 1.0f) * cellCost[size_t(next)];
            if (c0 + step < cost_[size_t(next)]) {
                cost_[size_t(next)] = c0 + step;
                from_[size_t(next)] = cell;
                heap.push_back({c0 + step, next});
                std::push_heap(heap.begin(), heap.end(), std::greater<Q>());
            }
        }
    }
}

float BotPlanner::CostNear(Vector3 p) const {
    const int cell = CellOf(p);
    if (cell < 0 || cost_.empty()) return 1e30f;
    // Takes the cheapest of the cell and its eight neighbours; 1e30 means none was reached.
    float best = cost_[size_t(cell)];
    const int l = cell / gridCols_, c = cell % gridCols_;
    for (int dl = -1; dl <= 1; ++dl)
        for (int dc = -1; dc <= 1; ++dc) {
            const int nl = l + dl, nc = c + dc;
            if (nl < 0 || nc < 0 || nl >= int(w_.map.lines.size()) || nc >= gridCols_) continue;
            best = std::min(best, cost_[size_t(nl * gridCols_ + nc)]);
        }
    return best;
}

float BotPlanner::RouteCost(const Route& r, const std::vector<Watcher>& ws) {
    float sum = 0;
    int last = -1;
    for (float d = 0; d <= r.length(); d += 0.5f) {
        const int c = CellOf(r.At(d));
        // Samples come every half unit, but a cell is charged once per visit. A route that leaves
        // a cell and comes back pays for it again.
        if (c < 0 || c == last) continue;
        last = c;
        sum += CellCost(c, ws);
    }
    return sum;
}

int BotPlanner::Detour(Vector3 goal, const Route& direct, const std::vector<Watcher>& ws) {
    const int g = CellOf(goal);
    // Plan must have run, since cost_ is indexed here.
    if (g < 0 || cost_[size_t(g)] >= 1e29f) return -1;
    // The direct way is kept unless it is clearly worse: against a planned cost of 20 it has to
    // exceed 27.
    if (RouteCost(direct, ws) <= cost_[size_t(g)] * 1.25f + 2.0f) return -1;
    std::vector<int> way;
    // from_ leads back from the goal and ends at the hero's cell, whose entry is -1.
    for (int c = g; c >= 0; c = from_[size_t(c)]) way.push_back(c);
    std::reverse(way.begin(), way.end());
    // way[0] is the hero's cell. A plan of 15 cells is tried from the tenth step down to the
    // second; a goal one step away never needs a detour.
    for (int k = std::min(int(way.size()) - 1, 10); k >= 2; --k) {
        const int cell = way[size_t(k)];
        auto wp = cellWp_.find(cell);
        if (wp == cellWp_.end()) continue;
        Route r;
        if (!Reachable(CentreOf(cell), 0.7f, nullptr, &r)) continue;
        // The walk to this cell also follows the mesh, so it must cost about what was planned (at
        // most 13.5 for a planned 10), or the hero would take the bad way after all. The result is
        // an index into the waypoints, not a cell.
        if (RouteCost(r, ws) <= cost_[size_t(cell)] * 1.2f + 1.5f) return wp->second;
    }
    return -1;
}

}  // namespace karvoth::bot
