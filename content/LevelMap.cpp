/*
 * Reads a level from two texts, a grid of characters and a sidecar of values, and can work out
 * whether its exit can be reached. Parsing runs in a fixed order: the grid yields the objects, the
 * sidecar then addresses them by line and column, and the link check comes last because it needs
 * both. CheckFinishable is a separate step on the parsed map that plays through keys and locks.
 * Trouble is thrown as a MapError naming file, line and column, all counted from 1, with 0:0 for a
 * file as a whole.
 */
#include "content/LevelMap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "engine/core/Text.h"

namespace karvoth {

namespace {

// The characters that become objects; besides them the grid takes only '#', '.' and the space. A
// new kind must be added here, in AllowedKeys if it takes values, and in AlwaysSolid or IsProp if
// it blocks the way.
constexpr std::string_view kObjectKinds = "SfDdEksbonctTWwMpLlXxz=hBCP|";

// Keys each kind of object accepts in the sidecar.
const char* AllowedKeys(char kind) {
    switch (kind) {
        case 'D':
        case 'd':
        case 'E':
        case 'T':
            return "key";
        case 'k':
        case 's':
            return "key in";
        case 'b':
        case 'o':
            return "in";
        case 'n':
            return "img in";
        case 'M':
            return "type points walk run see breath find";
        case 'W':
            return "out";
        case 'X':
            return "target";
        case 'L':
            return "flicker";
        // Kinds not named above accept no values, so any pair given to them in the sidecar is
        // refused.
        default:
            return "";
    }
}

// Compares whole words of the list, so "poi" does not pass for "points".
bool KeyAllowed(char kind, const std::string& key) {
    std::istringstream in(AllowedKeys(kind));
    std::string k;
    while (in >> k)
        if (k == key) return true;
    return false;
}

std::string Trim(std::string_view s) {
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string_view::npos) return {};
    size_t b = s.find_last_not_of(" \t\r");
    return std::string(s.substr(a, b - a + 1));
}

// Blank lines inside the text are kept so that an index plus 1 stays the line number in the file;
// only those at the end are dropped. "a\n\nb\n\n" gives "a", "" and "b", and an empty text gives
// no lines.
std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> out;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // editors' UTF-8 mark
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(start, end - start));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(std::move(line));
        if (end == text.size()) break;
        start = end + 1;
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

// The finite check turns away infinity and NaN, which would slip past or upset the range checks of
// the callers.
bool ParseFloatStrict(const std::string& s, float& out) {
    return ParseWhole(s, out) && std::isfinite(out);
}

bool ParseCellRef(const std::string& s, MapCellRef& out) {
    size_t colon = s.find(':');
    if (colon == std::string::npos) return false;
    return ParseWhole(s.substr(0, colon), out.line) &&
           ParseWhole(s.substr(colon + 1), out.column) && out.line > 0 && out.column > 0;
}

// Empty parts are kept, so "3:4,,5:6" gives three parts and the sidecar check can refuse the empty
// one instead of passing over a stray comma.
std::vector<std::string> SplitList(const std::string& s) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == ',') {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    out.push_back(cur);
    return out;
}

std::string Quote(char c) {
    return std::string("'") + c + "'";
}

}  // namespace

// The base class is initialised before the members, so `file` is still whole when the text is put
// together and is moved from only afterwards.
MapError::MapError(std::string file, int line, int column, const std::string& message)
    : std::runtime_error(file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " +
                         message),
      file_(std::move(file)),
      line_(line),
      column_(column),
      message_(message) {}

// Any place off the grid reads as a space, the same as outside the level. Short lines therefore
// act as if padded, and code looking at neighbours needs no bounds checks of its own.
char LevelMap::At(int line, int column) const {
    if (line < 1 || column < 1 || line > static_cast<int>(lines.size())) return ' ';
    const std::string& l = lines[static_cast<size_t>(line - 1)];
    if (column > static_cast<int>(l.size())) return ' ';
    return l[static_cast<size_t>(column - 1)];
}

Vector3 LevelMap::CellCentre(int line, int column) const {
    return Vector3((static_cast<float>(column) - 0.5f) * cellSize, 0.0f,
                   (static_cast<float>(line) - 0.5f) * cellSize);
}

// The grid yields at most one object per cell, so the first match is the only one. The pointer
// leads into `objects` and dies if that vector grows or the map goes away.
const MapObject* LevelMap::ObjectAt(int line, int column) const {
    for (const auto& o : objects)
        if (o.line == line && o.column == column) return &o;
    return nullptr;
}

// Keeps the order of the grid, line by line and left to right; the "second" spawn or exit in an
// error message relies on that.
std::vector<const MapObject*> LevelMap::OfKind(char kind) const {
    std::vector<const MapObject*> out;
    for (const auto& o : objects)
        if (o.kind == kind) out.push_back(&o);
    return out;
}

int LevelMap::Int(const MapObject& o, const std::string& key, int fallback) const {
    auto it = o.values.find(key);
    int v = fallback;
    if (it != o.values.end()) ParseWhole(it->second, v);  // checked at parse time
    return v;
}

float LevelMap::Float(const MapObject& o, const std::string& key, float fallback) const {
    auto it = o.values.find(key);
    float v = fallback;
    if (it != o.values.end()) ParseFloatStrict(it->second, v);
    return v;
}

// Parts that do not parse are skipped in silence, which is harmless for sidecar values because
// ParseSidecar has already refused bad ones. A missing key gives an empty list.
std::vector<MapCellRef> LevelMap::Cells(const MapObject& o, const std::string& key) const {
    std::vector<MapCellRef> out;
    auto it = o.values.find(key);
    if (it == o.values.end()) return out;
    for (const std::string& part : SplitList(it->second)) {
        MapCellRef r;
        if (ParseCellRef(Trim(part), r)) out.push_back(r);
    }
    return out;
}

namespace {

// The grid: blanks comments, collects the objects and checks the level's
// shape (one spawn and facing marker, at most one exit, closed by walls).
void ParseGrid(LevelMap& map, std::string_view mapText, const std::string& mapFile) {
    map.lines = SplitLines(mapText);
    for (size_t li = 0; li < map.lines.size(); ++li) {
        std::string& line = map.lines[li];
        const int ln = static_cast<int>(li) + 1;
        // Only a ';' in the first column starts a comment in the grid. The line is blanked, not
        // removed, so later line numbers hold; it then reads as outside, and a comment between two
        // rows of a room makes the closure check fail.
        if (!line.empty() && line[0] == ';') {
            line.assign(line.size(), ' ');
            continue;
        }
        for (size_t ci = 0; ci < line.size(); ++ci) {
            char c = line[ci];
            const int col = static_cast<int>(ci) + 1;
            if (c == '\t')
                throw MapError(mapFile, ln, col, "tab in the map: use spaces for empty cells");
            if (c == '#' || c == '.' || c == ' ') continue;
            if (kObjectKinds.find(c) == std::string_view::npos)
                throw MapError(mapFile, ln, col, "unknown map character " + Quote(c));
            map.objects.push_back(MapObject{c, ln, col, {}});
        }
    }

    // Returns null when the kind is absent; it is called below only for 'S' and 'f', which have
    // been checked to exist by then.
    auto first = [&](char kind) -> const MapObject* {
        auto v = map.OfKind(kind);
        return v.empty() ? nullptr : v.front();
    };
    // A duplicate is reported at the second one, with the place of the first in the text. A
    // missing one has no place of its own, so it is reported at 1:1.
    auto checkSingle = [&](char kind, const char* what, bool required) {
        auto v = map.OfKind(kind);
        if (v.size() > 1)
            throw MapError(mapFile, v[1]->line, v[1]->column,
                           std::string("a second ") + what + " (the first is at " +
                               std::to_string(v[0]->line) + ":" + std::to_string(v[0]->column) +
                               ")");
        if (required && v.empty())
            throw MapError(mapFile, 1, 1, std::string("the map has no ") + what);
    };
    checkSingle('S', "hero spawn 'S'", true);
    checkSingle('f', "spawn facing marker 'f'", true);
    checkSingle('E', "exit door 'E'", false);
    {
        const MapObject* s = first('S');
        const MapObject* f = first('f');
        if (s->line == f->line && s->column == f->column)
            throw MapError(mapFile, f->line, f->column, "the facing marker is on the spawn");
    }
    // A level must be closed: no walkable cell may touch the outside.
    for (int ln = 1; ln <= static_cast<int>(map.lines.size()); ++ln)
        for (int col = 1; col <= static_cast<int>(map.lines[static_cast<size_t>(ln - 1)].size());
             ++col) {
            // Every cell that is neither wall nor blank is held to this, furniture included. Only
            // the four sides count, not the corners. A '.' ending its line fails, since the cell
            // to its right reads as a space.
            char c = map.At(ln, col);
            if (c == '#' || c == ' ') continue;
            const int dl[4] = {-1, 1, 0, 0}, dc[4] = {0, 0, -1, 1};
            for (int k = 0; k < 4; ++k)
                if (map.At(ln + dl[k], col + dc[k]) == ' ')
                    throw MapError(
                        mapFile, ln, col,
                        Quote(c) + " lies at the edge of the level: close it with walls");
        }
}

// The sidecar: level settings and the values of the objects it addresses.
void ParseSidecar(LevelMap& map, std::string_view sidecarText, const std::string& sidecarFile) {
    std::vector<std::string> side = SplitLines(sidecarText);
    // Cells that already had their line: all values of one object must stand on a single line.
    std::set<std::pair<int, int>> addressed;
    for (size_t li = 0; li < side.size(); ++li) {
        const int ln = static_cast<int>(li) + 1;
        std::string raw = side[li];
        // Unlike in the grid, a ';' anywhere starts a comment here. Only the tail is cut off, so
        // columns counted in `raw` still match the file.
        if (size_t semi = raw.find(';'); semi != std::string::npos) raw = raw.substr(0, semi);
        std::string text = Trim(raw);
        if (text.empty()) continue;
        const int indent = static_cast<int>(raw.find_first_not_of(" \t")) + 1;

        if (size_t eq = text.find('=');
            eq != std::string::npos && text.find(':') == std::string::npos) {
            std::string key = Trim(text.substr(0, eq));
            std::string value = Trim(text.substr(eq + 1));
            // Finds the column of the value itself for the error message; with nothing after the
            // '=', it points just past the end of the line.
            const size_t valueAt = raw.find_first_not_of(" \t", raw.find('=') + 1);
            const int valueCol =
                static_cast<int>(valueAt == std::string::npos ? raw.size() : valueAt) + 1;
            float v = 0.0f;
            // Both settings must lie above 0 and at most at 100. Given twice, the later one wins.
            if (key == "cell" || key == "wall_height") {
                if (!ParseFloatStrict(value, v) || v <= 0.0f || v > 100.0f)
                    throw MapError(sidecarFile, ln, valueCol,
                                   key + " must be a number above 0, got '" + value + "'");
                (key == "cell" ? map.cellSize : map.wallHeight) = v;
            } else {
                throw MapError(sidecarFile, ln, indent, "unknown level setting '" + key + "'");
            }
            continue;
        }

        std::istringstream words(text);
        std::string where;
        words >> where;
        MapCellRef ref;
        if (!ParseCellRef(where, ref))
            throw MapError(sidecarFile, ln, indent,
                           "expected LINE:COL or name = value, got '" + where + "'");
        // The pointer stays good through this line's work because no objects are added after the
        // grid is read.
        MapObject* obj = nullptr;
        for (auto& o : map.objects)
            if (o.line == ref.line && o.column == ref.column) obj = &o;
        if (!obj)
            throw MapError(sidecarFile, ln, indent,
                           "no object at " + where + " of the map (the cell holds " +
                               Quote(map.At(ref.line, ref.column)) + ")");
        if (!addressed.insert({ref.line, ref.column}).second)
            throw MapError(sidecarFile, ln, indent, where + " is given twice");

        std::string pair;
        // Each word is looked for after the one before, so a repeated word or
        // one that also appears inside LINE:COL is placed where it really is.
        size_t searchFrom = raw.find(where) + where.size();
        while (words >> pair) {
            // The search cannot fail, since every word was cut from this same line.
            const size_t at = raw.find(pair, searchFrom);
            searchFrom = at + pair.size();
            const int col = static_cast<int>(at) + 1;
            // Splits at the first '='. "key=" and "=3" are refused, and so is "key = 3", because
            // words end at spaces and "key" then stands without a value.
            size_t eq = pair.find('=');
            if (eq == std::string::npos || eq == 0 || eq + 1 == pair.size())
                throw MapError(sidecarFile, ln, col, "expected key=value, got '" + pair + "'");
            std::string key = pair.substr(0, eq), value = pair.substr(eq + 1);
            if (!KeyAllowed(obj->kind, key))
                throw MapError(
                    sidecarFile, ln, col,
                    "'" + key + "' does not apply to " + Quote(obj->kind) + " at " + where);
            int iv = 0;
            float fv = 0.0f;
            bool ok = true;
            // These checks are what lets LevelMap::Int and Float read the stored text later
            // without reporting errors.
            if (key == "key" || key == "img" || key == "type" || key == "flicker")
                ok = ParseWhole(value, iv) && iv >= 0 && iv <= 9999;
            else if (key == "walk" || key == "run" || key == "see" || key == "breath" ||
                     key == "find")
                ok = ParseFloatStrict(value, fv) && fv >= 0.0f;
            else {  // cell references
                // Keys not named above land here, so a new key that holds something other than
                // cells needs its own branch, or its value would be read as LINE:COL.
                for (const std::string& part : SplitList(value)) {
                    MapCellRef r;
                    if (!ParseCellRef(part, r)) {
                        ok = false;
                        break;
                    }
                    const char there = map.At(r.line, r.column);
                    if (key == "in") {
                        if (there != 't' && there != 'T')
                            throw MapError(sidecarFile, ln, col,
                                           "in " + part + " is not a drawer 't' or safe 'T' of the map");
                        continue;
                    }
                    // Each key leads to one kind of marker: `points` to 'p', `out` to 'w',
                    // `target` to 'x'.
                    char want = key == "points" ? 'p' : key == "out" ? 'w' : 'x';
                    if (there != want)
                        throw MapError(
                            sidecarFile, ln, col,
                            key + " " + part + " is not a " + Quote(want) + " cell of the map");
                }
            }
            if (!ok)
                throw MapError(sidecarFile, ln, col,
                               "bad value for '" + key + "': '" + value + "'");
            // emplace leaves an existing entry alone and says so, which is how a repeated key on
            // one line is caught.
            if (!obj->values.emplace(key, value).second)
                throw MapError(sidecarFile, ln, col, "'" + key + "' is given twice for " + where);
        }
    }
}

// What must be linked once both files are read: keys carry their number,
// wardrobes have an exit point, screamers a target.
void CheckLinks(const LevelMap& map, const std::string& mapFile) {
    for (const auto& o : map.objects) {
        if ((o.kind == 'k' || o.kind == 's') && !o.Has("key"))
            throw MapError(mapFile, o.line, o.column,
                           Quote(o.kind) + " needs its key number in the sidecar (" +
                               std::to_string(o.line) + ":" + std::to_string(o.column) + " key=N)");
        if (o.kind == 'W' && !o.Has("out")) {
            // Default: the one exit point next to the wardrobe.
            const int dl[4] = {-1, 1, 0, 0}, dc[4] = {0, 0, -1, 1};
            int found = 0;
            // Each match adds 1. None leaves the wardrobe without a way out and two leave the
            // choice open, so only exactly one will do. The cell found is not stored among the
            // object's values.
            for (int k = 0; k < 4; ++k) found += map.At(o.line + dl[k], o.column + dc[k]) == 'w';
            if (found != 1)
                throw MapError(mapFile, o.line, o.column,
                               "a wardrobe needs one 'w' exit point beside it, or out=LINE:COL in "
                               "the sidecar");
        }
        // Without a target of its own, a screamer is content with any 'x' on the map.
        if (o.kind == 'X' && !o.Has("target") && map.OfKind('x').empty())
            throw MapError(mapFile, o.line, o.column, "a screamer needs an 'x' target in the map");
    }
}

}  // namespace

LevelMap ParseLevelMap(std::string_view mapText, std::string_view sidecarText,
                       const std::string& mapFile, const std::string& sidecarFile) {
    LevelMap map;
    map.name = mapFile;
    ParseGrid(map, mapText, mapFile);
    ParseSidecar(map, sidecarText, sidecarFile);
    CheckLinks(map, mapFile);
    return map;
}

namespace {

bool IsProp(char c) {
    return std::string_view("=hBCP|").find(c) != std::string_view::npos;
}

// Cells a hero can never walk through: walls, outside, furniture and the
// bodies of safes, drawers, wardrobes and capsules.
bool AlwaysSolid(char c) {
    // Doors are left out on purpose: whether they block depends on the play-through, which keeps
    // its own set of opened ones. Loose items and markers are walkable.
    return c == '#' || c == ' ' || IsProp(c) || c == 'T' || c == 't' || c == 'W' || c == 'c';
}

bool IsDoorCell(char c) {
    return c == 'D' || c == 'd' || c == 'E';
}

std::string At(const MapObject& o) {
    return std::to_string(o.line) + ":" + std::to_string(o.column);
}

// Lock kind 'T' names a safe key with at least two digits, so 7 reads "07"; any other kind names a
// card by letter, so 3 reads "C". Card numbers outside 1 to 26 all read "AAA".
std::string KeyName(const LevelMap& map, const MapObject& o, char lockKind) {
    const int key = map.Int(o, "key", 0);
    if (lockKind == 'T') {
        char two[16];
        std::snprintf(two, sizeof two, "%02d", key);
        return std::string("safe key ") + two;
    }
    // Letters as on the labels (1 = A).
    return std::string("key card ") +
           (key >= 1 && key <= 26 ? std::string(1, static_cast<char>('A' + key - 1)) : "AAA");
}

}  // namespace

// Plays the level as a hero would and returns the steps, or throws if the exit stays out of reach.
// The map must come from ParseLevelMap, which guarantees the spawn. Take card 1 and door 1 in the
// first room and an unlocked exit behind the door: the first pass takes the card and opens the
// door, the second finds the exit within reach, and the route has three steps.
LevelRoute CheckFinishable(const LevelMap& map, const std::string& mapFile) {
    LevelRoute route;
    const MapObject* exit = nullptr;
    for (const auto& o : map.objects)
        if (o.kind == 'E') exit = &o;
    // A door stands in a gap of a wall: wall on two opposite sides, a way on
    // the other two. One that opens onto a wall can never be walked through.
    for (const auto& o : map.objects) {
        if (!IsDoorCell(o.kind)) continue;
        auto wall = [&](int dl, int dc) { return map.At(o.line + dl, o.column + dc) == '#'; };
        // A neighbouring door counts as open here, since only its lock could stop the hero.
        auto open = [&](int dl, int dc) { return !AlwaysSolid(map.At(o.line + dl, o.column + dc)); };
        const bool acrossX = wall(0, -1) && wall(0, 1) && open(-1, 0) && open(1, 0);
        const bool acrossZ = wall(-1, 0) && wall(1, 0) && open(0, -1) && open(0, 1);
        // The exit is excused, as nobody has to walk on beyond it.
        if (!acrossX && !acrossZ && o.kind != 'E')
            throw MapError(mapFile, o.line, o.column,
                           "the door does not stand in a gap of a wall with a way on both sides");
    }
    // A map without an exit has passed the door check and gets an empty route.
    if (!exit) return route;
    const MapObject* spawn = map.OfKind('S').front();

    std::set<std::pair<int, int>> openDoors, opened, taken;
    // The type keeps cards and safe keys apart, so card 3 does not open safe 3.
    std::set<std::pair<int, int>> held;  // (item type 1 or 2, key number)
    auto cell = [](const MapObject& o) { return std::make_pair(o.line, o.column); };
    const int dl[4] = {-1, 1, 0, 0}, dc[4] = {0, 0, -1, 1};

    // Each pass returns, throws, or takes or opens at least one more thing. `taken` and `opened`
    // only grow and the objects are finite, so the loop ends.
    for (;;) {
        // Everything walkable from the spawn with the doors opened so far.
        std::set<std::pair<int, int>> reach{{spawn->line, spawn->column}};
        std::vector<std::pair<int, int>> todo{{spawn->line, spawn->column}};
        while (!todo.empty()) {
            auto [l, c] = todo.back();
            todo.pop_back();
            for (int k = 0; k < 4; ++k) {
                const int nl = l + dl[k], nc = c + dc[k];
                const char ch = map.At(nl, nc);
                // A closed door bounds the area. The exit never enters `openDoors`, so it is only
                // ever reached from beside, never walked through.
                if (AlwaysSolid(ch) || (IsDoorCell(ch) && !openDoors.count({nl, nc}))) continue;
                if (reach.insert({nl, nc}).second) todo.push_back({nl, nc});
            }
        }
        // Solid things such as safes and drawers are used from a neighbouring cell, so their own
        // cell need not be reachable.
        auto beside = [&](const MapObject& o) {
            for (int k = 0; k < 4; ++k)
                if (reach.count({o.line + dl[k], o.column + dc[k]})) return true;
            return false;
        };
        // A missing number reads as 0, and 0 means unlocked.
        auto lockOpens = [&](const MapObject& o, int type) {
            const int key = map.Int(o, "key", 0);
            return key <= 0 || held.count({type, key});
        };

        if (beside(*exit) && lockOpens(*exit, 1)) {
            route.steps.push_back("exit at " + At(*exit));
            return route;
        }
        bool progress = false;
        for (const auto& o : map.objects) {
            if ((o.kind != 'k' && o.kind != 's') || taken.count(cell(o))) continue;
            bool within = false;
            std::string where;
            if (auto in = map.Cells(o, "in"); !in.empty()) {
                const MapObject* box = map.ObjectAt(in.front().line, in.front().column);
                // A drawer gives up its key once the hero stands beside it; a safe must have been
                // opened in an earlier pass or have no lock. Only the first cell of `in` counts,
                // and the key's own place on the map does not matter then.
                within = box && beside(*box) &&
                         (box->kind == 't' || opened.count(cell(*box)) ||
                          !box->Has("key") || map.Int(*box, "key", 0) <= 0);
                if (box) where = std::string(" (in the ") + (box->kind == 't' ? "drawer" : "safe") +
                                 " at " + At(*box) + ")";
            } else {
                within = reach.count(cell(o)) != 0;
            }
            if (!within) continue;
            taken.insert(cell(o));
            held.insert({o.kind == 'k' ? 1 : 2, map.Int(o, "key", 0)});
            route.steps.push_back(KeyName(map, o, o.kind == 'k' ? 'D' : 'T') + " at " + At(o) +
                                  where);
            progress = true;
        }
        // Runs after the pick-up, so a key found in this pass can open a lock in the same pass.
        // `reach` is not renewed until the next pass, so what lies behind a new door has to wait.
        // If two locks within reach want the same key, the earlier one on the map gets it.
        for (const auto& o : map.objects) {
            const bool door = o.kind == 'D' || o.kind == 'd';
            if ((!door && o.kind != 'T') || opened.count(cell(o)) || !beside(o)) continue;
            const int type = door ? 1 : 2;
            if (!lockOpens(o, type)) continue;
            const int key = map.Int(o, "key", 0);
            if (key > 0) held.erase({type, key});  // a used key is gone
            opened.insert(cell(o));
            if (door) openDoors.insert(cell(o));
            if (key > 0)  // unlocked ones are just walked through
                route.steps.push_back(std::string(door ? "door" : "safe") + " (" +
                                      KeyName(map, o, door ? 'D' : 'T') + ") at " + At(o));
            progress = true;
        }
        if (progress) continue;

        // Stuck: say what stands in the way.
        std::string why;
        // Nothing changed in this pass, so every lock still closed beside the reachable area wants
        // a key that is not held. All of them are listed, since any one may be the mistake.
        for (const auto& o : map.objects) {
            const bool lock = o.kind == 'D' || o.kind == 'd' || o.kind == 'T' || o.kind == 'E';
            if (!lock || opened.count(cell(o)) || !beside(o)) continue;
            if (!why.empty()) why += "; ";
            why += std::string(o.kind == 'T' ? "the safe" : o.kind == 'E' ? "the exit" : "the door") +
                   " at " + At(o) + " needs " + KeyName(map, o, o.kind == 'T' ? 'T' : 'D') +
                   ", which is not within reach";
        }
        if (why.empty()) why = "no door leads toward it from the spawn";
        throw MapError(mapFile, exit->line, exit->column,
                       "the exit cannot be reached from the spawn: " + why);
    }
}

LevelMap LoadLevelMap(const std::filesystem::path& folder, const std::string& name) {
    auto read = [](const std::filesystem::path& p, bool required) -> std::optional<std::string> {
        // With an error code the file queries do not throw their own exceptions, so a path that
        // cannot be queried ends in the read error below.
        std::error_code ec;
        // Checked before opening because some systems let a stream open a folder and then read
        // nothing. It also means a folder in the sidecar's place is an error, not a missing
        // sidecar.
        if (std::filesystem::exists(p, ec) && !std::filesystem::is_regular_file(p, ec))
            throw MapError(p.string(), 0, 0,
                           std::filesystem::is_directory(p, ec) ? "is a folder, not a file" : "is not a file");
        // Binary, so that the bytes arrive unchanged; SplitLines takes care of carriage returns
        // itself.
        std::ifstream in(p, std::ios::binary);
        if (!in) {
            if (required) throw MapError(p.string(), 0, 0, "cannot read the file");
            return std::nullopt;
        }
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    std::filesystem::path mapPath = folder / (name + ".map");
    std::filesystem::path sidePath = folder / (name + ".side");
    // Can be dereferenced without a check, since a required file that cannot be read throws
    // instead of giving nullopt.
    std::string mapText = *read(mapPath, true);
    // A level may do without a sidecar, as long as it has no object that needs values from it,
    // such as a key.
    std::string sideText = read(sidePath, false).value_or("");
    LevelMap map =
        ParseLevelMap(mapText, sideText, mapPath.filename().string(), sidePath.filename().string());
    // Parsing set the name to the map's file name for lack of a better one; the level's own name
    // replaces it.
    map.name = name;
    return map;
}

}  // namespace karvoth
