#include "content/LevelDecor.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <set>
#include <string>
#include <tuple>

#include "content/LevelLooks.h"
#include "content/LevelStyle.h"
#include "engine/core/Engine.h"
#include "engine/physics/Collider.h"
#include "engine/render/MeshRenderer.h"

namespace karvoth {

namespace {

// Map letters that stand solid on their cell (furniture and containers).
constexpr const char* kSolid = "=hBCP|TtW";

bool Solid(char c) { return c != '\0' && std::strchr(kSolid, c) != nullptr; }
bool Walkable(char c) { return c != '#' && c != ' ' && c != '\0' && !Solid(c); }
bool Door(char c) { return c == 'D' || c == 'd' || c == 'E'; }

uint32_t Hash(int a, int b, uint32_t seed) {
    uint32_t h = static_cast<uint32_t>(a) * 374761393u + static_cast<uint32_t>(b) * 668265263u +
                 seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

// The map as a grid of cells 1..lines x 1..columns, with breadth-first walks.
class Grid {
public:
    explicit Grid(const LevelMap& map) : map_(map) {
        lines_ = static_cast<int>(map.lines.size());
        for (const auto& l : map.lines) columns_ = std::max(columns_, static_cast<int>(l.size()));
    }
    int lines() const { return lines_; }
    int columns() const { return columns_; }
    char At(int l, int c) const { return map_.At(l, c); }
    int Index(int l, int c) const { return (l - 1) * columns_ + (c - 1); }
    MapCellRef Cell(int i) const { return {i / columns_ + 1, i % columns_ + 1}; }
    bool Inside(int l, int c) const { return l >= 1 && l <= lines_ && c >= 1 && c <= columns_; }

    // Steps from `from` over walkable cells not in `blocked`; -1 where never reached.
    std::vector<int> Walk(MapCellRef from, std::vector<int>* parent = nullptr,
                          const std::vector<bool>* blocked = nullptr) const {
        std::vector<int> dist(static_cast<size_t>(lines_ * columns_), -1);
        if (parent) parent->assign(dist.size(), -1);
        if (!Inside(from.line, from.column)) return dist;
        std::deque<int> open{Index(from.line, from.column)};
        dist[size_t(open.front())] = 0;
        while (!open.empty()) {
            const int i = open.front();
            open.pop_front();
            const MapCellRef at = Cell(i);
            static const int dl[4] = {-1, 1, 0, 0}, dc[4] = {0, 0, -1, 1};
            for (int k = 0; k < 4; ++k) {
                const int l = at.line + dl[k], c = at.column + dc[k];
                if (!Inside(l, c) || !Walkable(At(l, c))) continue;
                const int j = Index(l, c);
                if (dist[size_t(j)] >= 0 || (blocked && (*blocked)[size_t(j)])) continue;
                dist[size_t(j)] = dist[size_t(i)] + 1;
                if (parent) (*parent)[size_t(j)] = i;
                open.push_back(j);
            }
        }
        return dist;
    }

    // The reached cell next to (or on) `to` nearest the walk's start: a solid
    // target (a drawer, a wardrobe) is reached from its side.
    int Approach(const std::vector<int>& dist, MapCellRef to) const {
        int best = -1;
        static const int dl[5] = {0, -1, 1, 0, 0}, dc[5] = {0, 0, 0, -1, 1};
        for (int k = 0; k < 5; ++k) {
            const int l = to.line + dl[k], c = to.column + dc[k];
            if (!Inside(l, c)) continue;
            const int j = Index(l, c);
            if (dist[size_t(j)] < 0) continue;
            if (best < 0 || dist[size_t(j)] < dist[size_t(best)]) best = j;
            if (k == 0) break;  // the target itself is walkable: it is the end
        }
        return best;
    }

private:
    const LevelMap& map_;
    int lines_ = 0, columns_ = 0;
};

void MarkPath(const std::vector<int>& parent, int end, std::vector<bool>& on) {
    for (int i = end; i >= 0; i = parent[size_t(i)]) on[size_t(i)] = true;
}

// The four sides of a cell in the builder's order of preference.
struct Side {
    int dl, dc;
    Vector3 toWall;
};
constexpr Side kSides[4] = {{1, 0, {0, 0, 1}}, {-1, 0, {0, 0, -1}}, {0, 1, {1, 0, 0}}, {0, -1, {-1, 0, 0}}};

struct Dressing {
    uint32_t seed = 0;
    std::vector<FloorPiece> floor;  // what stands along walls, drawn by the cell's hash
    int floorShare = 0;             // percent of the free wall cells that get one
    int windowShare = 0;            // percent of outer wall faces with a barred window
    int ventShare = 0;              // percent of inner wall faces with a vent
    bool pipes = false;             // pipe runs along some walls, with valves
    int stainShare = 12, grimeShare = 5, doorGrimeShare = 40;  // percent of floors, wall faces
};

Dressing DressingFor(const LevelStyle& style) {
    Dressing d;
    switch (style.dressing) {
        case LevelDressing::HoldingWing:
            d = {11, {FloorPiece::Bunk}, 45, 55, 0, false};
            break;
        case LevelDressing::Ward:
            d = {23,
                 {FloorPiece::WardBed, FloorPiece::WardBed, FloorPiece::Trolley, FloorPiece::DripStand},
                 45, 0, 8, false};
            break;
        case LevelDressing::PumpStation:
            d = {37, {FloorPiece::Cabinet}, 30, 0, 6, true};
            break;
        case LevelDressing::None:
            break;
    }
    return d;
}

void PlanDecals(const Grid& g, const LevelMap& map, const Dressing& d, MapCellRef start,
                const std::vector<int>& fromStart, DecorPlan& plan);

}  // namespace

std::vector<MapCellRef> RouteCells(const LevelMap& map) {
    const Grid g(map);
    std::vector<bool> on(static_cast<size_t>(g.lines() * g.columns()), false);
    const auto spawns = map.OfKind('S');
    if (spawns.empty()) return {};
    const MapCellRef start{spawns.front()->line, spawns.front()->column};
    std::vector<int> parent;
    const std::vector<int> dist = g.Walk(start, &parent);
    for (const MapObject& o : map.objects) {
        if (o.kind == '#' || o.kind == '.') continue;
        const int end = g.Approach(dist, {o.line, o.column});
        if (end >= 0) MarkPath(parent, end, on);
    }
    // Each watcher's round: from where it stands through its points and back
    // to the first.
    const auto monsters = map.OfKind('M');
    for (const MapObject* m : monsters) {
        std::vector<MapCellRef> round = map.Cells(*m, "points");
        if (round.empty() && monsters.size() == 1)
            for (const MapObject* p : map.OfKind('p')) round.push_back({p->line, p->column});
        if (round.empty()) continue;
        round.insert(round.begin(), MapCellRef{m->line, m->column});
        round.push_back(round[1]);
        for (size_t k = 0; k + 1 < round.size(); ++k) {
            std::vector<int> par;
            const std::vector<int> d = g.Walk(round[k], &par);
            const int end = g.Approach(d, round[k + 1]);
            if (end >= 0) MarkPath(par, end, on);
        }
    }
    std::vector<MapCellRef> out;
    for (size_t i = 0; i < on.size(); ++i)
        if (on[i]) out.push_back(g.Cell(static_cast<int>(i)));
    return out;
}

DecorPlan PlanDecor(const LevelMap& map, const LevelStyle& style) {
    DecorPlan plan;
    const Dressing d = DressingFor(style);
    if (style.dressing == LevelDressing::None) return plan;
    const Grid g(map);
    const auto spawns = map.OfKind('S');
    if (spawns.empty()) return plan;
    const MapCellRef start{spawns.front()->line, spawns.front()->column};
    std::vector<bool> route(static_cast<size_t>(g.lines() * g.columns()), false);
    for (const MapCellRef& r : RouteCells(map)) route[size_t(g.Index(r.line, r.column))] = true;

    // A letter other than a lamp: an item, a door, a marker, furniture.
    auto marked = [&](int l, int c) {
        const char ch = g.At(l, c);
        return ch != '#' && ch != '.' && ch != ' ' && ch != 'L' && ch != 'l';
    };
    std::vector<bool> blocked(route.size(), false);
    auto reachable = [&](const std::vector<bool>& b) {
        int n = 0;
        for (int v : g.Walk(start, nullptr, &b)) n += v >= 0;
        return n;
    };
    int reached = reachable(blocked);
    const std::vector<int> fromStart = g.Walk(start);

    // Floor pieces: against one wall, the room deep in front of them.
    for (int l = 1; l <= g.lines(); ++l)
        for (int c = 1; c <= g.columns(); ++c) {
            if (d.floor.empty() || g.At(l, c) != '.') continue;
            const int i = g.Index(l, c);
            if (route[size_t(i)] || fromStart[size_t(i)] < 0) continue;
            if (Hash(l, c, d.seed) % 100 >= static_cast<uint32_t>(d.floorShare)) continue;
            bool clear = true;
            for (int dl = -1; dl <= 1 && clear; ++dl)
                for (int dc = -1; dc <= 1 && clear; ++dc) clear = !marked(l + dl, c + dc);
            // Two free steps away from each other piece.
            for (const FloorSpot& s : plan.floor)
                clear = clear && std::max(std::abs(s.cell.line - l), std::abs(s.cell.column - c)) >= 2;
            if (!clear) continue;
            const Side* wall = nullptr;
            int walls = 0;
            for (const Side& s : kSides)
                if (g.At(l + s.dl, c + s.dc) == '#') {
                    ++walls;
                    if (!wall) wall = &s;
                }
            if (!wall || walls > 2) continue;
            // Two walkable cells in front; neither side a doorway.
            if (!Walkable(g.At(l - wall->dl, c - wall->dc)) ||
                !Walkable(g.At(l - 2 * wall->dl, c - 2 * wall->dc)))
                continue;
            const int sl = wall->dc, sc = wall->dl;  // along the wall
            if (Door(g.At(l + sl, c + sc)) || Door(g.At(l - sl, c - sc))) continue;
            blocked[size_t(i)] = true;
            // Nor may it leave the cell between it and another piece with a
            // single way out: a dead end walled by furniture, where whoever
            // hides there is cornered. (A corner it closes against the walls
            // stays allowed: rooms keep their furniture in corners.)
            auto open = [&](int ol, int oc) {
                return g.Inside(ol, oc) && Walkable(g.At(ol, oc)) && !blocked[size_t(g.Index(ol, oc))];
            };
            bool pocket = false;
            for (const Side& n : kSides) {
                const int nl = l + n.dl, nc = c + n.dc;
                if (!open(nl, nc)) continue;
                int ways = 0, pieces = 0;
                for (const Side& m : kSides) {
                    const int ml = nl + m.dl, mc = nc + m.dc;
                    ways += open(ml, mc);
                    pieces += g.Inside(ml, mc) && blocked[size_t(g.Index(ml, mc))];
                }
                pocket = pocket || (ways < 2 && pieces >= 2);
            }
            if (pocket) {
                blocked[size_t(i)] = false;
                continue;
            }
            const int now = reachable(blocked);
            if (now != reached - 1) {  // it would shut some floor off
                blocked[size_t(i)] = false;
                continue;
            }
            reached = now;
            const uint32_t h = Hash(c, l, d.seed + 1);
            plan.floor.push_back({d.floor[h % d.floor.size()], {l, c}, wall->toWall,
                                  static_cast<int>((h >> 8) % 4)});
        }

    // Wall fittings on the faces of walls beside cells one can stand on.
    std::set<std::pair<int, int>> withFloorPiece;
    for (const FloorSpot& s : plan.floor) withFloorPiece.insert({s.cell.line, s.cell.column});
    for (int l = 1; l <= g.lines(); ++l)
        for (int c = 1; c <= g.columns(); ++c) {
            const char ch = g.At(l, c);
            if (!Walkable(ch) || Door(ch) || fromStart[size_t(g.Index(l, c))] < 0) continue;
            bool window = false;  // one to a cell: none crowd a corner
            for (const Side& s : kSides) {
                if (g.At(l + s.dl, c + s.dc) != '#') continue;
                const bool outer = g.At(l + 2 * s.dl, c + 2 * s.dc) == ' ';
                const uint32_t h = Hash(l * 4 + s.dl + 2, c * 4 + s.dc + 2, d.seed + 2);
                if (outer && !window && d.windowShare > 0 && (l + c) % 2 == 0 &&
                    h % 100 < static_cast<uint32_t>(d.windowShare)) {
                    window = true;
                    plan.wall.push_back({WallPiece::BarredWindow, {l, c}, s.toWall, int(h >> 8) % 4});
                    continue;
                }
                if (d.pipes) {
                    // A run follows a whole wall: chosen by the wall's own line.
                    const int wallLine = s.dl != 0 ? l + s.dl : c + s.dc;
                    const uint32_t run = Hash(wallLine, s.dl * 2 + s.dc + 3, d.seed + 3);
                    if (run % 4 == 0) {
                        plan.wall.push_back({WallPiece::PipeRun, {l, c}, s.toWall, int(run >> 8) % 2});
                        if (h % 100 < 18 && !withFloorPiece.count({l, c}))
                            plan.wall.push_back({WallPiece::PipeValve, {l, c}, s.toWall, int(h >> 8) % 4});
                        continue;
                    }
                }
                if (!outer && h % 100 < static_cast<uint32_t>(d.ventShare))
                    plan.wall.push_back({WallPiece::Vent, {l, c}, s.toWall, int(h >> 8) % 4});
            }
        }
    PlanDecals(g, map, d, start, fromStart, plan);
    return plan;
}

namespace {

// Which quarter of the decal sheet a wall face shows across: 0 for the first
// (scratches low, an arrow to + along the wall high), 1 for the second.
int SheetColumn(MapCellRef cell, Vector3 toWall) {
    const int along = toWall.z != 0.0f ? cell.column : cell.line;
    return (along - 1) % 2;
}

void PlanDecals(const Grid& g, const LevelMap& map, const Dressing& d, MapCellRef start,
                const std::vector<int>& fromStart, DecorPlan& plan) {
    // Faces whose fittings would hide an arrow.
    std::set<std::tuple<int, int, int, int>> fitted;
    for (const WallSpot& w : plan.wall)
        if (w.piece == WallPiece::BarredWindow || w.piece == WallPiece::PipeValve)
            fitted.insert({w.cell.line, w.cell.column, int(w.toWall.x), int(w.toWall.z)});
    auto nearDoor = [&](int l, int c) {
        for (const Side& s : kSides)
            if (Door(g.At(l + s.dl, c + s.dc))) return true;
        return false;
    };
    for (int l = 1; l <= g.lines(); ++l)
        for (int c = 1; c <= g.columns(); ++c) {
            const char ch = g.At(l, c);
            if (!Walkable(ch) || Door(ch) || fromStart[size_t(g.Index(l, c))] < 0) continue;
            // On a floor the sheet's low row (scratches, splash) falls on every
            // other line of cells.
            if ((l - 1) % 2 == 0 && Hash(l, c, d.seed + 5) % 100 < static_cast<uint32_t>(d.stainShare))
                plan.decals.push_back({Decal::Stain, {l, c}, {}, {}});
            const int share = nearDoor(l, c) ? d.doorGrimeShare : d.grimeShare;
            for (const Side& s : kSides)
                if (g.At(l + s.dl, c + s.dc) == '#' &&
                    Hash(l * 4 + s.dl + 2, c * 4 + s.dc + 2, d.seed + 6) % 100 <
                        static_cast<uint32_t>(share))
                    plan.decals.push_back({Decal::Grime, {l, c}, s.toWall, {}});
        }
    // Arrows along the last stretch of the way from the spawn to the exit,
    // every few steps, on a wall beside the way whose sheet column points it
    // the right way.
    const auto exits = map.OfKind('E');
    if (exits.empty()) return;
    std::vector<int> parent;
    const std::vector<int> dist = g.Walk(start, &parent);
    const int exit = g.Index(exits.front()->line, exits.front()->column);
    if (dist[size_t(exit)] < 0) return;
    std::vector<int> way;
    for (int i = exit; i >= 0; i = parent[size_t(i)]) way.push_back(i);
    std::reverse(way.begin(), way.end());
    constexpr int kStretch = 24, kEvery = 5;
    int since = kEvery;
    for (size_t k = way.size() > kStretch + 1 ? way.size() - kStretch - 1 : 0; k + 1 < way.size(); ++k) {
        const MapCellRef at = g.Cell(way[k]), next = g.Cell(way[k + 1]);
        ++since;
        if (since < kEvery || Door(g.At(at.line, at.column))) continue;
        const Vector3 dir(static_cast<float>(next.column - at.column), 0.0f,
                          static_cast<float>(next.line - at.line));
        for (const Side& s : kSides) {
            if (g.At(at.line + s.dl, at.column + s.dc) != '#') continue;
            if (s.toWall.x * dir.x + s.toWall.z * dir.z != 0.0f) continue;  // across the way
            if (fitted.count({at.line, at.column, int(s.toWall.x), int(s.toWall.z)})) continue;
            const float sign = dir.x + dir.z;  // + or - along the wall's own axis
            if (SheetColumn(at, s.toWall) != (sign > 0 ? 0 : 1)) continue;
            plan.decals.push_back({Decal::Arrow, at, s.toWall, dir});
            since = 0;
            break;
        }
    }
}

class DecorBuilder {
public:
    DecorBuilder(Engine& e, const LevelMap& m, const LevelStyle& s) : e_(e), map_(m), style_(s) {}

    GameObject* Floor(const FloorSpot& s, GameObject& parent) {
        const char* names[] = {"Bunk", "WardBed", "Trolley", "DripStand", "Cabinet"};
        GameObject* root = Root(parent, names[static_cast<int>(s.piece)], s.cell, s.toWall);
        const Vector3 centre = map_.CellCentre(s.cell.line, s.cell.column);
        const float half = map_.cellSize * 0.5f;
        float depth = 0.9f;
        Vector3 solid(1.0f, 0.85f, 1.0f);
        switch (s.piece) {
            case FloorPiece::Bunk: depth = 0.9f, solid = {1.9f, 0.85f, 0.9f}, Bunk(*root, s.variant); break;
            case FloorPiece::WardBed: depth = 1.9f, solid = {1.0f, 0.85f, 1.9f}, WardBed(*root, s.variant); break;
            case FloorPiece::Trolley: depth = 0.6f, solid = {0.95f, 0.85f, 0.6f}, Trolley(*root, s.variant); break;
            case FloorPiece::DripStand: depth = 0.5f, solid = {0.5f, 0.85f, 0.5f}, DripStand(*root, s.variant); break;
            case FloorPiece::Cabinet:
                depth = 0.6f, solid = {s.variant % 2 ? 1.05f : 0.52f, 0.85f, 0.6f}, Cabinet(*root, s.variant);
                break;
        }
        // Its back to the wall; the collider stops below chest height.
        root->transform().SetPosition(centre + s.toWall * (half - depth * 0.5f - 0.06f));
        auto* box = root->AddComponent<BoxCollider>();
        box->SetSize(solid);
        box->SetCenter(Vector3(0.0f, solid.y * 0.5f, 0.0f));
        return root;
    }

    GameObject* Wall(const WallSpot& s, GameObject& parent) {
        const char* names[] = {"BarredWindow", "Vent", "PipeRun", "PipeValve"};
        GameObject* root = Root(parent, names[static_cast<int>(s.piece)], s.cell, s.toWall);
        root->transform().SetPosition(map_.CellCentre(s.cell.line, s.cell.column) +
                                      s.toWall * (map_.cellSize * 0.5f));
        switch (s.piece) {
            case WallPiece::BarredWindow: BarredWindow(*root, s.variant); break;
            case WallPiece::Vent: Vent(*root, s.variant); break;
            case WallPiece::PipeRun: PipeRun(*root, s.variant); break;
            case WallPiece::PipeValve: PipeValve(*root, s.variant); break;
        }
        return root;
    }

    // A decal as a thin box just off its surface, lined up with the world.
    // A decal as a thin box just off its surface, lined up with the world
    // and cut close round its motif: a decal is shaded over its whole box
    // before its pattern says where it covers.
    GameObject* Paint(const DecalSpot& s, GameObject& parent) {
        const char* names[] = {"Stain", "Grime", "Arrow"};
        GameObject* o = e_.CreateGameObject(std::string("Decal") + names[static_cast<int>(s.decal)] +
                                                "_" + std::to_string(s.cell.line) + "_" +
                                                std::to_string(s.cell.column),
                                            &parent.transform());
        // Where each motif lies in its quarter of the sheet (0..1 across, up):
        // low row scratches and splash, high row the arrows to + and -.
        struct Box {
            float s0, s1, t0, t1;
        };
        static const Box kMotifs[2][2] = {{{0.28f, 0.68f, 0.25f, 0.89f}, {0.25f, 0.75f, 0.07f, 0.8f}},
                                          {{0.07f, 0.87f, 0.13f, 0.47f}, {0.13f, 0.93f, 0.13f, 0.47f}}};
        const float cs = map_.cellSize, thin = 0.004f;
        const bool floor = s.decal == Decal::Stain;
        const bool alongZ = !floor && s.toWall.z == 0.0f;  // the wall runs along z
        const int along = alongZ ? s.cell.line : s.cell.column;
        const Box& m = kMotifs[s.decal == Decal::Arrow ? 1 : 0][(along - 1) % 2];
        const float lo = static_cast<float>(along - 1) * cs;  // the cell's edge along the sheet's u
        const float a0 = lo + m.s0 * cs, a1 = lo + m.s1 * cs;
        Vector3 at = map_.CellCentre(s.cell.line, s.cell.column), size;
        if (floor) {
            const float z0 = static_cast<float>(s.cell.line - 1) * cs;
            at = Vector3((a0 + a1) * 0.5f, thin, z0 + (m.t0 + m.t1) * 0.5f * cs);
            size = Vector3(a1 - a0, thin, (m.t1 - m.t0) * cs);
        } else {
            at = at + s.toWall * (cs * 0.5f - thin);
            const float base = s.decal == Decal::Arrow ? cs : 0.0f;
            at.y = base + (m.t0 + m.t1) * 0.5f * cs;
            const float h = (m.t1 - m.t0) * cs;
            if (alongZ) {
                at.z = (a0 + a1) * 0.5f;
                size = Vector3(thin, h, a1 - a0);
            } else {
                at.x = (a0 + a1) * 0.5f;
                size = Vector3(a1 - a0, h, thin);
            }
        }
        o->transform().SetPosition(at);
        AddLook(*o, Look::Decal, size, {}, &style_);
        auto* r = o->GetComponent<MeshRenderer>();
        r->isStatic = true;
        r->shadowCastingMode = ShadowCastingMode::Off;
        return o;
    }

private:
    // Local axes of a piece: +z out into the room, x along the wall.
    GameObject* Root(GameObject& parent, const char* name, MapCellRef cell, Vector3 toWall) {
        GameObject* r = e_.CreateGameObject(std::string("Decor") + name + "_" +
                                                std::to_string(cell.line) + "_" +
                                                std::to_string(cell.column),
                                            &parent.transform());
        r->transform().SetRotation(Quaternion::LookRotation(toWall * -1.0f));
        return r;
    }

    // Every part casts shadows as the map's furniture does: with the same
    // looks and shadow modes they merge into the same batches, so a room's
    // dressing adds triangles to its draws rather than draws.
    GameObject* Piece(GameObject& root, const char* name, Look look, Vector3 size, Vector3 at,
                      Quaternion rot = Quaternion::identity()) {
        GameObject* o = e_.CreateGameObject(name, &root.transform());
        o->transform().SetLocalPosition(at);
        o->transform().SetLocalRotation(rot);
        AddLook(*o, look, size, {}, &style_);
        o->GetComponent<MeshRenderer>()->isStatic = true;
        return o;
    }
    GameObject* Bit(GameObject& root, const char* name, Look look, Vector3 size, Vector3 at,
                    Quaternion rot = Quaternion::identity()) {
        return Piece(root, name, look, size, at, rot);
    }
    static Quaternion AlongX() { return Quaternion::Euler(0.0f, 0.0f, 90.0f); }
    static Quaternion AlongZ() { return Quaternion::Euler(90.0f, 0.0f, 0.0f); }

    // A two-tier iron bunk along the wall.
    void Bunk(GameObject& r, int v) {
        for (int i = 0; i < 4; ++i)
            Piece(r, "BunkPost", Look::Metal, Vector3(0.06f, 1.75f, 0.06f),
                  Vector3(i % 2 ? 0.92f : -0.92f, 0.875f, i / 2 ? 0.42f : -0.42f));
        for (float y : {0.36f, 1.3f}) {
            Piece(r, "BunkFrame", Look::Metal, Vector3(1.9f, 0.06f, 0.9f), Vector3(0, y, 0));
            // The top bunk is sometimes stripped to its springs.
            if (y > 1.0f && v == 3) continue;
            Piece(r, "BunkMattress", Look::Fabric, Vector3(1.8f, 0.13f, 0.82f), Vector3(0, y + 0.095f, 0));
            Bit(r, "BunkPillow", Look::Fabric, Vector3(0.32f, 0.08f, 0.55f), Vector3(-0.7f, y + 0.2f, 0));
        }
        Bit(r, "BunkRail", Look::Metal, Vector3(1.9f, 0.04f, 0.04f), Vector3(0, 1.62f, 0.42f));
        if (v % 2)  // a blanket thrown over the lower bunk's edge
            Bit(r, "BunkBlanket", Look::Fabric, Vector3(0.9f, 0.3f, 0.04f), Vector3(0.3f, 0.37f, 0.45f));
    }

    // A ward bed, its head to the wall, rails half up.
    void WardBed(GameObject& r, int v) {
        Piece(r, "BedFrame", Look::Metal, Vector3(0.95f, 0.08f, 1.9f), Vector3(0, 0.55f, 0));
        Piece(r, "BedMattress", Look::Fabric, Vector3(0.9f, 0.16f, 1.8f), Vector3(0, 0.67f, 0));
        Bit(r, "BedPillow", Look::Fabric, Vector3(0.6f, 0.1f, 0.3f), Vector3(0, 0.8f, -0.72f));
        if (v % 2)  // a sheet pulled back
            Bit(r, "BedSheet", Look::Fabric, Vector3(0.92f, 0.04f, 0.7f), Vector3(0, 0.77f, 0.5f));
        Piece(r, "BedHead", Look::Metal, Vector3(1.0f, 0.7f, 0.05f), Vector3(0, 0.9f, -0.95f));
        Piece(r, "BedFoot", Look::Metal, Vector3(1.0f, 0.4f, 0.05f), Vector3(0, 0.75f, 0.95f));
        for (float x : {-0.49f, 0.49f})
            if (v < 2 || x < 0) Bit(r, "BedRail", Look::Metal, Vector3(0.03f, 0.22f, 0.8f), Vector3(x, 0.86f, -0.35f));
        for (int i = 0; i < 4; ++i) {
            const Vector3 at(i % 2 ? 0.42f : -0.42f, 0.0f, i / 2 ? 0.86f : -0.86f);
            Bit(r, "BedLeg", Look::Metal, Vector3(0.05f, 0.5f, 0.05f), at + Vector3(0, 0.3f, 0));
            Bit(r, "BedWheel", Look::Metal, Vector3(0.1f, 0.1f, 0.1f), at + Vector3(0, 0.05f, 0));
        }
    }

    // A steel trolley with a tray of odds and ends.
    void Trolley(GameObject& r, int v) {
        for (float y : {0.3f, 0.88f})
            Piece(r, "TrolleyTray", Look::Metal, Vector3(0.9f, 0.03f, 0.55f), Vector3(0, y, 0));
        for (int i = 0; i < 4; ++i) {
            const Vector3 at(i % 2 ? 0.42f : -0.42f, 0.0f, i / 2 ? 0.24f : -0.24f);
            Bit(r, "TrolleyPost", Look::Metal, Vector3(0.03f, 0.86f, 0.03f), at + Vector3(0, 0.5f, 0));
            Bit(r, "TrolleyWheel", Look::Metal, Vector3(0.08f, 0.08f, 0.08f), at + Vector3(0, 0.04f, 0));
        }
        Bit(r, "TrolleyHandle", Look::Metal, Vector3(0.03f, 0.03f, 0.5f), Vector3(0.5f, 1.0f, 0));
        Bit(r, "TrolleyBox", Look::Fabric, Vector3(0.22f, 0.1f, 0.16f), Vector3(-0.2f + 0.1f * v, 0.95f, 0.08f));
        Bit(r, "TrolleyBottle", Look::Metal, Vector3(0.07f, 0.08f, 0.07f), Vector3(0.2f, 0.98f, -0.1f));
        Bit(r, "TrolleyCloth", Look::Fabric, Vector3(0.5f, 0.02f, 0.4f), Vector3(0.1f, 0.33f, 0));
    }

    // A drip stand with a bag hanging from it.
    void DripStand(GameObject& r, int v) {
        Piece(r, "DripPole", Look::Metal, Vector3(0.035f, 0.95f, 0.035f), Vector3(0, 0.95f, 0));
        for (int k = 0; k < 3; ++k)
            Bit(r, "DripFoot", Look::Metal, Vector3(0.42f, 0.03f, 0.04f), Vector3(0, 0.03f, 0),
                Quaternion::Euler(0.0f, 60.0f * k + 15.0f * v, 0.0f));
        Bit(r, "DripHook", Look::Metal, Vector3(0.32f, 0.02f, 0.02f), Vector3(0, 1.88f, 0));
        Bit(r, "DripBag", Look::Fabric, Vector3(0.12f, 0.2f, 0.05f), Vector3(0.13f, 1.72f, 0));
        Bit(r, "DripTube", Look::Metal, Vector3(0.012f, 0.62f, 0.012f), Vector3(0.13f, 1.3f, 0));
    }

    // One or two filing cabinets, a drawer left open now and then.
    void Cabinet(GameObject& r, int v) {
        const int count = v % 2 ? 2 : 1;
        for (int k = 0; k < count; ++k) {
            const float x = count == 2 ? (k ? 0.265f : -0.265f) : 0.0f;
            Piece(r, "CabinetBody", Look::Metal, Vector3(0.5f, 1.05f, 0.6f), Vector3(x, 0.525f, 0));
            for (int i = 0; i < 3; ++i) {
                const float y = 0.2f + 0.34f * static_cast<float>(i);
                const bool open = v >= 2 && k == 0 && i == 1;
                const float z = open ? 0.42f : 0.305f;
                if (open)
                    Piece(r, "CabinetDrawer", Look::Metal, Vector3(0.46f, 0.3f, 0.3f), Vector3(x, y + 0.1f, 0.22f));
                // Drawer fronts stand a little proud of the body, so the light picks them out.
                Bit(r, "CabinetFront", Look::Metal, Vector3(0.46f, 0.3f, 0.02f), Vector3(x, y + 0.1f, z - 0.005f));
                Bit(r, "CabinetHandle", Look::Metal, Vector3(0.14f, 0.025f, 0.03f), Vector3(x, y + 0.2f, z + 0.02f));
            }
        }
    }

    // A high window onto the night, barred.
    void BarredWindow(GameObject& r, int v) {
        const float y = 2.9f;
        Bit(r, "WindowGlass", Look::NightGlass, Vector3(1.1f, 0.8f, 0.02f), Vector3(0, y, 0.012f));
        // The frame and sill are boxes (the rusted look is a rod: a cylinder
        // twice as tall as its size says), in the furniture's metal so they
        // merge with its batches.
        for (float dy : {-0.44f, 0.44f})
            Bit(r, "WindowFrame", Look::Metal, Vector3(1.26f, 0.08f, 0.1f), Vector3(0, y + dy, 0.05f));
        for (float dx : {-0.59f, 0.59f})
            Bit(r, "WindowFrame", Look::Metal, Vector3(0.08f, 0.96f, 0.1f), Vector3(dx, y, 0.05f));
        Bit(r, "WindowSill", Look::Metal, Vector3(1.34f, 0.05f, 0.18f), Vector3(0, y - 0.47f, 0.09f));
        const int bars = 5 + v % 2;
        for (int i = 0; i < bars; ++i) {
            const float x = -0.45f + 0.9f * static_cast<float>(i) / static_cast<float>(bars - 1);
            Bit(r, "WindowBar", Look::Rust, Vector3(0.04f, 0.42f, 0.04f), Vector3(x, y, 0.07f));
        }
        // The cross bar: a rod laid along the window (half its length, as a rod is).
        Bit(r, "WindowBar", Look::Rust, Vector3(0.04f, 0.55f, 0.04f), Vector3(0, y + 0.05f, 0.08f), AlongX());
    }

    // An air vent high on the wall: a dark duct behind a louvred grille.
    void Vent(GameObject& r, int v) {
        const float y = 3.25f, x = 0.3f * static_cast<float>(v % 3 - 1);
        Bit(r, "VentFrame", Look::Metal, Vector3(0.72f, 0.46f, 0.03f), Vector3(x, y, 0.015f));
        Bit(r, "VentDuct", Look::Dark, Vector3(0.62f, 0.36f, 0.02f), Vector3(x, y, 0.035f));
        for (int i = 0; i < 4; ++i)
            Bit(r, "VentSlat", Look::Metal, Vector3(0.62f, 0.035f, 0.04f),
                Vector3(x, y - 0.135f + 0.09f * static_cast<float>(i), 0.05f), Quaternion::Euler(30.0f, 0, 0));
    }

    // Pipes under the ceiling, one cell of the run, with a bracket.
    void PipeRun(GameObject& r, int v) {
        const float len = map_.cellSize * 0.5f;
        Bit(r, "PipeRunMain", Look::Rust, Vector3(0.24f, len, 0.24f), Vector3(0, 3.5f, 0.2f), AlongX());
        if (v) Bit(r, "PipeRunSmall", Look::Rust, Vector3(0.12f, len, 0.12f), Vector3(0, 3.15f, 0.12f), AlongX());
        // A flat strap, so a box in the furniture's metal.
        Bit(r, "PipeClamp", Look::Metal, Vector3(0.06f, 0.3f, 0.4f), Vector3(0.6f, 3.5f, 0.15f));
    }

    // A drop from the run to a hand wheel, and a gauge above it.
    void PipeValve(GameObject& r, int v) {
        const float x = v % 2 ? 0.45f : -0.45f, top = 3.5f, low = 1.2f;
        Bit(r, "ValveDrop", Look::Rust, Vector3(0.12f, (top - low) * 0.5f, 0.12f), Vector3(x, (top + low) * 0.5f, 0.2f));
        Bit(r, "ValveBody", Look::Rust, Vector3(0.2f, 0.1f, 0.2f), Vector3(x, 1.45f, 0.2f));
        Bit(r, "ValveWheel", Look::Red, Vector3(0.36f, 0.02f, 0.36f), Vector3(x, 1.45f, 0.34f), AlongZ());
    }

    Engine& e_;
    const LevelMap& map_;
    const LevelStyle& style_;
};

}  // namespace

std::vector<GameObject*> BuildDecor(Engine& engine, const LevelMap& map, const LevelStyle& style,
                                    const DecorPlan& plan) {
    std::vector<GameObject*> out;
    if (plan.floor.empty() && plan.wall.empty() && plan.decals.empty()) return out;
    GameObject* parent = engine.CreateGameObject("Decor");
    DecorBuilder b(engine, map, style);
    for (const FloorSpot& s : plan.floor) out.push_back(b.Floor(s, *parent));
    for (const WallSpot& s : plan.wall) out.push_back(b.Wall(s, *parent));
    for (const DecalSpot& s : plan.decals) out.push_back(b.Paint(s, *parent));
    return out;
}

}  // namespace karvoth
