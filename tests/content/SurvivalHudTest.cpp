// The survival HUD: warnings for the last air and the last of the flashlight
// (edge, caption, sound), and the death screen's lines and capsule markers.
#include <gtest/gtest.h>

#include "content/SurvivalHud.h"
#include "core/SoundTable.h"
#include "engine/audio/AudioSystem.h"
#include "engine/ui/Text.h"
#include "player/HeroScr.h"
#include "support/GameWorld.h"
#include "world/ItemsScr.h"

namespace karvoth::testing {
namespace {

// Matches by clip name, because the recorder holds voices and not sound numbers. A voice without a
// clip is passed over.
int Plays(Engine& e, int32_t sound) {
    int n = 0;
    for (const AudioVoice& v : Audio(e).recorder().plays())
        if (v.clip && v.clip->name() == SoundName(sound)) ++n;
    return n;
}

class SurvivalHud : public ::testing::Test {
protected:
    void SetUp() override {
        w.Boot("Level1");
        w.Run(0.5f);
        hud = w.engine().Find("Canvas")->GetComponent<SurvivalHudScr>();
        ASSERT_NE(hud, nullptr);
        // Drops the sounds of the load and of the first half second, so that Plays counts only
        // what the test itself brings about.
        Audio(w.engine()).recorder().Clear();
    }
    GameWorld w;
    SurvivalHudScr* hud = nullptr;
};

struct Warning {
    const char* what;
    float oxygen;
    int balloons;
    float energy;
    int batteries;
    const char* says;  // "" when no warning
    int32_t sound;     // -1 when none
};

// The fixture is already a Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring a second Test base.
class SurvivalWarnings : public SurvivalHud, public ::testing::WithParamInterface<Warning> {};

TEST_P(SurvivalWarnings, PulseTheEdgeShowACaptionAndSound) {
    const Warning& c = GetParam();
    GeneralScr* g = w.gm();
    g->Oxygen = c.oxygen;
    g->OxygenBalloons = c.balloons;
    g->Energy = c.energy;
    g->EnergyBatteries = c.batteries;
    // The light is on in all rows, so the battery rows differ only in their energy and spares.
    g->CurrentHero->GetComponent<HeroScr>()->IsLight = true;
    w.Run(0.2f);
    // A row without a warning ends in this branch, so its sound of -1 is never looked up.
    if (*c.says == '\0') {
        EXPECT_EQ(hud->warning(), "");
        EXPECT_FALSE(hud->WarnCaption->activeSelf());
        EXPECT_EQ(Plays(w.engine(), Snd::LowBattery), 0);
        return;
    }
    // Looks for a part of the caption, which may hold more text around it. The sound may have
    // played more than once in the 0.2 s, hence at least one.
    EXPECT_NE(hud->warning().find(c.says), std::string::npos) << hud->warning();
    EXPECT_TRUE(hud->WarnEdge->activeSelf());
    EXPECT_TRUE(hud->WarnCaption->activeSelf());
    EXPECT_GE(Plays(w.engine(), c.sound), 1);
}

// A spare silences the warning: 15 s of air warns with no balloon but not with one, and 6 of
// energy warns with no battery but not with one.
INSTANTIATE_TEST_SUITE_P(
    Survival, SurvivalWarnings,
    ::testing::Values(Warning{"PlentyOfBoth", 150.0f, 0, 90.0f, 0, "", -1},
                      Warning{"LastAir", 15.0f, 0, 90.0f, 0, "Air running out: 15 s", Snd::OxygenAlarm},
                      Warning{"LastAirWithABalloonSpare", 15.0f, 1, 90.0f, 0, "", -1},
                      Warning{"LastOfTheLight", 150.0f, 0, 6.0f, 0, "Flashlight battery low", Snd::LowBattery},
                      Warning{"LastOfTheLightWithABatterySpare", 150.0f, 0, 6.0f, 1, "", -1}),
    [](const ::testing::TestParamInfo<Warning>& i) { return std::string(i.param.what); });

TEST_F(SurvivalHud, DeadTheScreenSaysHowFarTheCapsuleIsAndWhatRevivingCostsAndMarksIt) {
    HeroScr* hero = w.gm()->CurrentHero->GetComponent<HeroScr>();
    hero->Die(false, 0, 27);
    w.Run(0.3f);
    GameObject* lines = hud->DeathLines.get();
    ASSERT_TRUE(lines->activeSelf());
    const std::string text = lines->GetComponent<Text>()->text();
    EXPECT_NE(text.find("Find a revival capsule: "), std::string::npos) << text;
    EXPECT_NE(text.find(" m"), std::string::npos) << text;
    // Lives is read after the death, so the text must agree with the count as it then stands: with
    // 4 lives it reads "4 left, 3 after".
    EXPECT_NE(text.find(std::to_string(w.gm()->Lives) + " left, " + std::to_string(w.gm()->Lives - 1) + " after"),
              std::string::npos)
        << text;
    int capsules = 0, shown = 0;
    for (GameObject* o : w.engine().FindGameObjectsWithTag("Items"))
        if (o->GetComponent<ItemsScr>()->IsCapsula) ++capsules;
    Transform& markers = hud->Markers->transform();
    // An inactive marker adds 0 and an active one 1, so marker objects that exist but are hidden
    // do not count.
    for (int i = 0; i < markers.childCount(); ++i) shown += markers.GetChild(i)->gameObject().activeSelf();
    // Without this check a level with no capsules would pass the next one as 0 equal to 0.
    EXPECT_GT(capsules, 0);
    EXPECT_EQ(shown, capsules);
}

int MarkersShown(SurvivalHudScr& hud) {
    Transform& markers = hud.Markers->transform();
    int shown = 0;
    for (int i = 0; i < markers.childCount(); ++i) shown += markers.GetChild(i)->gameObject().activeSelf();
    return shown;
}

// Caught by a monster, its scare picture fills the screen for two seconds:
// the lines and capsule markers wait for it to close, as the caption does.
TEST_F(SurvivalHud, DeathLinesWaitForTheScarePictureToClose) {
    HeroScr* hero = w.gm()->CurrentHero->GetComponent<HeroScr>();
    hero->Die(true, 0, 27);
    // Half a second lies well inside the two seconds of the picture. The further 2.0 s below make
    // 2.5 s in all, past its end.
    w.Run(0.5f);
    EXPECT_FALSE(hud->DeathLines->activeSelf());
    EXPECT_EQ(MarkersShown(*hud), 0);
    w.Run(2.0f);
    EXPECT_TRUE(hud->DeathLines->activeSelf());
    EXPECT_GT(MarkersShown(*hud), 0);
}

}  // namespace
}  // namespace karvoth::testing
