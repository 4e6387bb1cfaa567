// The level-complete card: shown when the exit takes the players on, with
// the level's time and deaths and its chime, gone after a few seconds; not
// shown for a restart or a way back to the menu.
#include <gtest/gtest.h>

#include "content/LevelComplete.h"
#include "core/SoundTable.h"
#include "engine/audio/AudioSystem.h"
#include "engine/ui/Text.h"
#include "support/GameWorld.h"

namespace karvoth::testing {
namespace {

std::string TextIn(Engine& e, const char* name) {
    GameObject* o = e.Find(name);
    Text* t = o ? o->GetComponent<Text>() : nullptr;
    return t ? t->text() : std::string();
}

int Chimes(Engine& e) {
    int n = 0;
    for (const AudioVoice& v : Audio(e).recorder().plays())
        if (v.clip && v.clip->name() == SoundName(Snd::LevelComplete)) ++n;
    return n;
}

TEST(LevelComplete, TheExitShowsTheLevelItsTimeAndDeathsWithAChimeThenTheCardGoes) {
    GameWorld w;
    w.Boot("Level1");
    w.Run(65.0f);  // a minute and five seconds in Level1
    w.gm()->RunRecord.back().Deaths = 2;
    Audio(w.engine()).recorder().Clear();
    w.gm()->LoadNextLevel();
    w.engine().Step(kDt);
    w.engine().Step(kDt);
    ASSERT_EQ(w.engine().scenes().activeSceneName(), "Level2");
    ASSERT_NE(w.engine().Find("LevelCompleteCanvas"), nullptr);
    EXPECT_NE(TextIn(w.engine(), "LevelCompleteTitle").find("Level 1 complete"), std::string::npos);
    EXPECT_EQ(TextIn(w.engine(), "LevelCompleteFigures").find("Time 1:05"), 0u) << TextIn(w.engine(), "LevelCompleteFigures");
    EXPECT_NE(TextIn(w.engine(), "LevelCompleteFigures").find("Deaths 2"), std::string::npos);
    EXPECT_EQ(Chimes(w.engine()), 1);
    w.Run(5.0f);
    EXPECT_EQ(w.engine().Find("LevelCompleteCanvas"), nullptr) << "the card goes by itself";
}

TEST(LevelComplete, TheLastLevelShowsItOverTheEndScreen) {
    GameWorld w;
    w.Boot("Level3");
    w.Run(1.0f);
    w.gm()->LoadNextLevel();
    w.engine().Step(kDt);
    w.engine().Step(kDt);
    ASSERT_EQ(w.engine().scenes().activeSceneName(), "EndGame");
    EXPECT_NE(TextIn(w.engine(), "LevelCompleteTitle").find("Level 3 complete"), std::string::npos);
}

TEST(LevelComplete, ARestartOrTheWayBackToTheMenuShowsNone) {
    GameWorld w;
    w.Boot("Level1");
    w.Run(1.0f);
    w.gm()->IsRestart = true;
    w.gm()->GoToScene("Level1", 1);
    w.engine().Step(kDt);
    w.engine().Step(kDt);
    EXPECT_EQ(w.engine().Find("LevelCompleteCanvas"), nullptr);
    w.Go("MainMenu");
    EXPECT_EQ(w.engine().Find("LevelCompleteCanvas"), nullptr);
    // Level1 then Level2 loaded without the exit (a script, a tool): no finish either.
    w.Go("Level1");
    w.Run(1.0f);
    w.Go("Level2");
    EXPECT_EQ(w.engine().Find("LevelCompleteCanvas"), nullptr);
    EXPECT_EQ(Chimes(w.engine()), 0);
}

}  // namespace
}  // namespace karvoth::testing
