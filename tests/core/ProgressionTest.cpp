// The progression part on its own: stored settings, the way through the
// levels and the run record, over an in-memory settings store.
#include <gtest/gtest.h>

#include <cmath>

#include "core/Progression.h"
#include "engine/core/Log.h"
#include "engine/store/SettingsStore.h"

namespace karvoth::testing {
namespace {

class ProgressionFixture : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* n : {"Level1", "Level2", "Level3"}) p.Levels.emplace_back(n, 0);
        p.NumberLevels();
    }
    Log log;
    SettingsStore store{"", log};
    Progression p;
};

TEST_F(ProgressionFixture, AFirstRunNamesThePlayerOnceAndStoresIt) {
    p.ReadSettings(store, log, 42);
    EXPECT_EQ(p.Nickname, "Player00042");
    EXPECT_EQ(store.GetString(Progression::kNicknameKey), "Player00042");
    Progression again;
    again.ReadSettings(store, log, 7);  // not a first run any more
    EXPECT_EQ(again.Nickname, "Player00042");
    EXPECT_TRUE(again.IsAdsOn);
    EXPECT_EQ(again.SelectedLevel, 1);
}

TEST_F(ProgressionFixture, TheNextSceneOpensTheNextLevelOrEnds) {
    struct Step {
        const char* from;
        bool allLevels;
        const char* next;
        int32_t opened;
    };
    for (Step s : {Step{"Level1", true, "Level2", 2}, Step{"Level2", true, "Level3", 3},
                   Step{"Level3", true, "EndGame", 1}, Step{"Level2", false, "EndGame", 1}}) {
        Progression q = p;
        q.IsAvailableAllLevels = s.allLevels;
        EXPECT_EQ(q.NextScene(s.from, store), s.next) << s.from;
        EXPECT_EQ(q.OpenedLevel, s.opened) << s.from;
    }
    // A level opened further on stays opened when an earlier one is finished.
    p.OpenedLevel = 3;
    EXPECT_EQ(p.NextScene("Level1", store), "Level2");
    EXPECT_EQ(p.OpenedLevel, 3);
    EXPECT_EQ(store.GetInt(Progression::kOpenedLevelKey), 3);
    EXPECT_EQ(store.GetInt(Progression::kSelectedLevelKey), 3);
}

TEST_F(ProgressionFixture, TheRunRecordFollowsLevelsAndRestartsFromTheMenu) {
    p.TrackRunRecord("MainMenu", 1.0f);
    p.TrackRunRecord("Level1", 2.0f);
    p.TrackRunRecord("Level1", 3.0f);
    p.TrackRunRecord("Level2", 4.0f);
    ASSERT_EQ(p.RunRecord.size(), 2u);
    EXPECT_FLOAT_EQ(p.RunRecord[0].Time, 5.0f);
    EXPECT_FLOAT_EQ(p.RunRecord[1].Time, 4.0f);
    p.TrackRunRecord("EndGame", 1.0f);
    EXPECT_EQ(p.CurrentRunLevel("EndGame"), nullptr);
    p.TrackRunRecord("Level1", 1.0f);  // from the end screen: a new run
    ASSERT_EQ(p.RunRecord.size(), 1u);
    EXPECT_EQ(p.RunRecord[0].Name, "Level1");
    p.StartScene([](const std::string&) { return true; }, log);
    EXPECT_TRUE(p.RunRecord.empty());
    EXPECT_EQ(p.SceneToLoad, "Level1");
    // A chosen level the build lacks starts the highest unlocked one.
    p.SelectedLevel = 9;
    p.OpenedLevel = 2;
    p.StartScene([](const std::string& n) { return n != "Level9"; }, log);
    EXPECT_EQ(p.SceneToLoad, "Level2");
    EXPECT_EQ(p.SelectedLevel, 2);
}

TEST(Progression, RunTimesShowAsMinutesAndSeconds) {
    EXPECT_EQ(Progression::FormatRunTime(0.0f), "0:00");
    EXPECT_EQ(Progression::FormatRunTime(59.99f), "0:59");
    EXPECT_EQ(Progression::FormatRunTime(61.0f), "1:01");
    EXPECT_EQ(Progression::FormatRunTime(-3.0f), "0:00");
    EXPECT_EQ(Progression::FormatRunTime(std::nanf("")), "0:00");
}

}  // namespace
}  // namespace karvoth::testing
