#pragma once
#include <vector>

#include "content/LevelMap.h"
#include "engine/math/Vector3.h"

namespace karvoth {

class Engine;
class GameObject;
struct LevelStyle;

// What dresses a level beyond its map: the furniture, fittings and paint
// that tell which place it is (bunks and barred windows in a holding wing,
// beds, trolleys and drip stands in a ward, pipes, valves and cabinets in a
// pump station). The map never names them: they are placed from the level's
// style along walls, on cells the map leaves free, the same on every machine.
//
// Dressing never changes play. Floor pieces stand only on cells that no
// route of the level crosses (RouteCells), next to no item, door or marker,
// where the room is at least three cells deep, and never where they would
// cut one part of the floor off from another. Their colliders stop below the
// 1-unit height at which sight and lamp-light rays run, so a watcher sees
// over them as it did before. Wall pieces and paint have no collider.

enum class FloorPiece { Bunk, WardBed, Trolley, DripStand, Cabinet };
enum class WallPiece { BarredWindow, Vent, PipeRun, PipeValve };

struct FloorSpot {
    FloorPiece piece;
    MapCellRef cell;
    Vector3 toWall;  // unit direction from the cell's centre to its wall
    int variant = 0;
};

// Paint and grime: a stain on the floor of `cell`; scratches or a splash low
// on the wall beside it, or an arrow high on that wall pointing the way to
// the exit. Which motif of the decal sheet shows follows from the cell (the
// sheet is laid over the world, a motif to a cell), so the plan picks cells
// to suit: floors of odd lines of the map, walls whose cell's column (along
// z walls) or line (along x walls) is odd for scratches and arrows to +x or
// +z, even for splashes and arrows the other way.
enum class Decal { Stain, Grime, Arrow };

struct DecalSpot {
    Decal decal;
    MapCellRef cell;
    Vector3 toWall;  // zero for a floor stain
    Vector3 points;  // an arrow: the way it points
};

// A fitting on the face of the wall beside `cell`, in direction `toWall`.
struct WallSpot {
    WallPiece piece;
    MapCellRef cell;
    Vector3 toWall;
    int variant = 0;
};

struct DecorPlan {
    std::vector<FloorSpot> floor;
    std::vector<WallSpot> wall;
    std::vector<DecalSpot> decals;
};

// The cells a player or a watcher must be able to cross: the shortest ways
// from the spawn to every item, door, marker and exit, and each watcher's
// round of its patrol points, over the map's grid.
std::vector<MapCellRef> RouteCells(const LevelMap& map);

// Where the style's dressing goes in this map (nothing for the plain style).
DecorPlan PlanDecor(const LevelMap& map, const LevelStyle& style);

// Builds the plan's objects, static (merged by the renderer per look), and
// returns their roots.
std::vector<GameObject*> BuildDecor(Engine& engine, const LevelMap& map, const LevelStyle& style,
                                    const DecorPlan& plan);

}  // namespace karvoth
