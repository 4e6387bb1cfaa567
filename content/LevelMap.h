#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Vector3.h"

namespace karvoth {

// A level as text. The map is a grid, one character per cell; a file line is
// a row (x grows with the column, z with the line) and a line starting with
// ';' is a comment. Cells:
//
//   #  wall            .  floor             (space) nothing
//   S  hero spawn      f  the spawn's facing marker
//   D  door            d  door the key check skips     E  exit door
//   k  key card        s  safe key          b  battery       o  oxygen balloon
//   n  note            c  revival capsule   T  safe          t  drawer
//   W  wardrobe        w  wardrobe exit point
//   M  monster         p  patrol point
//   L  ceiling lamp    l  fake lamp         X  screamer      x  screamer target
//   z  scream sound point
//   Furniture (solid, casts shadows): =  desk   h  shelf   B  bed
//   C  crate   P  pipes   |  bars (blocks the way, not the view)
//
// The sidecar gives the numbers. Lines are "name = value" for the level
// ("cell", "wall_height") or "LINE:COL key=value ..." for the object on
// that cell of the map. Keys: doors, safes, key cards and safe keys "key";
// notes "img"; key cards, safe keys, notes, batteries and oxygen balloons
// "in" (the LINE:COL of a drawer 't' or safe 'T' that holds them); monsters "type", "points" (LINE:COL,LINE:COL,... of 'p'
// cells, visiting order), "walk", "run", "see", "breath", "find";
// wardrobes "out"; screamers "target"; lamps "flicker".
struct MapObject {
    char kind = '.';
    int line = 0;                               // 1-based, of the map file
    int column = 0;                             // 1-based
    std::map<std::string, std::string> values;  // from the sidecar

    bool Has(const std::string& key) const { return values.count(key) != 0; }
};

struct MapCellRef {
    int line = 0;
    int column = 0;
    bool operator==(const MapCellRef&) const = default;
};

struct LevelMap {
    std::string name;
    float cellSize = 2.0f;
    float wallHeight = 4.0f;
    std::vector<std::string> lines;  // the map file's lines; comments blanked
    std::vector<MapObject> objects;  // every non-wall, non-floor cell, in reading order

    char At(int line, int column) const;  // ' ' outside the grid
    // Centre of a cell on the floor (y 0).
    Vector3 CellCentre(int line, int column) const;
    const MapObject* ObjectAt(int line, int column) const;
    std::vector<const MapObject*> OfKind(char kind) const;
    int Int(const MapObject& o, const std::string& key, int fallback) const;
    float Float(const MapObject& o, const std::string& key, float fallback) const;
    // A LINE:COL reference, or a list of them separated by commas.
    std::vector<MapCellRef> Cells(const MapObject& o, const std::string& key) const;
};

// A map or sidecar fault: where it is and what is wrong.
class MapError : public std::runtime_error {
public:
    MapError(std::string file, int line, int column, const std::string& message);
    const std::string& file() const { return file_; }
    int line() const { return line_; }
    int column() const { return column_; }
    const std::string& message() const { return message_; }

private:
    std::string file_;
    int line_;
    int column_;
    std::string message_;
};

// Parses and checks a map and its sidecar; throws MapError on the first fault.
LevelMap ParseLevelMap(std::string_view mapText, std::string_view sidecarText,
                       const std::string& mapFile = "map",
                       const std::string& sidecarFile = "sidecar");
// How a player can finish a level: the keys taken, locks opened and the exit,
// in the order a walk from the spawn reaches them (keys within reach are
// taken, also from drawers and from safes once opened; a door or safe opens
// when its key is held, and a used key is gone). A level without an exit
// has an empty route.
struct LevelRoute {
    std::vector<std::string> steps;
};
// Throws MapError at the exit, naming the locks that stand in the way, when
// the exit cannot be reached.
LevelRoute CheckFinishable(const LevelMap& map, const std::string& mapFile = "map");

// Reads NAME.map and NAME.side (the sidecar may be absent) from a folder.
LevelMap LoadLevelMap(const std::filesystem::path& folder, const std::string& name);

}  // namespace karvoth
