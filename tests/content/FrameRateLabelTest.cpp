// The frame-rate label: shown when the setting asks for it, on every level,
// on a shade of its own so it reads on bright walls.
#include <gtest/gtest.h>

#include "engine/store/SettingsStore.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "scripts/SmallBehaviours.h"
#include "support/GameWorld.h"
#include "ui/CanvasScr.h"
#include "ui/PlayerSettings.h"

namespace karvoth::testing {
namespace {

// The parameter is the name of the level to boot.
class FrameRateLabel : public ::testing::TestWithParam<const char*> {};

TEST_P(FrameRateLabel, ShowsTheCountOnAShadeWhenAskedFor) {
    GameWorld w;
    // Set before Boot so the label is wanted from the level's first frame; the 1.3 s run then
    // gives the counter time to produce a figure.
    w.engine().settings().SetInt(PlayerSettings::kShowFps, 1);
    w.Boot(GetParam());
    w.Run(1.3f);
    GameObject* canvas = w.engine().Find("Canvas");
    ASSERT_NE(canvas, nullptr);
    CanvasScr* hud = canvas->GetComponent<CanvasScr>();
    auto* counter = canvas->GetComponent<FpsCounterScr>();
    // Stops the test here if a part is absent, since the lines below dereference them all.
    ASSERT_TRUE(hud && counter && hud->FpsObj && counter->FpsTextObj);
    EXPECT_TRUE(counter->FpsTextObj->activeInHierarchy());
    const std::string shown = counter->FpsTextObj->GetComponent<Text>()->text();
    EXPECT_FALSE(shown.empty());
    // atoi gives 0 for text that does not start with a number, so a placeholder fails as well.
    EXPECT_GT(std::atoi(shown.c_str()), 0) << shown;
    auto* shade = hud->FpsObj->GetComponent<Image>();
    ASSERT_NE(shade, nullptr) << "the figure has no shade of its own";
    EXPECT_GT(shade->color.a, 0.3f);

    // Switching the setting off must hide the label in the running level, without a reload.
    w.engine().settings().SetInt(PlayerSettings::kShowFps, 0);
    w.Run(0.1f);
    EXPECT_FALSE(counter->FpsTextObj->activeInHierarchy());
}

INSTANTIATE_TEST_SUITE_P(Levels, FrameRateLabel, ::testing::Values("Level1", "Level2", "Level3"));

}  // namespace
}  // namespace karvoth::testing
