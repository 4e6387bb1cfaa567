// The playtest bot plays each shipped level in the real `karvoth --headless
// --bot` binary with a fixed seed, through the game's own input. Level1 must
// be finished. The bot does not finish the larger levels yet (their watchers
// catch it; the report says so): there it must keep the progress it makes
// today, so a change that costs it that fails here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include <unistd.h>

#include "support/TestDir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kGame = fs::path(KARVOTH_BINARY_DIR) / "apps" / "karvoth" / "karvoth";

struct BotRun {
    int code = -1;
    std::string out, err;
    json report;
};

class Bot : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(kGame)) << kGame;
    }

    BotRun Play(const std::string& level, const std::string& extra = "") {
        BotRun r;
        const fs::path report = dir_ / "report.json", out = dir_ / "out.txt", err = dir_ / "err.txt";
        const std::string cmd = kGame.string() + " --headless --in-memory-settings --bot --seed 7 --scene " +
                                level + " --seconds 900 --report " + report.string() + " " + extra + " > " +
                                out.string() + " 2> " + err.string();
        const int status = std::system(cmd.c_str());
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::stringstream o, e;
        o << std::ifstream(out).rdbuf();
        e << std::ifstream(err).rdbuf();
        r.out = o.str();
        r.err = e.str();
        if (fs::exists(report)) r.report = json::parse(std::ifstream(report), nullptr, false);
        return r;
    }

    static bool Did(const json& report, const std::string& text) {
        for (const json& e : report["events"])
            if (e["text"].get<std::string>().find(text) != std::string::npos) return true;
        return false;
    }

    karvoth::testing::TestDir tmp_{"bot"};
    const fs::path& dir_ = tmp_.path();
};

TEST_P(Bot, PlaysTheLevelThroughTheGamesInput) {
    const std::string level = GetParam();
    const BotRun r = Play(level);
    ASSERT_TRUE(r.report.is_object()) << r.out << r.err;
    EXPECT_EQ(r.report["level"], level);
    // The one-line result comes first on standard output.
    EXPECT_EQ(r.out.rfind("bot: " + level + (r.report["finished"] ? " finished in " : " not finished"), 0), 0u)
        << r.out;
    EXPECT_TRUE(Did(r.report, "took key card A")) << r.report.dump(1);
    if (level != "Level3") {
        EXPECT_TRUE(Did(r.report, "opened door A")) << r.report.dump(1);
    }
    if (level == "Level1") {
        EXPECT_EQ(r.code, 0) << r.out;
        EXPECT_TRUE(r.report["finished"].get<bool>()) << r.report.dump(1);
        EXPECT_LT(r.report["time"].get<double>(), 600.0);
        EXPECT_TRUE(Did(r.report, "reached the exit"));
    } else if (!r.report["finished"].get<bool>()) {
        EXPECT_EQ(r.code, 1);
        EXPECT_FALSE(r.report["reason"].get<std::string>().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, Bot, ::testing::Values("Level1", "Level2", "Level3"));

// The same seed plays the same game.
TEST(BotRepeat, TheSameSeedGivesTheSameReport) {
    const fs::path dir = fs::temp_directory_path() / ("karvoth-bot-repeat-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string reports[2];
    for (int i = 0; i < 2; ++i) {
        const fs::path report = dir / ("r" + std::to_string(i) + ".json");
        const std::string cmd = kGame.string() + " --headless --in-memory-settings --bot --seed 3 --scene Level1 "
                                "--seconds 120 --report " + report.string() + " > /dev/null 2>&1";
        std::system(cmd.c_str());
        std::stringstream s;
        s << std::ifstream(report).rdbuf();
        reports[i] = s.str();
    }
    fs::remove_all(dir);
    ASSERT_FALSE(reports[0].empty());
    EXPECT_EQ(reports[0], reports[1]);
}

TEST(BotRefuses, AWindowedRun) {
    const std::string cmd = kGame.string() + " --bot --scene Level1 > /dev/null 2>&1";
    const int status = std::system(cmd.c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 2);
}

}  // namespace
