// The headless script table: areas add operations, the parser checks steps
// against it, and each step runs what its area registered.
#include <gtest/gtest.h>

#include <stdexcept>

#include "support/GameWorld.h"
#include "headless/ScriptOps.h"

namespace karvoth::testing {
namespace {

// The run handler keeps a reference to runs, so the caller's counter has to outlive the returned
// table. The check and run handlers are set after the aggregate is built, and the finished
// operation is moved into the table.
ScriptOps CountingOps(int& runs) {
    ScriptOps ops;
    ScriptOp count{"count", 0, 1, "count [N]", nullptr, nullptr};
    // A check answers with the index of the offending argument, or -1 when the arguments are fine.
    // The parser turns that index into a column, so index 0 in "1 count bad" is reported at column
    // 9.
    count.check = [](const std::vector<std::string>& a, std::string& why) {
        if (a.empty() || a[0] != "bad") return -1;
        why = "not that";
        return 0;
    };
    count.run = [&runs](ScriptCall& call) {
        ++runs;
        return call.args().empty() || call.args()[0] != "fail" ? true : call.Fail("asked to");
    };
    EXPECT_TRUE(ops.Add(std::move(count)));
    return ops;
}

TEST(ScriptOps, ASecondOperationOfOneNameIsRefusedAndTheFirstStays) {
    int runs = 0;
    ScriptOps ops = CountingOps(runs);
    // The second entry allows two arguments where the first allows one, so maxArgs shows below
    // which of the two survived.
    EXPECT_FALSE(ops.Add({"count", 2, 2, "count A B", nullptr, nullptr}));
    ASSERT_NE(ops.Find("count"), nullptr);
    EXPECT_EQ(ops.Find("count")->maxArgs, 1);
    EXPECT_EQ(ops.size(), 1u);
}

TEST(ScriptOps, ParsesAgainstTheTableInTimeOrder) {
    int runs = 0;
    ScriptOps ops = CountingOps(runs);
    auto steps = ParseScript("2 count\n# note\n0.5 count 3 ; why\n", "s", ops);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_DOUBLE_EQ(steps[0].time, 0.5);
    EXPECT_EQ(steps[0].args, std::vector<std::string>{"3"});
    EXPECT_EQ(steps[0].line, 3);
    EXPECT_EQ(steps[1].line, 1);
}

TEST(ScriptOps, FaultsNameLineAndColumn) {
    int runs = 0;
    ScriptOps ops = CountingOps(runs);
    struct Case {
        const char* text;
        const char* message;
    };
    // Columns count from 1. A fault at the end of the text points one past it, so "  3", three
    // characters long, gives column 4.
    for (const Case& c : {Case{"1 nope", "s:1:3: unknown operation 'nope'"},
                          Case{"\n1 count a b", "s:2:3: count takes 0-1 argument(s), got 2"},
                          Case{"1 count bad", "s:1:9: not that"},
                          Case{"x count", "s:1:1: expected a time in seconds, got 'x'"},
                          Case{"  3", "s:1:4: missing operation"}}) {
        try {
            ParseScript(c.text, "s", ops);
            ADD_FAILURE() << c.text << " parsed";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message) << c.text;
        }
    }
}

TEST(ScriptOps, GameOperationsRunOnTheManagerAndReportWhatFails) {
    ScriptOps ops;
    AddGameScriptOps(ops);
    GameWorld w;
    w.Boot();
    auto run = [&](const char* text, std::string& error) {
        auto steps = ParseScript(text, "s", ops);
        // The at(0) call throws if the text gave no step, so an empty parse fails the test instead
        // of reading past the vector.
        ScriptCall call{w.engine(), steps.at(0), {}};
        bool ok = ops.Find(steps[0].op)->run(call);
        error = call.error;
        return ok;
    };
    std::string error;
    ASSERT_TRUE(run("0 SelectLevel 2", error)) << error;
    EXPECT_EQ(w.gm()->SelectedLevel, 2);
    // The word "two" gets through the parser, which would have thrown here, and is refused when
    // the operation runs.
    EXPECT_FALSE(run("0 SelectLevel two", error));
    EXPECT_EQ(error, "SelectLevel takes a level number");
    EXPECT_FALSE(run("0 key press NoSuchKey", error));
    EXPECT_EQ(error, "unknown key 'NoSuchKey'");
}

TEST(ScriptOps, ManagerOperationsFailInASceneWithoutTheManager) {
    ScriptOps ops;
    AddGameScriptOps(ops);
    Engine engine{EngineConfig{.name = "bare", .dataDir = "", .inMemorySettings = true}};
    // This step is built by hand, so the failure can come from nothing but the run handler in an
    // engine that holds no manager.
    ScriptStep step{0.0, "StartGame", {}, 1};
    ScriptCall call{engine, step, {}};
    EXPECT_FALSE(ops.Find("StartGame")->run(call));
    EXPECT_NE(call.error.find("no game manager"), std::string::npos) << call.error;
}

}  // namespace
}  // namespace karvoth::testing
