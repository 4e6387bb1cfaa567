#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "content/LevelDecor.h"
#include "content/LevelMap.h"
#include "content/LevelStyle.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Render.h"
#include "engine/render/StaticBatch.h"
#include "support/GameWorld.h"

namespace karvoth::testing {
namespace {

using Cells = std::set<std::pair<int, int>>;

Cells AsSet(const std::vector<MapCellRef>& v) {
    Cells s;
    for (const MapCellRef& r : v) s.insert({r.line, r.column});
    return s;
}

// Cells reachable from the spawn over floor, with `blocked` taken out.
Cells Reachable(const LevelMap& m, const Cells& blocked) {
    const MapObject* s = m.OfKind('S').front();
    Cells seen{{s->line, s->column}};
    std::vector<std::pair<int, int>> open{{s->line, s->column}};
    const std::string solid = "#=hBCP|TtW ";
    while (!open.empty()) {
        auto [l, c] = open.back();
        open.pop_back();
        for (auto [dl, dc] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
            const std::pair<int, int> n{l + dl, c + dc};
            if (solid.find(m.At(n.first, n.second)) != std::string::npos) continue;
            if (blocked.count(n) || !seen.insert(n).second) continue;
            open.push_back(n);
        }
    }
    return seen;
}

// What every plan must keep: floor pieces stand on plain floor, off every
// route, next to no item, door or marker, with their backs to a wall, and
// leave every cell one could reach still reachable.
void ExpectPlanKeepsPlay(const LevelMap& m, const DecorPlan& plan, const std::string& where) {
    const Cells route = AsSet(RouteCells(m));
    Cells pieces;
    for (const FloorSpot& s : plan.floor) {
        const int l = s.cell.line, c = s.cell.column;
        const std::string at = where + " " + std::to_string(l) + ":" + std::to_string(c);
        pieces.insert({l, c});
        EXPECT_EQ(m.At(l, c), '.') << at;
        EXPECT_EQ(route.count({l, c}), 0u) << at << " stands on a route";
        for (int dl = -1; dl <= 1; ++dl)
            for (int dc = -1; dc <= 1; ++dc) {
                const char n = m.At(l + dl, c + dc);
                EXPECT_TRUE(n == '#' || n == '.' || n == 'L' || n == 'l' || n == ' ')
                    << at << " is next to '" << n << "'";
            }
        const int wl = l + static_cast<int>(s.toWall.z), wc = c + static_cast<int>(s.toWall.x);
        EXPECT_EQ(m.At(wl, wc), '#') << at << " has no wall at its back";
    }
    Cells before = Reachable(m, {}), after = Reachable(m, pieces);
    for (const auto& p : pieces) before.erase(p);
    EXPECT_EQ(before, after) << where << ": a piece shuts floor off";
    // Nor do two pieces make a dead end of the cell between them: whoever
    // hides there has no way out but one. (A corner closed by walls and one
    // piece is allowed.)
    const std::string solid = "#=hBCP|TtW ";
    auto open = [&](int l, int c) { return solid.find(m.At(l, c)) == std::string::npos && !pieces.count({l, c}); };
    auto ways = [&](int l, int c) {
        int n = 0;
        for (auto [dl, dc] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) n += open(l + dl, c + dc);
        return n;
    };
    for (const auto& [l, c] : pieces)
        for (auto [dl, dc] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
            const int nl = l + dl, nc = c + dc;
            int beside = 0;
            for (auto [el, ec] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) beside += pieces.count({nl + el, nc + ec});
            if (open(nl, nc) && ways(nl, nc) < 2 && beside >= 2 && m.At(nl, nc) == '.')
                ADD_FAILURE() << where << ": the piece at " << l << ":" << c << " leaves " << nl << ":" << nc
                              << " a dead end";
        }
}

// Paint lies where it can: stains on floor one can stand on, grime and
// arrows on a wall beside such a cell. Each arrow points one step nearer the
// exit, along its wall, and sits where the decal sheet shows the arrow that
// points that way (the sheet's first column of quarters points to +x or +z).
void ExpectDecalsFit(const LevelMap& m, const DecorPlan& plan, const std::string& where) {
    const MapObject* exit = m.OfKind('E').front();
    // Steps to the exit over the floor (doors open).
    std::map<std::pair<int, int>, int> toExit{{{exit->line, exit->column}, 0}};
    std::vector<std::pair<int, int>> open{{exit->line, exit->column}};
    const std::string solid = "#=hBCP|TtW ";
    for (size_t k = 0; k < open.size(); ++k) {
        auto [l, c] = open[k];
        for (auto [dl, dc] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
            const std::pair<int, int> n{l + dl, c + dc};
            if (solid.find(m.At(n.first, n.second)) != std::string::npos || toExit.count(n)) continue;
            toExit[n] = toExit[{l, c}] + 1;
            open.push_back(n);
        }
    }
    int arrows = 0;
    for (const DecalSpot& d : plan.decals) {
        const int l = d.cell.line, c = d.cell.column;
        const std::string at = where + " decal at " + std::to_string(l) + ":" + std::to_string(c);
        const char ch = m.At(l, c);
        EXPECT_TRUE(solid.find(ch) == std::string::npos && ch != 'D' && ch != 'd' && ch != 'E') << at;
        if (d.decal == Decal::Stain) {
            EXPECT_EQ((l - 1) % 2, 0) << at << ": the floor shows an arrow there";
            continue;
        }
        EXPECT_EQ(m.At(l + int(d.toWall.z), c + int(d.toWall.x)), '#') << at << ": no wall";
        if (d.decal != Decal::Arrow) continue;
        ++arrows;
        const int nl = l + int(d.points.z), nc = c + int(d.points.x);
        const std::pair<int, int> here{l, c}, next{nl, nc};
        ASSERT_TRUE(toExit.count(here) && toExit.count(next)) << at;
        EXPECT_EQ(toExit[next], toExit[here] - 1) << at << ": points away from the exit";
        EXPECT_EQ(d.points.x * d.toWall.x + d.points.z * d.toWall.z, 0.0f) << at << ": into the wall";
        const int along = d.toWall.z != 0.0f ? c : l;
        const bool firstColumn = (along - 1) % 2 == 0;
        EXPECT_EQ(firstColumn, d.points.x + d.points.z > 0) << at << ": the sheet shows the other arrow";
    }
    EXPECT_GE(arrows, 1) << where << ": no arrow shows the way out";
}

TEST(LevelDecor, RoutesRunFromTheSpawnToEveryThingAndRoundEachPatrol) {
    // A hall with a side room: the way to the card runs along the hall; the
    // watcher's round runs through the side room; the far corner is off both.
    const char* text =
        "##########\n"
        "#S.f....b#\n"
        "#........#\n"
        "#........#\n"
        "####.#####\n"
        "#p..M...p#\n"
        "#........#\n"
        "##########\n";
    const LevelMap m = ParseLevelMap(text, "");
    const Cells route = AsSet(RouteCells(m));
    for (auto cell : {std::pair{2, 2}, {2, 5}, {2, 9}, {6, 2}, {6, 5}, {6, 9}})
        EXPECT_EQ(route.count(cell), 1u) << cell.first << ":" << cell.second;
    // The shortest ways keep to one line: the room's far side is free.
    for (auto cell : {std::pair{4, 9}, {7, 9}, {7, 2}})
        EXPECT_EQ(route.count(cell), 0u) << cell.first << ":" << cell.second;
}

TEST(LevelDecor, PiecesNeverShutANookOffOrStandOnARoute) {
    // (6,2) is a nook reached only through (6,3), a cell by the south wall
    // that would otherwise suit a piece; the battery puts a route along the
    // north wall. The same rooms at many offsets give the placement's hash
    // many draws over them.
    const std::string rows[] = {
        "#########",
        "#S.f...b#",
        "#.......#",
        "#.......#",
        "##......#",
        "#.......#",
        "#########",
    };
    const LevelStyle& ward = StyleForLevel("Level2");
    int placed = 0;
    for (int shift = 0; shift < 24; ++shift) {
        std::string text;
        for (int i = 0; i < shift % 5; ++i) text += "#########\n";
        for (const std::string& r : rows) text += std::string(size_t(shift / 5), '#') + r + "\n";
        const LevelMap m = ParseLevelMap(text, "");
        const DecorPlan plan = PlanDecor(m, ward);
        placed += static_cast<int>(plan.floor.size());
        ExpectPlanKeepsPlay(m, plan, "shift " + std::to_string(shift));
    }
    EXPECT_GT(placed, 0) << "the ward dresses rooms like these";
    // The plain style places nothing.
    std::string plain;
    for (const std::string& r : rows) plain += r + "\n";
    EXPECT_TRUE(PlanDecor(ParseLevelMap(plain, ""), StyleForLevel("")).floor.empty());
}

class ShippedDecor : public ::testing::TestWithParam<const char*> {};

TEST_P(ShippedDecor, DressesTheLevelWithoutChangingPlay) {
    const std::string name = GetParam();
    const LevelMap m = LoadLevelMap(std::filesystem::path(KARVOTH_CONTENT_DIR) / "levels", name);
    const DecorPlan plan = PlanDecor(m, StyleForLevel(name));
    ExpectPlanKeepsPlay(m, plan, name);
    RecordProperty("floor_pieces", static_cast<int>(plan.floor.size()));
    RecordProperty("wall_pieces", static_cast<int>(plan.wall.size()));
    EXPECT_GE(plan.floor.size(), 4u) << "the place shows in its furniture";
    EXPECT_GE(plan.wall.size(), 8u) << "and in its fittings";
    // The same map gives the same dressing.
    const DecorPlan again = PlanDecor(m, StyleForLevel(name));
    ASSERT_EQ(again.floor.size(), plan.floor.size());
    for (size_t i = 0; i < plan.floor.size(); ++i) {
        EXPECT_EQ(again.floor[i].cell, plan.floor[i].cell);
        EXPECT_EQ(again.floor[i].piece, plan.floor[i].piece);
    }

    ExpectDecalsFit(m, plan, name);

    GameWorld w;
    w.Boot(name);
    Engine& e = w.engine();
    RenderSystem& rs = Rendering(e);
    StaticBatcher batcher;
    for (int i = 0; i < 30; ++i) {
        e.Step(kDt);
        batcher.Update(rs.renderers(), rs.renderersVersion());
    }
    int parts = 0;
    for (MeshRenderer* r : rs.renderers()) {
        bool decor = false;
        for (const Transform* t = &r->transform(); t; t = t->parent())
            decor = decor || t->gameObject().name() == "Decor";
        if (!decor) continue;
        ++parts;
        EXPECT_TRUE(batcher.IsBatched(r)) << r->gameObject().name() << " is drawn on its own";
    }
    EXPECT_GT(parts, 50);
    EXPECT_EQ(batcher.rejectedCount(), 0u);

    // A barred window's frame, sill and bars keep to the height of its pane:
    // a part built on a rod-shaped look comes out twice as tall as it is sized.
    std::map<const Transform*, Bounds> panes;
    for (MeshRenderer* r : rs.renderers())
        if (r->gameObject().name() == "WindowGlass") panes[r->transform().parent()] = r->bounds();
    int windowParts = 0;
    for (MeshRenderer* r : rs.renderers()) {
        const std::string& part = r->gameObject().name();
        if (part.rfind("Window", 0) != 0 || part == "WindowGlass") continue;
        const auto pane = panes.find(r->transform().parent());
        ASSERT_NE(pane, panes.end()) << part << " without its pane";
        ++windowParts;
        const Bounds b = r->bounds();
        EXPECT_GE(b.min().y, pane->second.min().y - 0.12f) << part << " hangs below its window";
        EXPECT_LE(b.max().y, pane->second.max().y + 0.12f) << part << " stands above its window";
    }
    if (name == "Level1") EXPECT_GT(windowParts, 0) << "the holding wing has barred windows";

    // Floor pieces are solid below the height sight runs at, and nothing above it.
    PhysicsWorld& physics = Physics(e);
    for (const FloorSpot& s : plan.floor) {
        const Vector3 c = m.CellCentre(s.cell.line, s.cell.column);
        const Vector3 back = c + s.toWall * (m.cellSize * 0.5f - 0.4f);
        RaycastHit hit;
        ASSERT_TRUE(physics.Raycast(back + Vector3(0, 3.0f, 0), Vector3(0, -1, 0), hit, 3.5f))
            << s.cell.line << ":" << s.cell.column;
        EXPECT_EQ(hit.gameObject()->name().rfind("Decor", 0), 0u) << hit.gameObject()->name();
        EXPECT_LT(hit.point.y, 0.95f);
        // A sight line at chest height across the piece, along the wall.
        const Vector3 along(s.toWall.z, 0.0f, s.toWall.x);
        RaycastHit chest;
        const Vector3 from = back + Vector3(0, 1.0f, 0) - along * 0.9f;
        if (physics.Raycast(from, along, chest, 1.8f))
            EXPECT_EQ(chest.gameObject()->name().rfind("Decor", 0), std::string::npos)
                << "a piece blocks sight at " << s.cell.line << ":" << s.cell.column;
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, ShippedDecor, ::testing::Values("Level1", "Level2", "Level3"));

}  // namespace
}  // namespace karvoth::testing
