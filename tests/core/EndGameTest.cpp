/*
 * Plays short runs through the levels and checks the time and deaths recorded for each, the end
 * screen's table and the ways back to the menu. PlayTwoLevels drives the common run by calling the
 * manager directly and stepping frames, since a requested scene is entered only when a frame runs.
 * The record lives in the manager and outlasts scene changes, which is why the table can be read
 * on the end screen. The last tests need no such run: they cover restarts, an empty record and the
 * time format.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>

#include "support/GameWorld.h"
#include "engine/input/InputSystem.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "player/HeroScr.h"

namespace karvoth::testing {
namespace {

// A run of two levels (Level2 then Level3, chosen from the menu) that ends
// on the end screen.
class EndGameRun : public ::testing::Test {
protected:
    GameWorld w;

    // Null when the scene has no hero, as in the menu; Die asserts on it before use.
    HeroScr* Hero() {
        GameObject* h = w.gm()->CurrentHero.get();
        return h ? h->GetComponent<HeroScr>() : nullptr;
    }
    // The local hero dies, then stands up again for the next death.
    void Die() {
        HeroScr* h = Hero();
        ASSERT_NE(h, nullptr);
        h->Die(false, 0, 0);
        // One frame runs with the hero dead, so the death can be noticed; clearing the flag
        // afterwards makes a second call count as another death.
        w.engine().Step(kDt);
        h->IsDie = false;
    }
    void Step(int frames = 2) { w.engine().RunFrames(frames, kDt); }
    std::string Scene() { return w.engine().scenes().activeSceneName(); }
    // The texts of a table row: level, time, deaths.
    std::vector<std::string> Row(const std::string& name) {
        std::vector<std::string> out;
        GameObject* row = w.engine().Find(name);
        // A missing row gives an empty list, which is how a test can ask that no further row
        // exists.
        if (!row) return out;
        for (int i = 0; i < row->transform().childCount(); ++i)
            if (auto* t = row->transform().GetChild(i)->gameObject().GetComponent<Text>())
                out.push_back(t->plainText());
        return out;
    }

    // An ASSERT in here leaves only this function and not the calling test, which goes on with
    // whatever scene was reached.
    void PlayTwoLevels() {
        w.Boot("MainMenu");
        // Figures of an earlier run, which choosing a stage clears.
        w.gm()->RunRecord.push_back({"Level1", 99.0f, 7});
        w.gm()->SelectLevel(2);
        w.gm()->StartGame();
        // Two frames: the load happens at the end of the first, and the second already plays in
        // the new level.
        Step();
        ASSERT_EQ(Scene(), "Level2");
        w.Run(2.5f);
        Die();
        w.gm()->LoadNextLevel();
        Step();
        ASSERT_EQ(Scene(), "Level3");
        w.Run(1.4f);
        Die();
        Die();
        w.gm()->LoadNextLevel();
        Step();
        ASSERT_EQ(Scene(), "EndGame");
    }
};

TEST_F(EndGameRun, RecordsEachLevelsTimeAndDeaths) {
    PlayTwoLevels();
    const auto& rec = w.gm()->RunRecord;
    ASSERT_EQ(rec.size(), 2u);
    EXPECT_EQ(rec[0].Name, "Level2");
    EXPECT_EQ(rec[1].Name, "Level3");
    // The frames of the loads are counted too: a few frames either way.
    EXPECT_NEAR(rec[0].Time, 2.5f + 3 * kDt, 4 * kDt);
    // The four extra frames are the second frame of the step into Level3, one for each of the two
    // deaths, and the first frame of the step out. Level2 has one death and so three.
    EXPECT_NEAR(rec[1].Time, 1.4f + 4 * kDt, 4 * kDt);
    EXPECT_EQ(rec[0].Deaths, 1);
    EXPECT_EQ(rec[1].Deaths, 2);
    // The end screen adds nothing.
    w.Run(1.0f);
    EXPECT_EQ(w.gm()->RunRecord.size(), 2u);
    EXPECT_FLOAT_EQ(w.gm()->RunRecord[1].Time, rec[1].Time);
}

TEST_F(EndGameRun, EndScreenShowsTheTableWithATotal) {
    PlayTwoLevels();
    EXPECT_EQ(Row("Header"), (std::vector<std::string>{"Level", "Time", "Deaths"}));
    EXPECT_EQ(Row("Row0"), (std::vector<std::string>{"Level 2", "0:02", "1"}));
    EXPECT_EQ(Row("Row1"), (std::vector<std::string>{"Level 3", "0:01", "2"}));
    EXPECT_EQ(Row("Row2"), std::vector<std::string>{});
    // The total is summed from the unrounded times: 2.5 s and 1.4 s plus seven extra frames pass 4
    // s, while the rows, cut to whole seconds, would add up to only 0:03.
    EXPECT_EQ(Row("Total"), (std::vector<std::string>{"Total", "0:04", "3"}));
}

struct WayBack {
    const char* name;
    std::function<void(GameWorld&)> act;
};
// GoogleTest finds this by its name and prints the case by it in messages; otherwise it would dump
// the bytes of the struct.
void PrintTo(const WayBack& w, std::ostream* os) {
    *os << w.name;
}

class EndScreenWayBack : public EndGameRun, public ::testing::WithParamInterface<WayBack> {};

TEST_P(EndScreenWayBack, ReturnsToTheMainMenu) {
    PlayTwoLevels();
    Step(3);  // a few frames on the end screen first
    // Asked again because a failed ASSERT inside PlayTwoLevels does not stop this test.
    ASSERT_EQ(Scene(), "EndGame");
    GetParam().act(w);
    Step(3);
    EXPECT_EQ(Scene(), "MainMenu");
    EXPECT_NE(w.gm(), nullptr);
}

// The tap is only put into the input script; it takes effect in the frames the caller steps
// afterwards.
void TapKey(GameWorld& w, Key k) {
    Input(w.engine()).script().TapKey(k);
}
void TapPad(GameWorld& w, GamepadButton b) {
    Input(w.engine()).script().ConnectGamepad();
    // A frame passes between connecting the pad and the tap, so the pad is already there when its
    // button goes down.
    w.engine().Step(kDt);
    Input(w.engine()).script().TapButton(b);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, EndScreenWayBack,
    ::testing::Values(
        WayBack{"Button",
                [](GameWorld& w) {
                    GameObject* bt = w.engine().Find("MenuBt");
                    ASSERT_NE(bt, nullptr);
                    bt->GetComponent<Button>()->Press();
                }},
        WayBack{"Enter", [](GameWorld& w) { TapKey(w, Key::Enter); }},
        WayBack{"Escape", [](GameWorld& w) { TapKey(w, Key::Escape); }},
        WayBack{"PadA", [](GameWorld& w) { TapPad(w, GamepadButton::South); }},
        WayBack{"PadB", [](GameWorld& w) { TapPad(w, GamepadButton::East); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EndGameRunRecord, StartingFromTheMenuAgainClearsTheRunAndARestartKeepsAdding) {
    GameWorld w;
    w.Boot("MainMenu");
    w.gm()->StartGame();
    w.engine().RunFrames(2, kDt);
    w.Run(1.0f);
    // A copy of the number, since the entry itself goes on growing.
    const float before = w.gm()->RunRecord.at(0).Time;
    w.gm()->GoToScene("Level1", 1);  // the level restarted after a game over
    w.engine().RunFrames(2, kDt);
    w.Run(1.0f);
    ASSERT_EQ(w.gm()->RunRecord.size(), 1u);
    // The restart adds its own second to the same entry. The margin of 0.9 leaves room for frame
    // rounding but still fails if the time had started again from zero.
    EXPECT_GT(w.gm()->RunRecord[0].Time, before + 0.9f);

    w.Go("MainMenu");
    w.Go("Level1");  // a level reached from the menu however it was asked for
    w.engine().RunFrames(2, kDt);
    ASSERT_EQ(w.gm()->RunRecord.size(), 1u);
    // The two earlier seconds must be gone: only the few frames since this load are counted.
    EXPECT_LT(w.gm()->RunRecord[0].Time, 0.5f);
}

TEST(EndGameRunRecord, EndScreenWithoutARunSaysSo) {
    GameWorld w;
    w.Boot("EndGame");
    // The message takes the place of the first table row, as its first child.
    EXPECT_EQ(w.engine().Find("Row0")->transform().GetChild(0)->gameObject().GetComponent<Text>()->plainText(),
              "No levels played this run");
}

TEST(EndGameRunRecord, TimesReadAsMinutesAndSeconds) {
    struct Case {
        float seconds;
        const char* text;
    };
    // Seconds are cut and not rounded, so 59.99 stays 0:59; 605.5 is 10 x 60 + 5.5 and gives
    // 10:05. Negative and NaN times fall back to 0:00.
    for (Case c : {Case{0.0f, "0:00"}, Case{0.99f, "0:00"}, Case{59.99f, "0:59"}, Case{60.0f, "1:00"},
                   Case{605.5f, "10:05"}, Case{-3.0f, "0:00"},
                   Case{std::numeric_limits<float>::quiet_NaN(), "0:00"}})
        EXPECT_EQ(GeneralScr::FormatRunTime(c.seconds), c.text) << c.seconds;
}

}  // namespace
}  // namespace karvoth::testing
