/*
 * Sets off the level's scares one by one and then through a hero, and checks that they fire once
 * and leave the right state behind. The tests share one map in which the hero starts behind a
 * wall, so nothing fires before a test wants it to. The recorder is cleared just before the
 * action, so that the sounds counted afterwards belong to it. Effects over time are checked by
 * stepping the world and comparing positions, materials and active flags with the expected timing.
 */
#include <gtest/gtest.h>

#include "support/MonsterWorld.h"
#include "engine/animation/Animator.h"
#include "engine/audio/AudioSystem.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "monsters/CeilLampFakeScr.h"
#include "monsters/CeilLampScr.h"
#include "monsters/MonsterScreamScr.h"
#include "monsters/ScreamerScr.h"
#include "monsters/ScreamerSoundsScr.h"
#include "monsters/SparksScr.h"

namespace karvoth::testing {
namespace {

// The hero starts walled off in a room of its own. Beside it: a screamer
// (2:7) whose target (2:10) is 6 units away, a flickering lamp (4:7), a
// steady one (4:11), a fake lamp (4:13) and two scare-sound points.
const char* kScares =
    "##############\n"
    "#S.f#.X..x...#\n"
    "#...#........#\n"
    "#...#.L...L.l#\n"
    "#...#..z...z.#\n"
    "##############\n";
// Switches on flickering for the lamp at row 4, column 7. The lamp at 4:11 has no entry and stays
// steady.
const char* kScaresSide = "4:7 flicker=1\n";

// Adds up the plays of a numbered set of clips, with first and last included, since which clip of
// the set gets played is not fixed.
size_t CountOfIndexes(AudioRecorder& rec, const char* base, int first, int last) {
    size_t n = 0;
    for (int i = first; i <= last; ++i) n += rec.CountOf(base + std::to_string(i));
    return n;
}

TEST(Screamer, FiresOnceAndLetsItsApparitionRushToTheTargetAndVanish) {
    MonsterWorld w(kScares, kScaresSide);
    ASSERT_EQ(w.build.screamers.size(), 1u);
    auto* s = w.build.screamers[0]->GetComponent<ScreamerScr>();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(w.build.screamers[0]->tag(), "Screamers");
    GameObject* apparition = s->MonsterScreamObj.get();
    ASSERT_NE(apparition, nullptr);
    EXPECT_FALSE(apparition->activeSelf()) << "hidden until fired";
    EXPECT_FALSE(s->ScreamSound.empty());

    AudioRecorder& rec = Audio(w.engine()).recorder();
    rec.Clear();
    s->Activate();
    // The repeated call must change nothing: one scream is counted below for the two activations.
    s->Activate();
    size_t screams = 0;
    // Calling rfind with position 0 tests whether a name begins with the word, so every numbered
    // scream clip counts.
    for (const AudioVoice& v : rec.plays())
        if (v.clip->name().rfind("Scream", 0) == 0) {
            ++screams;
            EXPECT_FLOAT_EQ(v.requestedVolume, ScreamerScr::kScreamVolume);
            EXPECT_LT(Vector3::Distance(v.position, w.build.screamers[0]->transform().position()),
                      1e-4f);
        }
    EXPECT_EQ(screams, 1u) << "one scream for two activations";
    EXPECT_TRUE(s->IsActivated);
    EXPECT_TRUE(apparition->activeSelf());

    // 6 units at 10 per second: gone in 0.6 s, and not before 0.5 s.
    Handle<GameObject> alive(apparition);
    auto* rush = apparition->GetComponent<MonsterScreamScr>();
    ASSERT_NE(rush, nullptr);
    // The position is copied now, because the apparition and its link to the target are gone after
    // the rush.
    const Vector3 target = rush->TargetTr->transform().position();
    w.Run(0.5f);
    // The handle tells whether the object still exists. The plain pointer cannot, so it is used
    // only after this check.
    ASSERT_TRUE(alive);
    // In 0.5 s at 10 units per second the apparition covers 5 of its 6 units, which leaves 1.
    EXPECT_NEAR(Vector3::Distance(apparition->transform().position(), target), 1.0f, 0.25f);
    EXPECT_EQ(apparition->GetComponent<Animator>()->CurrentClipName(0), "MonsterWalk");
    w.Run(0.2f);
    EXPECT_FALSE(alive) << "destroyed on arrival";
    s->Activate();
    w.Step();
    EXPECT_EQ(w.engine().Find("MonsterScream_2_7"), nullptr) << "a fired screamer never re-arms";
}

TEST(Screamer, WithNoScreamsFiresSilentlyAndAnApparitionWithoutTargetStays) {
    // The screams and the target are removed before the level starts, so both gaps are met by the
    // normal firing path.
    MonsterWorld w(kScares, kScaresSide, [](Engine&, LevelBuild& b) {
        auto* s = b.screamers[0]->GetComponent<ScreamerScr>();
        s->ScreamSound.clear();
        s->MonsterScreamObj->GetComponent<MonsterScreamScr>()->TargetTr.reset();
    });
    auto* s = w.build.screamers[0]->GetComponent<ScreamerScr>();
    GameObject* apparition = s->MonsterScreamObj.get();
    AudioRecorder& rec = Audio(w.engine()).recorder();
    rec.Clear();
    s->Activate();
    for (const AudioVoice& v : rec.plays())
        EXPECT_NE(v.clip->name().rfind("Scream", 0), 0u);
    const Vector3 p = apparition->transform().position();
    w.Run(1.0f);
    // With a target it would have been destroyed after 0.6 s. Without one it must still be there
    // after a full second, in the same place.
    ASSERT_NE(w.engine().Find("MonsterScream_2_7"), nullptr);
    EXPECT_LT(Vector3::Distance(apparition->transform().position(), p), 1e-4f);
}

TEST(CeilLamp, AFlickeringLampGoesDarkWithACrackleBelowItAndComesBack) {
    MonsterWorld w(kScares, kScaresSide);
    ASSERT_EQ(w.build.lamps.size(), 2u);
    GameObject* lampObj = w.build.lamps[0];
    auto* lamp = lampObj->GetComponent<CeilLampScr>();
    ASSERT_NE(lamp, nullptr);
    ASSERT_TRUE(lamp->IsMig);
    GameObject* light = &lampObj->transform().GetChild(0)->gameObject();
    ASSERT_NE(light->GetComponent<Light>(), nullptr) << "the light is the first child";
    MeshRenderer* bulb = lamp->LampRenderer();
    ASSERT_NE(bulb, nullptr);
    // The material is remembered while the lamp is lit, to check that the bulb gets the very same
    // one back after the blink.
    const MaterialPtr lit = bulb->sharedMaterial();
    AudioRecorder& rec = Audio(w.engine()).recorder();
    rec.Clear();

    float darkAt = -1.0f, backAt = -1.0f, t = 0.0f;
    // The loop ends at the first return of the light, so exactly one blink lies in the recording
    // when the crackles are counted.
    while (t < 2.0f && backAt < 0.0f) {
        w.Step();
        t += kDt;
        if (darkAt < 0.0f && !light->activeSelf()) {
            darkAt = t;
            EXPECT_EQ(bulb->sharedMaterial(), lamp->DarkMaterial);
        }
        if (darkAt >= 0.0f && light->activeSelf()) backAt = t;
    }
    ASSERT_GE(darkAt, 0.0f) << "it went dark";
    EXPECT_NEAR(darkAt, 1.0f, 0.1f) << "first blink about a second after the start";
    ASSERT_GE(backAt, 0.0f) << "and came back";
    // Going dark and coming back are both noticed at whole steps, so the 0.1 s of darkness gets a
    // tolerance of two and a half frames.
    EXPECT_NEAR(backAt - darkAt, 0.1f, 2.5f * kDt);
    EXPECT_EQ(bulb->sharedMaterial(), lit);
    const size_t crackles = CountOfIndexes(rec, "LampFlicker", 1, 3);
    EXPECT_EQ(crackles, 1u);
    for (const AudioVoice& v : rec.plays()) {
        if (v.clip->name().rfind("LampFlicker", 0) == 0) {
            EXPECT_NEAR(v.position.y, lampObj->transform().position().y - 3.0f, 1e-4f);
        }
    }

    // It keeps blinking at 0.2 to 1.3 s intervals.
    w.Run(5.0f);
    // A blink cycle takes at most 1.3 + 0.1 = 1.4 s, so three more fit into 5 s (4.2 s). With the
    // first blink that makes at least four.
    EXPECT_GE(CountOfIndexes(rec, "LampFlicker", 1, 3), 4u);
}

TEST(CeilLamp, ALampThatDoesNotFlickerStaysLit) {
    MonsterWorld w(kScares, kScaresSide);
    auto* steady = w.build.lamps[1]->GetComponent<CeilLampScr>();
    ASSERT_FALSE(steady->IsMig);
    const MaterialPtr lit = steady->LampRenderer()->sharedMaterial();
    GameObject* light = &w.build.lamps[1]->transform().GetChild(0)->gameObject();
    // The light is checked after each step, because a blink lasts just 0.1 s and a check at the
    // end could miss it.
    for (int i = 0; i < 60 * 5; ++i) {
        w.Step();
        ASSERT_TRUE(light->activeSelf());
    }
    EXPECT_EQ(steady->LampRenderer()->sharedMaterial(), lit);
}

TEST(FakeLamp, BurstsOnceInSparksAndStaysDark) {
    MonsterWorld w(kScares, kScaresSide);
    ASSERT_EQ(w.build.fakeLamps.size(), 1u);
    GameObject* lampObj = w.build.fakeLamps[0];
    auto* fake = lampObj->GetComponent<CeilLampFakeScr>();
    ASSERT_NE(fake, nullptr);
    GameObject* sparks = fake->SparkExplosionObj.get();
    GameObject* light = fake->CeilLightObj.get();
    ASSERT_TRUE(sparks && light);
    EXPECT_FALSE(sparks->activeSelf());
    EXPECT_TRUE(light->activeSelf());
    AudioRecorder& rec = Audio(w.engine()).recorder();
    rec.Clear();

    fake->Boom();
    // The first call clears IsEnabled, and from then on the lamp takes no further burst.
    fake->Boom();
    EXPECT_EQ(rec.CountOf("FakeLampBurst"), 1u) << "the second Boom plays nothing";
    EXPECT_FALSE(fake->IsEnabled);
    EXPECT_TRUE(sparks->activeSelf());
    EXPECT_FALSE(light->activeSelf());
    EXPECT_EQ(FindLampRenderer(*lampObj)->sharedMaterial(), fake->DarkMaterial);

    // The sparks fly out and fall, then die away with their flash.
    auto* burst = sparks->GetComponent<SparksScr>();
    ASSERT_NE(burst, nullptr);
    const Vector3 origin = sparks->transform().position();
    w.Run(0.4f);
    float spread = 0.0f;
    int lit = 0;
    for (Transform* s : sparks->transform().children()) {
        // Sparks that have already burnt out are skipped, so the count and the spread describe
        // those still in flight.
        if (!s->gameObject().activeSelf()) continue;
        ++lit;
        spread = std::max(spread, Vector3::Distance(s->position(), origin));
        EXPECT_LT(s->position().y, origin.y + 1.0f);
    }
    EXPECT_GT(lit, 10);
    EXPECT_GT(spread, 0.5f);
    // After 1.4 s in all the burst has to be over: sparks inactive and flash off, while the lamp
    // itself stays dark.
    w.Run(1.0f);
    EXPECT_TRUE(burst->finished());
    for (Transform* s : sparks->transform().children()) EXPECT_FALSE(s->gameObject().activeSelf());
    EXPECT_FALSE(sparks->GetComponent<Light>()->enabled());
    EXPECT_FALSE(light->activeSelf()) << "dark for the rest of the level";
}

// The hero's own checks set the scares off: the screamer it faces fires
// once, the fake lamp it walks under bursts once.
TEST(Scares, AHeroSetsOffTheScreamerAndTheFakeLampOnce) {
    MonsterWorld w(kScares, kScaresSide);
    GameObject* hero = w.localHero();
    auto* screamer = w.build.screamers[0]->GetComponent<ScreamerScr>();
    auto* fake = w.build.fakeLamps[0]->GetComponent<CeilLampFakeScr>();
    // Half a second in the spawn room gives the hero's checks time to fire wrongly through the
    // wall.
    w.Run(0.5f);
    EXPECT_FALSE(screamer->IsActivated) << "the wall hides it from the spawn room";
    EXPECT_TRUE(fake->IsEnabled);
    AudioRecorder& rec = Audio(w.engine()).recorder();
    rec.Clear();

    // 8 units from the screamer, looking at it.
    w.Place(hero, w.Cell(3, 6) + Vector3(-1.0f, 0.0f, 0.0f));
    // The direction is worked out from the hero's new position, so the move has to come first.
    hero->transform().SetRotation(Quaternion::LookRotation(
        (w.build.screamers[0]->transform().position() - hero->transform().position()).normalized()));
    w.Run(0.2f);
    EXPECT_TRUE(screamer->IsActivated);
    // Looked at after 0.2 s, because the apparition is destroyed about 0.6 s after it fires.
    EXPECT_TRUE(screamer->MonsterScreamObj->activeSelf());
    w.Run(0.5f);
    size_t screams = 0;
    for (const AudioVoice& v : rec.plays()) screams += v.clip->name().rfind("Scream", 0) == 0;
    EXPECT_EQ(screams, 1u);

    // Under the fake lamp, and lingering there.
    w.Place(hero, w.Cell(4, 13) + Vector3(0.0f, 0.0f, 1.0f));
    w.Run(1.0f);
    EXPECT_FALSE(fake->IsEnabled);
    EXPECT_TRUE(fake->SparkExplosionObj->activeSelf());
    EXPECT_EQ(rec.CountOf("FakeLampBurst"), 1u);
}

TEST(ScreamerSounds, TheHolderCarriesTrapClipsAndOneMarkerPerPoint) {
    MonsterWorld w(kScares, kScaresSide);
    GameObject* holder = w.engine().FindWithTag("ScreamerSounds");
    ASSERT_NE(holder, nullptr);
    auto* s = holder->GetComponent<ScreamerSoundsScr>();
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->Sounds.empty());
    // The map has two z cells in row 5, and each gives the holder one child.
    EXPECT_EQ(holder->transform().childCount(), 2);
}

}  // namespace
}  // namespace karvoth::testing
