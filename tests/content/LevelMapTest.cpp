/*
 * Checks that text maps and their sidecar settings parse into the objects and values they spell
 * out, and that bad input is refused with a place and a reason. Small rooms written inline go
 * through ParseLevelMap, while the shipped levels come from disk through LoadLevelMap. A parsed
 * map can then go to CheckFinishable, which returns the steps of a route or throws MapError, as
 * the parser does. Two tables each feed one test body: malformed input for the first, rooms that
 * can or cannot be finished for the second. Lines and columns count from 1.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "content/GameContent.h"
#include "content/LevelMap.h"

namespace karvoth::testing {
namespace {

// Here 'k' stands at 3:6, 'M' at 4:3 and 'p' at 4:5, the cells the sidecar in the next test refers
// to. Adding or removing a row moves them all.
const char* kRoom =
    "; a small room\n"
    "#######\n"
    "#S.f.k#\n"
    "#.M.p.#\n"
    "###E###\n"
    "#.....#\n"
    "#######\n";

TEST(LevelMap, ParsesCellsAndSidecarValues) {
    // The sidecar text also covers a ';' comment after a value and spaces around '=' in a level
    // setting.
    LevelMap m =
        ParseLevelMap(kRoom, "cell = 3\n3:6 key=4   ; the card\n4:3 type=2 walk=1.5 points=4:5\n");
    EXPECT_EQ(m.cellSize, 3.0f);
    ASSERT_NE(m.ObjectAt(3, 6), nullptr);
    EXPECT_EQ(m.ObjectAt(3, 6)->kind, 'k');
    EXPECT_EQ(m.Int(*m.ObjectAt(3, 6), "key", 0), 4);
    const MapObject* monster = m.ObjectAt(4, 3);
    ASSERT_NE(monster, nullptr);
    // The last argument is the fallback. It differs from the sidecar's value in each of these
    // lookups, so a setting that was lost would show.
    EXPECT_EQ(m.Int(*monster, "type", 1), 2);
    EXPECT_EQ(m.Float(*monster, "walk", 2.0f), 1.5f);
    EXPECT_EQ(m.Cells(*monster, "points"), (std::vector<MapCellRef>{{4, 5}}));
    EXPECT_EQ(m.OfKind('S').size(), 1u);
    // The comment line is a row too: line 3, column 2 is at z = 2.5 cells.
    Vector3 c = m.CellCentre(3, 2);
    // Columns run along x and lines along z, each centre half a cell short of its number: (2 -
    // 0.5) * 3 = 4.5 and (3 - 0.5) * 3 = 7.5.
    EXPECT_FLOAT_EQ(c.x, 4.5f);
    EXPECT_FLOAT_EQ(c.z, 7.5f);
}

struct BadMap {
    const char* map;
    const char* side;
    // The message must begin with this. The closing colon matters: without it 2:3 would also match
    // 2:30.
    const char* where;  // "file:line:column"
    // Looser than the place: it may stand anywhere in the message.
    const char* what;
};

class BadMaps : public ::testing::TestWithParam<BadMap> {};

TEST_P(BadMaps, NameTheLineAndColumn) {
    const BadMap& c = GetParam();
    try {
        // The two names come back in the message, which is how a case tells whether the map or the
        // sidecar was blamed.
        ParseLevelMap(c.map, c.side, "m.map", "m.side");
        // FAIL returns from the test body, so accepted input does not go on to the catch below.
        FAIL() << "accepted";
    } catch (const MapError& e) {
        std::string text = e.what();
        EXPECT_EQ(text.rfind(c.where, 0), 0u) << text;
        EXPECT_NE(text.find(c.what), std::string::npos) << text;
    }
}

// A sidecar error points at the part that is wrong: "2:3 key=x" is blamed at column 5, where the
// word key=x begins, but "cell = -2" at column 8, where the number begins. When the sidecar lacks
// an entry an object needs, the map is blamed instead, at that object's cell.
INSTANTIATE_TEST_SUITE_P(
    Table, BadMaps,
    ::testing::Values(
        BadMap{"#####\n#S?f#\n#####\n", "", "m.map:2:3:", "unknown map character '?'"},
        BadMap{"#####\n#S.f#\n#..\t#\n#####\n", "", "m.map:3:4:", "tab"},
        BadMap{"#####\n#...#\n#####\n", "", "m.map:1:1:", "no hero spawn"},
        BadMap{"######\n#SfS.#\n######\n", "", "m.map:2:4:", "a second hero spawn"},
        BadMap{"#####\n#S.f.\n#####\n", "", "m.map:2:5:", "edge of the level"},
        BadMap{"#####\n#Skf#\n#####\n", "", "m.map:2:3:", "needs its key number"},
        BadMap{"#####\n#SWf#\n#####\n", "", "m.map:2:3:", "wardrobe needs one 'w'"},
        BadMap{"#####\n#S.f#\n#####\n", "2:3 key=1\n", "m.side:1:1:", "no object at 2:3"},
        BadMap{"#####\n#Skf#\n#####\n", "2:3 key=x\n", "m.side:1:5:", "bad value for 'key'"},
        BadMap{"#####\n#Skf#\n#####\n", "2:3 img=1\n", "m.side:1:5:", "'img' does not apply"},
        BadMap{"#####\n#Skf#\n#####\n", "2:3 key=1\n2:3 key=2\n", "m.side:2:1:", "given twice"},
        BadMap{"######\n#SMf.#\n######\n", "2:3 points=2:5\n", "m.side:1:5:", "not a 'p' cell"},
        BadMap{"#####\n#S.f#\n#####\n", "cell = -2\n", "m.side:1:8:", "cell must be a number"},
        BadMap{"#####\n#S.f#\n#####\n", "gravity = 3\n", "m.side:1:1:", "unknown level setting"},
        BadMap{"#####\n#S.f#\n#####\n", "hello\n", "m.side:1:1:", "expected LINE:COL"},
        BadMap{"#####\n#Skf#\n#####\n", "2:3 key=1 key=2\n",
               "m.side:1:11:", "'key' is given twice"},
        // A repeated word, or one also found inside LINE:COL, is placed where it is.
        BadMap{"#####\n#Skf#\n#####\n", "2:3 key=1 key=1\n",
               "m.side:1:11:", "'key' is given twice"},
        BadMap{"#####\n#Skf#\n#####\n", "  2:3   3\n",
               "m.side:1:9:", "expected key=value, got '3'"},
        BadMap{"######\n#Skbf#\n######\n", "2:3 key=1 in=2:4\n", "m.side:1:11:",
               "not a drawer 't' or safe 'T'"},
        BadMap{"#####\n#Stf#\n#####\n", "2:3 in=2:3\n", "m.side:1:5:", "'in' does not apply"}));

// Neither the mark nor the carriage returns may count as cells, and the one after key=7 must not
// spoil the number.
TEST(LevelMap, AcceptsWindowsLineEndsAndAUtf8Mark) {
    LevelMap m = ParseLevelMap("\xEF\xBB\xBF#####\r\n#Skf#\r\n#####\r\n", "2:3 key=7\r\n");
    ASSERT_NE(m.ObjectAt(2, 3), nullptr);
    EXPECT_EQ(m.Int(*m.ObjectAt(2, 3), "key", 0), 7);
}

// Whatever bytes arrive, the parser answers with a map or a MapError.
TEST(LevelMap, SurvivesArbitraryInput) {
    // A fixed seed gives the same inputs on every run, so a failing round can be repeated.
    std::mt19937 rng(1234);
    // The newline is in here three times to break the text into rows more often.
    const std::string alphabet = "#. SfDdEksbonctTWwMpLlXxz\n\n\n;:=,0123456789\t\r\xff";
    int accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string map, side;
        const int n = static_cast<int>(rng() % 120), m = static_cast<int>(rng() % 40);
        for (int i = 0; i < n; ++i) map += alphabet[rng() % alphabet.size()];
        for (int i = 0; i < m; ++i) side += alphabet[rng() % alphabet.size()];
        // Every few rounds a closed room, so that some inputs get through to the sidecar.
        if (round % 3 == 0) map = "#####\n#S" + map.substr(0, 1) + "f#\n#####\n";
        // Only MapError is caught. An exception of another type leaves the test body and fails the
        // test.
        try {
            ParseLevelMap(map, side);
            ++accepted;
        } catch (const MapError& e) {
            EXPECT_GE(e.line(), 0);
            EXPECT_GE(e.column(), 0);
            EXPECT_FALSE(e.message().empty());
        }
    }
    // Guards against an empty pass: a parser that refused everything would satisfy the checks
    // above. A '.' drawn first in a closed round gives the valid row "#S.f#".
    EXPECT_GT(accepted, 0);
}

struct RouteCase {
    // Becomes part of the test's name, so it must be unique and hold only letters and digits.
    const char* name;
    const char* map;
    const char* side;
    const char* error;  // empty: finishable
    const char* lastSteps;  // when finishable: the route's last two steps, joined by "|"
};

class Routes : public ::testing::TestWithParam<RouteCase> {};

TEST_P(Routes, TheExitIsReachableWithTheKeysWithinReach) {
    const RouteCase& c = GetParam();
    // Parsed outside the try, so a typing mistake in a table's map fails the test instead of
    // passing for the expected route error.
    LevelMap m = ParseLevelMap(c.map, c.side, "m.map", "m.side");
    try {
        LevelRoute r = CheckFinishable(m, "m.map");
        ASSERT_STREQ(c.error, "") << "finishable, but expected: " << c.error;
        // Needed before the next line: the size is unsigned, and size() - 2 would wrap round on a
        // shorter route.
        ASSERT_GE(r.steps.size(), 2u);
        EXPECT_EQ(r.steps[r.steps.size() - 2] + "|" + r.steps.back(), c.lastSteps);
    } catch (const MapError& e) {
        ASSERT_STRNE(c.error, "") << "not finishable: " << e.what();
        EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
}

// Numbers in the sidecar show as letters for cards: key=1 is card A, key=2 card B. In
// KeyBehindItsOwnDoor card A is locked behind door A, yet the error names card B, because the exit
// at 3:4 can be walked up to from 2:4 and wants number 2.
INSTANTIATE_TEST_SUITE_P(
    Table, Routes,
    ::testing::Values(
        RouteCase{"KeyThenDoor", "########\n#Sfk#..#\n#...D.E#\n########\n", "2:4 key=1\n3:5 key=1\n",
                  "", "door (key card A) at 3:5|exit at 3:7"},
        RouteCase{"KeyBehindItsOwnDoor", "########\n#Sf.D.k#\n###E####\n#......#\n########\n",
                  "2:7 key=1\n2:5 key=1\n3:4 key=2\n", "needs key card B", ""},
        RouteCase{"KeyInADrawer", "########\n#Sft.#.#\n#.k..E.#\n########\n",
                  "3:3 key=1 in=2:4\n3:6 key=1\n", "",
                  "key card A at 3:3 (in the drawer at 2:4)|exit at 3:6"},
        RouteCase{"SafeKeyBehindTheDoorItsCardIsIn",
                  "#########\n#SfT.D.s#\n#.k###E##\n#...#...#\n#########\n",
                  "2:4 key=1\n3:3 key=1 in=2:4\n2:6 key=1\n2:8 key=1\n3:7 key=1\n",
                  "the safe at 2:4 needs safe key 01", ""},
        // A used key card is gone: two doors with one number need two cards.
        RouteCase{"OneCardTwoDoors", "##########\n#Sfk.D.D.#\n########E#\n#........#\n##########\n",
                  "2:4 key=1\n2:6 key=1\n2:8 key=1\n", "the door at 2:8 needs key card A", ""},
        RouteCase{"WalledOff", "#######\n#Sf.#.#\n####E##\n#.....#\n#######\n", "",
                  "no door leads toward it", ""},
        RouteCase{"DoorOntoAWall", "######\n#Sf.D#\n#....#\n#...E#\n######\n", "",
                  "does not stand in a gap", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LevelMap, TheShippedLevelsAllLoad) {
    const std::filesystem::path dir = std::filesystem::path(KARVOTH_CONTENT_DIR) / "levels";
    for (std::string_view s : kBuildList) {
        std::string name(s);
        // The build list also names scenes that are not levels, and those are passed over here.
        if (name.find("Level") == std::string::npos) continue;
        LevelMap m = LoadLevelMap(dir, name);
        EXPECT_EQ(m.OfKind('S').size(), 1u) << name;
        EXPECT_NO_THROW(CheckFinishable(m, name));
        // The lobby is excused from having exactly one exit, though it must still pass
        // CheckFinishable.
        if (name != "LobbyLevel") {
            EXPECT_EQ(m.OfKind('E').size(), 1u) << name;
        }
    }
}

// A dead hero opens no doors (only capsules answer it), so a capsule behind a
// door the player never opened leaves a player who dies alone dead for good.
// Doors never close once open, so the way back to the spawn is always free:
// every shipped level keeps a capsule reachable from the spawn through no door.
TEST(LevelMap, ACapsuleIsReachableFromTheSpawnWithoutOpeningADoor) {
    const std::filesystem::path dir = std::filesystem::path(KARVOTH_CONTENT_DIR) / "levels";
    for (std::string_view s : kBuildList) {
        std::string name(s);
        if (name.find("Level") == std::string::npos || name == "LobbyLevel") continue;
        LevelMap m = LoadLevelMap(dir, name);
        if (m.OfKind('c').empty()) continue;
        const MapObject* spawn = m.OfKind('S').at(0);
        // Cells are marked when they are queued, not when they are visited, so none is queued
        // twice and the search ends.
        std::set<std::pair<int, int>> seen{{spawn->line, spawn->column}};
        std::vector<std::pair<int, int>> open{{spawn->line, spawn->column}};
        bool found = false;
        while (!open.empty() && !found) {
            // Copied, not referenced, because pop_back destroys the element.
            auto [l, c] = open.back();
            open.pop_back();
            found = m.At(l, c) == 'c';
            for (auto [dl, dc] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                const char ch = m.At(l + dl, c + dc);
                // The exit and both door letters stop the search just as walls do, which is what
                // limits it to ways that open nothing.
                if (std::string_view("# |DdE").find(ch) != std::string_view::npos) continue;
                if (seen.insert({l + dl, c + dc}).second) open.push_back({l + dl, c + dc});
            }
        }
        EXPECT_TRUE(found) << name << ": every revival capsule is behind a door";
    }
}

TEST(LevelMap, AMissingMapFileIsReported) {
    // The shipped folder: it exists and holds other maps, only this one is missing.
    const std::filesystem::path dir = std::filesystem::path(KARVOTH_CONTENT_DIR) / "levels";
    ASSERT_TRUE(std::filesystem::exists(dir / "Level1.map"));
    EXPECT_THROW(LoadLevelMap(dir, "NoSuchLevel"), MapError);
}

}  // namespace
}  // namespace karvoth::testing
