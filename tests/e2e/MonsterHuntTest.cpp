// Runs the real `karvoth --headless` on Level1 and watches a hunt through the
// snapshots: a hero standing still where the monster walks is seen, chased
// and killed.
#include <gtest/gtest.h>

#include <cmath>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include <unistd.h>

#include "engine/math/Vector3.h"
#include "support/GameProcess.h"
#include "support/TestDir.h"

namespace karvoth::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using karvoth::testing::GameBinary;

// Every check here reads a separate game process from outside: Run writes a timed script, starts
// the binary, and hands back the exit code, the error text and the snapshot JSON. Component then
// picks one component's fields out of a single snapshot. Two tests need a clean exit and judge the
// hunt or the held pose from the snapshots; the other two need a non-zero exit and a message that
// names the bad argument. The successful runs rely on Level1 holding an object named Monster_10_25
// whose identity is 1.
class MonsterHunt : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(GameBinary())) << GameBinary();
    }

    // Runs the game; returns the exit code, the snapshot in `out`.
    int Run(const std::string& args, const std::string& script, json& out, std::string& err) {
        const fs::path snap = dir_ / "snapshot.json", scr = dir_ / "script.txt";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the script before the game is started to read it.
        std::ofstream(scr) << script;
        const karvoth::testing::GameRun run = karvoth::testing::RunGame(
            "--headless --in-memory-settings --quiet --snapshot " + snap.string() + " --script " + scr.string() +
                " " + args,
            dir_);
        err = run.err;
        // Without a snapshot file `out` keeps the caller's value. In the hunt test that is a null
        // json, which its is_object check turns into a failure before anything is indexed.
        if (fs::exists(snap)) out = karvoth::testing::ReadJson(snap);
        return run.code;
    }

    karvoth::testing::TestDir tmp_{"hunt"};
    // This refers into tmp_, so it has to be declared after it: members are initialised in order
    // of declaration.
    const fs::path& dir_ = tmp_.path();
};

// The result points into `snap`, so it must not outlive that document. It is null when no object
// has both the name and the component.
const json* Component(const json& snap, const std::string& object, const char* component) {
    for (const json& o : snap["objects"])
        if (o["name"] == object && o.contains("components") && o["components"].contains(component))
            return &o["components"][component];
    return nullptr;
}

TEST_F(MonsterHunt, AHeroStandingStillInTheMonstersPathDies) {
    std::string script = "0.9 snapshot before\n1 PutHeroInPath 1\n";
    // The shots run from 1.10 (k = 1) to 5.00 (k = 40), inside the 5.5 s run and starting just
    // after the hero is placed at 1.
    for (int k = 1; k <= 40; ++k) {
        char line[64];
        std::snprintf(line, sizeof line, "%.2f snapshot t%d\n", 1.0 + 0.1 * k, k);
        script += line;
    }
    json s;
    std::string err;
    ASSERT_EQ(Run("--scene Level1 --seconds 5.5", script, s, err), 0) << err;
    ASSERT_TRUE(s.is_object()) << err;

    const json* before = Component(s["snapshots"][0], "Monster_10_25", "MonsterAiScr");
    ASSERT_NE(before, nullptr);
    EXPECT_EQ((*before)["ID"], 1);
    EXPECT_EQ((*before)["State"], "Patrolling");
    EXPECT_EQ((*before)["Animation"], "MonsterWalk");

    // Negative means not seen yet. Each time is taken once, from the first shot that shows the
    // change, so it is only as fine as the 0.1 s between shots.
    double seenAt = -1, deadAt = -1, droppedAt = -1;
    for (const json& snap : s["snapshots"]) {
        const double t = snap["time"];
        const json* m = Component(snap, "Monster_10_25", "MonsterAiScr");
        const json* h = Component(snap, "Hero", "HeroScr");
        ASSERT_TRUE(m && h) << "at " << t;
        if (seenAt < 0 && (*m)["State"] == "Chasing") {
            seenAt = t;
            EXPECT_EQ((*m)["Target"], "Hero");
            EXPECT_EQ((*m)["Animation"], "MonsterRun");
            EXPECT_FLOAT_EQ((*m)["CurSpeed"].get<float>(), (*m)["RunSpeed"].get<float>());
        }
        if (deadAt < 0 && (*h)["IsDie"] == true) deadAt = t;
        // deadAt may have been set on the line above from this same shot, which gives a delay of
        // 0.
        if (deadAt >= 0 && droppedAt < 0 && (*m)["State"] != "Chasing") droppedAt = t;
    }
    ASSERT_GE(seenAt, 0.0) << "the monster saw the hero";
    // With shots at 1.10 and 1.20, this bound accepts only the first one after the hero is placed.
    EXPECT_LE(seenAt, 1.15) << "at once: the hero stands ahead of it, in range";
    ASSERT_GE(deadAt, 0.0) << "the hero died";
    EXPECT_LE(deadAt - seenAt, 2.0) << "a run of a few units";
    ASSERT_GE(droppedAt, 0.0);
    EXPECT_LE(droppedAt - deadAt, 0.15) << "a dead hero is dropped at once";
}

TEST_F(MonsterHunt, PutHeroInPathRefusesAnUnknownMonster) {
    json s;
    std::string err;
    EXPECT_NE(Run("--scene Level1 --seconds 1", "0.5 PutHeroInPath 7\n", s, err), 0);
    EXPECT_NE(err.find("no monster with identity 7"), std::string::npos) << err;
    // The first script names a well-formed identity that Level1 lacks, this one a word that is not
    // a number, and each has its own message.
    EXPECT_NE(Run("--scene Level1 --seconds 1", "0.5 PutHeroInPath zero\n", s, err), 0);
    EXPECT_NE(err.find("monster identity"), std::string::npos) << err;
}

TEST_F(MonsterHunt, ShowMonsterHoldsItStillWithTheHeroAtTheGivenDistance) {
    json s;
    std::string err;
    ASSERT_EQ(Run("--scene Level1 --seconds 2",
                  "0.5 ShowMonster 1 5 MonsterRun 30\n0.6 snapshot held\n1.9 snapshot later\n", s, err),
              0)
        << err;
    ASSERT_EQ(s["snapshots"].size(), 2u);
    // A fatal ASSERT cannot be used in a lambda that returns a value, so a missing object is
    // recorded with ADD_FAILURE and a zero vector is returned.
    auto at = [&](const json& snap, const std::string& name) {
        for (const json& o : snap["objects"])
            if (o["name"] == name) return Vector3(o["position"][0], o["position"][1], o["position"][2]);
        ADD_FAILURE() << name;
        return Vector3();
    };
    const json& held = s["snapshots"][0];
    const json& later = s["snapshots"][1];
    const Vector3 monster = at(held, "Monster_10_25"), hero = at(held, "Hero");
    EXPECT_NEAR(Vector3::Distance(Vector3(monster.x, 0, monster.z), Vector3(hero.x, 0, hero.z)), 5.0f, 0.05f);
    EXPECT_LT(Vector3::Distance(at(later, "Monster_10_25"), monster), 0.01f) << "it stands still";
    EXPECT_LT(Vector3::Distance(at(later, "Hero"), hero), 0.05f);
    const json* m = Component(later, "Monster_10_25", "MonsterAiScr");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ((*m)["Animation"], "MonsterRun");
    EXPECT_EQ((*Component(later, "Hero", "HeroScr"))["IsDie"], false);
    // 30 degrees off its facing: the hero stands to its side, not dead ahead.
    float facing = 0.0f;
    for (const json& o : held["objects"])
        if (o["name"] == "Monster_10_25") facing = o["yaw"];
    // With x as the first argument the angle is measured from +z towards +x, so a hero straight
    // along +x is at 90 degrees.
    const float toHero = std::atan2(hero.x - monster.x, hero.z - monster.z) * 57.29578f;
    // The remainder wraps the difference into -180 to 180: a hero at -170 seen from a facing of
    // 160 gives -330, which becomes 30. The sign counts, so 30 degrees to the other side fails.
    EXPECT_NEAR(std::remainder(toHero - facing, 360.0f), 30.0f, 1.0f);
}

TEST_F(MonsterHunt, ShowMonsterRefusesWhatItCannotDo) {
    // One argument is wrong in each step. The last one puts a dash in the animation's place, so
    // that the complaint is about the angle.
    const struct {
        const char* step;
        const char* says;
    } cases[] = {
        {"0.5 ShowMonster 7 5", "no monster with identity 7"},
        {"0.5 ShowMonster 1 -2", "expected a distance"},
        {"0.5 ShowMonster 1 5 Dance", "no animation state 'Dance'"},
        {"0.5 ShowMonster 1 5 - left", "expected an angle"},
    };
    for (const auto& c : cases) {
        json s;
        std::string err;
        EXPECT_NE(Run("--scene Level1 --seconds 1", std::string(c.step) + "\n", s, err), 0) << c.step;
        EXPECT_NE(err.find(c.says), std::string::npos) << c.step << ": " << err;
    }
}

}  // namespace

}  // namespace karvoth::testing
