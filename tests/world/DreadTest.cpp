#include <gtest/gtest.h>

#include <cmath>

#include "content/DreadSounds.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"
#include "support/Engines.h"
#include "world/DreadScr.h"

namespace karvoth::testing {

namespace {

// A listener at the origin, a watcher that walks in from 40 units, and the
// dread of a level around them.
class DreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        GameObject* ear = engine.CreateGameObject("Ear");
        ear->AddComponent<AudioListener>();
        watcher = engine.CreateGameObject("Watcher");
        watcher->SetTag("Monsters");
        watcher->transform().SetPosition(Vector3(40.0f, 0.0f, 0.0f));
        GameObject* d = engine.CreateGameObject("Dread");
        dread = d->AddComponent<DreadScr>();
        dread->Ambience = LevelAmbienceClip("Ward");
        dread->Score = DreadScoreClip();
        dread->Stinger = StingerClip();
        dread->Heartbeat = HeartbeatLoopClip();
        engine.Step(1.0f / 60.0f);
    }
    AudioSource* Heart() {
        for (AudioSource* s : dread->gameObject().GetComponents<AudioSource>())
            if (s->clip == dread->Heartbeat) return s;
        return nullptr;
    }
    void At(float x) {
        watcher->transform().SetPosition(Vector3(x, 0.0f, 0.0f));
        engine.Step(1.0f / 60.0f);
    }

    std::unique_ptr<Engine> own = MakeTestEngine("dread");
    Engine& engine = *own;
    GameObject* watcher = nullptr;
    DreadScr* dread = nullptr;
};

}  // namespace

TEST_F(DreadTest, TheBedIsStereoAndEveryLoopHasItsOwnLength) {
    for (const char* style : {"Holding wing", "Ward", "Pump station"}) {
        AudioClipPtr a = LevelAmbienceClip(style);
        ASSERT_NE(a, nullptr) << style;
        EXPECT_EQ(a->channels(), 2) << style;
        EXPECT_NEAR(a->length(), kAmbienceSeconds, 0.01f);
        // Left and right are not one signal.
        double lr = 0, ll = 0, rr = 0;
        const auto& s = a->samples();
        for (size_t i = 0; i + 1 < s.size(); i += 2) {
            lr += double(s[i]) * s[i + 1];
            ll += double(s[i]) * s[i];
            rr += double(s[i + 1]) * s[i + 1];
        }
        EXPECT_LT(lr / std::sqrt(ll * rr), 0.9) << style;
    }
    EXPECT_EQ(LevelAmbienceClip("Plain"), nullptr);
    EXPECT_EQ(LevelAmbienceClip("Ward"), LevelAmbienceClip("Ward")) << "made once";
    EXPECT_EQ(DreadScoreClip()->channels(), 2);
    EXPECT_NEAR(DreadScoreClip()->length(), kScoreSeconds, 0.01f);
}

TEST_F(DreadTest, AStingerTheFirstTimeAWatcherComesWithinHearing) {
    At(30.0f);
    EXPECT_EQ(dread->stingersPlayed(), 0) << "still out of hearing";
    EXPECT_NEAR(dread->nearestWatcher(), 30.0f, 0.01f);
    At(dread->HearingDistance - 1.0f);
    EXPECT_EQ(dread->stingersPlayed(), 1);
    At(40.0f);
    At(dread->HearingDistance - 2.0f);
    EXPECT_EQ(dread->stingersPlayed(), 1) << "once per watcher";
    // A second watcher gets its own.
    GameObject* other = engine.CreateGameObject("Other");
    other->SetTag("Monsters");
    other->transform().SetPosition(Vector3(0.0f, 0.0f, 5.0f));
    engine.Step(1.0f / 60.0f);
    EXPECT_EQ(dread->stingersPlayed(), 2);
}

TEST_F(DreadTest, TheHeartbeatRisesAndQuickensAsTheWatcherCloses) {
    AudioSource* heart = Heart();
    ASSERT_NE(heart, nullptr);
    At(30.0f);
    EXPECT_FALSE(heart->isPlaying());
    At(8.0f);
    ASSERT_TRUE(heart->isPlaying());
    const float farVolume = heart->volume, farPitch = heart->pitch;
    At(3.0f);
    EXPECT_GT(heart->volume, farVolume);
    EXPECT_GT(heart->pitch, farPitch);
    At(30.0f);
    EXPECT_FALSE(heart->isPlaying()) << "calm again once it has gone";
    watcher->SetActive(false);
    At(30.0f);
    EXPECT_GT(dread->nearestWatcher(), 1e8f) << "a hidden watcher is not counted";
}

}  // namespace karvoth::testing
