// A single player finishes Level1 in the real `karvoth --headless` binary:
// walk to the key card and take it, open the locked door with it, walk to
// the exit and use it; the run ends in Level2. Positions and identities are
// read from a first run's snapshot, so a redesigned Level1 keeps working.
// The run plays the shipped Level1 with its monsters taken out: this is the
// item path, and a patrol that catches a hero walking straight through
// would make it a test of the monsters instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <vector>

#include <unistd.h>

#include "support/GameProcess.h"
#include "support/TestDir.h"

#include <deque>
#include <iostream>
#include <map>

#include "content/LevelMap.h"

namespace karvoth::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using karvoth::testing::GameBinary;

class Level1Scenario : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(GameBinary())) << GameBinary();
    }

    // The shipped levels, with every monster of Level1 (and its sidecar line) left out.
    std::string LevelsWithoutMonsters() {
        fs::path levels = dir_ / "levels";
        fs::create_directories(levels);
        for (const auto& e : fs::directory_iterator(fs::path(KARVOTH_CONTENT_DIR) / "levels"))
            fs::copy_file(e.path(), levels / e.path().filename());
        std::ifstream mapIn(levels / "Level1.map");
        std::vector<std::string> lines;
        std::set<std::string> cells;
        for (std::string line; std::getline(mapIn, line);) {
            if (line.empty() || line[0] != ';')
                for (size_t c = 0; c < line.size(); ++c)
                    if (line[c] == 'M') {
                        line[c] = '.';
                        cells.insert(std::to_string(lines.size() + 1) + ":" + std::to_string(c + 1));
                    }
            lines.push_back(line);
        }
        EXPECT_FALSE(cells.empty()) << "Level1 has monsters to take out";
        std::ofstream mapOut(levels / "Level1.map");
        for (const std::string& l : lines) mapOut << l << "\n";
        std::ifstream sideIn(levels / "Level1.side");
        std::vector<std::string> side;
        for (std::string line; std::getline(sideIn, line);)
            if (!cells.count(line.substr(0, line.find(' ')))) side.push_back(line);
        sideIn.close();
        std::ofstream sideOut(levels / "Level1.side");
        for (const std::string& l : side) sideOut << l << "\n";
        return " --content " + levels.string();
    }

    // Runs the game; returns the exit code and fills the final snapshot.
    int Run(const std::string& args, const std::string& script, json& snapshot,
            std::string& err) {
        fs::path snap = dir_ / "snapshot.json", scr = dir_ / "script.txt";
        fs::remove(snap);
        std::string cmd = "--headless --in-memory-settings --quiet --snapshot " + snap.string() + " " + args;
        if (!script.empty()) {
            std::ofstream(scr) << script;
            cmd += " --script " + scr.string();
        }
        const karvoth::testing::GameRun run = karvoth::testing::RunGame(cmd, dir_);
        err = run.err;
        snapshot = karvoth::testing::ReadJson(snap);
        return run.code;
    }
    karvoth::testing::TestDir tmp_{"e2e"};
    const fs::path& dir_ = tmp_.path();
};

struct SeenItem {
    int id = -1;
    int type = 0;
    int key = 0;
    bool locked = false, exit = false, opened = false;
    double x = 0, z = 0;
};

std::vector<SeenItem> ItemsOf(const json& shot) {
    std::vector<SeenItem> out;
    for (const json& o : shot["objects"]) {
        if (!o.contains("components") || !o["components"].contains("ItemsScr")) continue;
        const json& c = o["components"]["ItemsScr"];
        SeenItem s;
        s.id = c["ID"];
        s.type = c["ItemIdx"];
        s.key = c["ItemKey"];
        s.locked = c["IsLocked"];
        s.exit = c["IsExit"];
        s.opened = c["IsOpened"];
        s.x = c["Position"][0];
        s.z = c["Position"][1 + 1];
        out.push_back(s);
    }
    return out;
}

const SeenItem* ById(const std::vector<SeenItem>& items, int id) {
    for (const SeenItem& s : items)
        if (s.id == id) return &s;
    return nullptr;
}

double Flat(double ax, double az, double bx, double bz) {
    return std::hypot(ax - bx, az - bz);
}

TEST_F(Level1Scenario, KeyCardDoorAndExitEndInLevel2) {
    const std::string content = LevelsWithoutMonsters();
    json first;
    std::string err;
    ASSERT_EQ(Run("--scene Level1 --seconds 0.3" + content, "", first, err), 0) << err;
    ASSERT_EQ(first["scene"], "Level1");
    const std::vector<SeenItem> items = ItemsOf(first);
    const SeenItem *door = nullptr, *card = nullptr, *exitDoor = nullptr;
    for (const SeenItem& s : items) {
        if ((s.type == 10 || s.type == 11) && s.locked && !s.exit && !door) door = &s;
        if ((s.type == 10 || s.type == 11) && s.exit) exitDoor = &s;
    }
    ASSERT_NE(door, nullptr) << "Level1 has a locked door";
    ASSERT_NE(exitDoor, nullptr) << "Level1 has an exit";
    for (const SeenItem& s : items)
        if (s.type == 1 && s.key == door->key) card = &s;
    ASSERT_NE(card, nullptr) << "the locked door's card lies in Level1";
    // The card may lie in a drawer: the drawer nearest to it is opened first.
    const SeenItem* drawer = nullptr;
    for (const SeenItem& s : items)
        if (s.type == 22 && Flat(s.x, s.z, card->x, card->z) < 1.5 &&
            (!drawer || Flat(s.x, s.z, card->x, card->z) < Flat(drawer->x, drawer->z, card->x, card->z)))
            drawer = &s;
    // The way: the drawer, the card, then every closed door in order of its
    // distance from the spawn (the level runs away from it), then the exit.
    const json& hero = first["manager"]["HeroPosition"];
    std::vector<const SeenItem*> way;
    if (drawer) way.push_back(drawer);
    way.push_back(card);
    std::vector<const SeenItem*> doors;
    for (const SeenItem& s : items)
        if ((s.type == 10 || s.type == 11) && !s.exit && !s.opened) doors.push_back(&s);
    std::sort(doors.begin(), doors.end(), [&](const SeenItem* a, const SeenItem* b) {
        return Flat(hero[0], hero[2], a->x, a->z) < Flat(hero[0], hero[2], b->x, b->z);
    });
    way.insert(way.end(), doors.begin(), doors.end());
    way.push_back(exitDoor);
    // Each leg gets the time a walk at running speed takes around corners.
    auto leg = [](double d) { return 3.0 + 2.0 * d / 5.0; };
    std::ostringstream script;
    double t = 0.5, x = hero[0], z = hero[2];
    for (const SeenItem* s : way) {
        if (s == door) script << t - 0.2 << " snapshot card\n";
        script << t << " UseItem " << s->id << "\n";
        if (s == exitDoor) break;
        t += leg(Flat(x, z, s->x, s->z));
        x = s->x, z = s->z;
        if (s == door) script << t - 0.2 << " snapshot door\n";
    }
    const double end = t + leg(Flat(x, z, exitDoor->x, exitDoor->z)) + 2.0;
    json last;
    ASSERT_EQ(Run("--scene Level1 --seconds " + std::to_string(end) + content, script.str(), last,
                  err),
              0)
        << err << "\n" << script.str();
    const json& shots = last["snapshots"];
    ASSERT_EQ(shots.size(), 2u);

    const json& afterCard = shots[0];
    EXPECT_EQ(afterCard["manager"]["Items"], json::array({json::array({1, door->key})}))
        << "the card is in the inventory";
    EXPECT_EQ(ById(ItemsOf(afterCard), card->id), nullptr) << "the card left the world";

    const json& afterDoor = shots[1];
    const std::vector<SeenItem> doorShot = ItemsOf(afterDoor);
    const SeenItem* d = ById(doorShot, door->id);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->opened);
    EXPECT_EQ(afterDoor["manager"]["Items"], json::array()) << "the card was used up";

    for (const json& o : shots[1]["objects"])
        ASSERT_FALSE(o.contains("components") && o["components"].contains("MonsterAiScr"));
    EXPECT_EQ(last["scene"], "Level2");
    EXPECT_EQ(last["manager"]["OpenedLevel"], 2);
}

// --- The hero walks Level1 from its spawn through the first doorway on the
// way to the exit, driven by key presses alone: the route is worked out here
// from the shipped map (spawn, doors, the card a locked door needs), so a
// redesigned Level1 keeps working.

using Cell = std::pair<int, int>;  // line, column of the map

// Cells from `from` to `to` over floor, nearest first; doors pass only when allowed.
std::vector<Cell> Route(const karvoth::LevelMap& map, Cell from, Cell to, bool throughDoors) {
    std::map<Cell, Cell> came;
    std::deque<Cell> open{from};
    came[from] = from;
    while (!open.empty()) {
        Cell c = open.front();
        open.pop_front();
        if (c == to) break;
        for (Cell d : {Cell{0, 1}, Cell{1, 0}, Cell{0, -1}, Cell{-1, 0}}) {
            Cell n{c.first + d.first, c.second + d.second};
            const char k = map.At(n.first, n.second);
            const bool door = k == 'D' || k == 'd' || k == 'E';
            if (k == '#' || k == ' ' || (door && !throughDoors && n != to) || came.count(n)) continue;
            came[n] = c;
            open.push_back(n);
        }
    }
    if (!came.count(to)) return {};
    std::vector<Cell> path{to};
    while (path.back() != from) path.push_back(came[path.back()]);
    return {path.rbegin(), path.rend()};
}

// Script lines that walk the hero cell by cell along `path` (from its first
// cell, where the hero stands, to its last): face the next corner, hold W for
// the time the distance takes at 5 units a second.
double Walk(std::ostringstream& out, const karvoth::LevelMap& map, const std::vector<Cell>& path,
            double t) {
    for (size_t i = 1; i < path.size();) {
        // Go straight as far as the direction holds.
        size_t j = i;
        const int dl = path[i].first - path[i - 1].first, dc = path[i].second - path[i - 1].second;
        while (j + 1 < path.size() && path[j + 1].first - path[j].first == dl &&
               path[j + 1].second - path[j].second == dc)
            ++j;
        const karvoth::Vector3 a = map.CellCentre(path[i - 1].first, path[i - 1].second);
        const karvoth::Vector3 b = map.CellCentre(path[j].first, path[j].second);
        out << t << " face " << b.x << " " << b.z << "\n" << t << " key press w\n";
        t += (b - a).magnitude() / 5.0;
        out << t << " key release w\n";
        t += 0.2;
        i = j + 1;
    }
    return t;
}

Cell Find(const karvoth::LevelMap& map, char kind) {
    auto all = map.OfKind(kind);
    return all.empty() ? Cell{0, 0} : Cell{all.front()->line, all.front()->column};
}

TEST_F(Level1Scenario, KeyPressesWalkTheHeroFromItsSpawnThroughTheFirstDoorway) {
    const std::string content = LevelsWithoutMonsters();
    const karvoth::LevelMap map = karvoth::LoadLevelMap(dir_ / "levels", "Level1");
    const Cell spawn = Find(map, 'S'), exitCell = Find(map, 'E');
    ASSERT_NE(spawn.first, 0);
    const std::vector<Cell> toExit = Route(map, spawn, exitCell, true);
    ASSERT_FALSE(toExit.empty()) << "the exit is reachable";
    Cell doorCell{0, 0};
    for (const Cell& c : toExit)
        if (const char k = map.At(c.first, c.second); k == 'D' || k == 'd' || k == 'E') {
            doorCell = c;
            break;
        }
    ASSERT_NE(doorCell.first, 0) << "a doorway lies on the way to the exit";
    const karvoth::MapObject* door = map.ObjectAt(doorCell.first, doorCell.second);
    const int key = map.Int(*door, "key", 0);

    std::ostringstream script;
    double t = 0.5;
    Cell at = spawn;
    script << std::fixed;
    if (key > 0) {
        // A locked door: fetch its card first, take it from the cell before it.
        Cell cardCell{0, 0};
        for (const karvoth::MapObject* o : map.OfKind('k'))
            if (map.Int(*o, "key", 0) == key) cardCell = {o->line, o->column};
        ASSERT_NE(cardCell.first, 0) << "the card of door " << key << " lies in Level1";
        std::vector<Cell> toCard = Route(map, at, cardCell, false);
        ASSERT_GE(toCard.size(), 2u) << "the card is reachable without a door";
        toCard.pop_back();
        t = Walk(script, map, toCard, t);
        at = toCard.back();
        const karvoth::Vector3 c = map.CellCentre(cardCell.first, cardCell.second);
        const karvoth::Vector3 me = map.CellCentre(at.first, at.second);
        const double down = std::atan2(1.6 - 0.1, (c - me).magnitude()) * 180.0 / M_PI;
        script << t << " face " << c.x << " " << c.z << "\n"
               << t << " pitch " << down << "\n"
               << t + 0.1 << " key tap e\n"
               << t + 1.0 << " pitch 0\n"
               << t + 1.1 << " snapshot card\n";
        t += 1.2;
    }
    std::vector<Cell> toDoor = Route(map, at, doorCell, false);
    ASSERT_GE(toDoor.size(), 2u);
    toDoor.pop_back();
    t = Walk(script, map, toDoor, t);
    at = toDoor.back();
    const karvoth::Vector3 d = map.CellCentre(doorCell.first, doorCell.second);
    script << t << " face " << d.x << " " << d.z << "\n" << t + 0.1 << " key tap e\n";
    t += 1.0;
    // Through the doorway to the cell beyond it.
    const Cell beyond{2 * doorCell.first - at.first, 2 * doorCell.second - at.second};
    t = Walk(script, map, {at, doorCell, beyond}, t);
    script << t << " snapshot through\n";

    json last;
    std::string err;
    ASSERT_EQ(Run("--scene Level1 --seconds " + std::to_string(t + 0.5) + content, script.str(),
                  last, err),
              0)
        << err << "\n" << script.str();
    const json& shots = last["snapshots"];
    ASSERT_EQ(shots.size(), key > 0 ? 2u : 1u) << script.str();
    if (key > 0) {
        EXPECT_EQ(shots[0]["manager"]["Items"], json::array({json::array({1, key})}))
            << "the card was taken";
    }
    const json& through = shots.back();
    const json* hero = nullptr;
    for (const json& o : through["objects"])
        if (o.contains("components") && o["components"].contains("HeroScr") &&
            !o["components"]["HeroScr"]["IsClient"].get<bool>())
            hero = &o["components"]["HeroScr"];
    ASSERT_NE(hero, nullptr);
    const karvoth::Vector3 goal = map.CellCentre(beyond.first, beyond.second);
    const double x = (*hero)["Position"][0], z = (*hero)["Position"][2];
    EXPECT_LT(Flat(x, z, goal.x, goal.z), 0.6) << "beyond the doorway\n" << script.str();
    // On the far side of the door's plane from where it stood.
    const karvoth::Vector3 near = map.CellCentre(at.first, at.second);
    EXPECT_GT(((x - d.x) * (d.x - near.x) + (z - d.z) * (d.z - near.z)), 1.0);
    EXPECT_EQ((*hero)["Posture"], "standing");
    EXPECT_FALSE((*hero)["IsDie"].get<bool>());
    EXPECT_TRUE((*hero)["Grounded"].get<bool>());
    EXPECT_EQ(through["scene"], "Level1");
    if (HasFailure() || std::getenv("KARVOTH_SHOW_SCRIPT")) std::cerr << script.str();
}

}  // namespace

}  // namespace karvoth::testing
