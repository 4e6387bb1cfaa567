// A single player finishes Level1 in the real `karvoth --headless` binary:
// walk to the key card and take it, open the locked door with it, walk to
// the exit and use it; the run ends in Level2. Positions and identities are
// read from a first run's snapshot, so a redesigned Level1 keeps working.
// The run plays the shipped Level1 with its monsters taken out: this is the
// item path, and a patrol that catches a hero walking straight through
// would make it a test of the monsters instead.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kGame = fs::path(KARVOTH_BINARY_DIR) / "apps" / "karvoth" / "karvoth";

class Level1Scenario : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("karvoth-e2e-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        ASSERT_TRUE(fs::exists(kGame)) << kGame;
    }
    void TearDown() override { fs::remove_all(dir_); }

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
        fs::path snap = dir_ / "snapshot.json", errFile = dir_ / "stderr.txt",
                 scr = dir_ / "script.txt";
        fs::remove(snap);
        std::string cmd = kGame.string() + " --headless --in-memory-settings --quiet --snapshot " +
                          snap.string() + " " + args;
        if (!script.empty()) {
            std::ofstream(scr) << script;
            cmd += " --script " + scr.string();
        }
        cmd += " > /dev/null 2> " + errFile.string();
        int status = std::system(cmd.c_str());
        std::stringstream e;
        e << std::ifstream(errFile).rdbuf();
        err = e.str();
        snapshot = fs::exists(snap) ? json::parse(std::ifstream(snap), nullptr, false) : json();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    fs::path dir_;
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

    // Each leg gets the time a walk at running speed takes around corners.
    const json& hero = first["manager"]["HeroPosition"];
    auto leg = [](double d) { return 3.0 + 2.0 * d / 5.0; };
    const double t1 = 0.5;
    const double t2 = t1 + leg(Flat(hero[0], hero[2], card->x, card->z));
    const double t3 = t2 + leg(Flat(card->x, card->z, door->x, door->z));
    const double end = t3 + leg(Flat(door->x, door->z, exitDoor->x, exitDoor->z)) + 2.0;
    std::ostringstream script;
    script << t1 << " UseItem " << card->id << "\n"
           << t2 - 0.2 << " snapshot card\n"
           << t2 << " UseItem " << door->id << "\n"
           << t3 - 0.2 << " snapshot door\n"
           << t3 << " UseItem " << exitDoor->id << "\n";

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
    const SeenItem* d = ById(ItemsOf(afterDoor), door->id);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->opened);
    EXPECT_EQ(afterDoor["manager"]["Items"], json::array()) << "the card was used up";

    for (const json& o : shots[1]["objects"])
        ASSERT_FALSE(o.contains("components") && o["components"].contains("MonsterAiScr"));
    EXPECT_EQ(last["scene"], "Level2");
    EXPECT_EQ(last["manager"]["OpenedLevel"], 2);
}

}  // namespace
