// The playtest bot plays each shipped level in the real `karvoth --headless
// --bot` binary with a fixed seed, through the game's own input, and must
// finish it: take the keys, open the locks, get past the watchers and use the
// exit within the game-time budget. A level that can no longer be finished
// (a key out of reach, a watcher that cannot be passed, too little air) fails
// here. The same seed must play the same game.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <future>
#include <memory>
#include <sstream>
#include <vector>

#include <unistd.h>

#include "support/GameProcess.h"
#include "support/TestDir.h"

namespace karvoth::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using karvoth::testing::GameBinary;
using karvoth::testing::RunGame;

struct BotRun : karvoth::testing::GameRun {
    json report;
};

BotRun Play(const fs::path& dir, const std::string& level, int seed, double seconds, const std::string& extra = "") {
    const fs::path report = dir / "report.json";
    BotRun r{RunGame("--headless --in-memory-settings --bot --seed " + std::to_string(seed) + " --scene " + level +
                         " --seconds " + std::to_string(seconds) + " --report " + report.string() + extra,
                     dir),
             {}};
    r.report = karvoth::testing::ReadJson(report);
    return r;
}

bool Did(const json& report, const std::string& text) {
    for (const json& e : report["events"])
        if (e["text"].get<std::string>().find(text) != std::string::npos) return true;
    return false;
}

// Ten seeds per level (the seed shuffles the watchers' patrols and times
// their breaths, so each plays a different game); the budget is game time.
// A level must be finished on at least 9 of its 10 seeds, and every finish
// must show the keys, the lock and the exit. The ten runs of a level play
// side by side (each is its own process; a run takes a few seconds of CPU).
constexpr int kSeeds[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
constexpr double kBudget = 1800.0;  // game seconds: half an hour at most

struct Level {
    const char* name;
    int seed;
    double budget;  // game seconds
};

void PrintTo(const Level& l, std::ostream* os) {
    *os << l.name << " seed " << l.seed;
}

// What a finished run must show: the keys, the lock, the exit, a sane report.
void ExpectAFinish(const BotRun& r, const Level& level) {
    EXPECT_EQ(r.report["level"], level.name);
    EXPECT_EQ(r.code, 0) << r.out;
    // The one-line result comes first on standard output.
    EXPECT_EQ(r.out.rfind(std::string("bot: ") + level.name + " finished in ", 0), 0u) << r.out;
    EXPECT_LT(r.report["time"].get<double>(), level.budget);
    EXPECT_LT(r.report["deaths"].get<int>(), 4) << "a finish on the last life is luck, not a level that works";
    EXPECT_TRUE(Did(r.report, "took key card A")) << r.report.dump(1);
    EXPECT_TRUE(Did(r.report, "opened door A")) << r.report.dump(1);
    EXPECT_TRUE(Did(r.report, "reached the exit")) << r.report.dump(1);
    for (const json& e : r.report["events"]) {
        ASSERT_TRUE(e.contains("cell")) << e.dump();
        EXPECT_NE(e["cell"].get<std::string>().find(':'), std::string::npos) << e.dump();
    }
}

class Bot : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { ASSERT_TRUE(fs::exists(GameBinary())) << GameBinary(); }
};

// Plays the ten seeds of a level side by side; returns how many finished
// (each finish checked, each miss said why).
int PlayTenSeeds(const char* name, const std::string& extra, std::string& missed) {
    std::vector<std::unique_ptr<karvoth::testing::TestDir>> dirs;
    std::vector<std::future<BotRun>> runs;
    for (int seed : kSeeds) {
        dirs.push_back(std::make_unique<karvoth::testing::TestDir>("bot-" + std::to_string(seed)));
        runs.push_back(
            std::async(std::launch::async, Play, dirs.back()->path(), std::string(name), seed, kBudget, extra));
    }
    int finished = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        const Level level{name, kSeeds[i], kBudget};
        SCOPED_TRACE(::testing::PrintToString(level));
        const BotRun r = runs[i].get();
        EXPECT_TRUE(r.report.is_object()) << r.out << r.err;
        if (!r.report.is_object()) continue;
        if (!r.report["finished"].get<bool>()) {
            // An unfinished run says why, and says it was not finished.
            EXPECT_EQ(r.code, 1) << r.out;
            EXPECT_FALSE(r.report.value("reason", std::string()).empty()) << r.report.dump(1);
            missed += "\n  seed " + std::to_string(level.seed) + ": " + r.out.substr(0, r.out.find('\n'));
            continue;
        }
        ++finished;
        ExpectAFinish(r, level);
    }
    return finished;
}

TEST_P(Bot, FinishesNineSeedsOfTenThroughTheGamesInput) {
    std::string missed;
    const int finished = PlayTenSeeds(GetParam(), "", missed);
    EXPECT_GE(finished, 9) << GetParam() << " finished on " << finished << " of 10 seeds; missed:" << missed;
}

INSTANTIATE_TEST_SUITE_P(Shipped, Bot, ::testing::Values("Level1", "Level2", "Level3"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

// Knowing only what its hero has seen or heard (no watcher's beat before it
// meets it, no watcher out of sight and earshot), the bot still finishes the
// first two levels on most seeds: they can be read, not only solved.
struct Readable {
    const char* name;
    int atLeast;  // of 10 seeds
};

class BotKnowingOnlyWhatItSees : public ::testing::TestWithParam<Readable> {
protected:
    void SetUp() override { ASSERT_TRUE(fs::exists(GameBinary())) << GameBinary(); }
};

TEST_P(BotKnowingOnlyWhatItSees, FinishesMostSeeds) {
    const Readable& c = GetParam();
    std::string missed;
    const int finished = PlayTenSeeds(c.name, " --bot-knows seen", missed);
    EXPECT_GE(finished, c.atLeast) << c.name << " finished on " << finished << " of 10 seeds; missed:" << missed;
}

INSTANTIATE_TEST_SUITE_P(Shipped, BotKnowingOnlyWhatItSees,
                         ::testing::Values(Readable{"Level1", 8}, Readable{"Level2", 6}),
                         [](const ::testing::TestParamInfo<Readable>& i) { return std::string(i.param.name); });

// The same seed plays the same game: the level with one watcher to the end,
// and the first minutes of one with three (waiting, evading, hiding).
class BotRepeat : public ::testing::TestWithParam<Level> {};

TEST_P(BotRepeat, TheSameSeedGivesTheSameReport) {
    const Level level = GetParam();
    karvoth::testing::TestDir a{"bot-repeat-a"}, b{"bot-repeat-b"};
    const BotRun first = Play(a.path(), level.name, level.seed, level.budget);
    const BotRun second = Play(b.path(), level.name, level.seed, level.budget);
    ASSERT_TRUE(first.report.is_object()) << first.out << first.err;
    EXPECT_GT(first.report["events"].size(), 5u);
    EXPECT_EQ(first.report.dump(1), second.report.dump(1));
    EXPECT_EQ(first.out, second.out);
}

INSTANTIATE_TEST_SUITE_P(Shipped, BotRepeat,
                         ::testing::Values(Level{"Level1", 3, 120.0}, Level{"Level2", 11, 240.0}),
                         [](const ::testing::TestParamInfo<Level>& i) { return std::string(i.param.name); });

TEST(BotRefuses, AWindowedRunAndAnUnknownKnowledge) {
    karvoth::testing::TestDir dir("bot");
    EXPECT_EQ(RunGame("--bot --scene Level1", dir.path()).code, 2);
    const auto bad = RunGame("--headless --bot --bot-knows maybe --scene Level1", dir.path());
    EXPECT_EQ(bad.code, 2);
    EXPECT_NE(bad.err.find("--bot-knows needs all or seen"), std::string::npos) << bad.err;
}

}  // namespace

}  // namespace karvoth::testing
