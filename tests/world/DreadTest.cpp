/*
 * Checks the sounds of dread in two ways: by measuring the samples of the loops, and by stepping
 * an engine and reading back what was played. The fixture puts a listener at the origin and moves
 * one watcher along x, so the watcher's x is its distance. Each move is followed by a frame, after
 * which the tests read the dread's counters and its heartbeat source. The event tests run minutes
 * of game time in 0.1 s steps, then go through the audio recorder's plays for timing, level, pitch
 * and place. A last test builds its own engines to compare whole runs by seed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "content/DreadSounds.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Engine.h"
#include "support/Engines.h"
#include "world/DreadScr.h"

namespace karvoth::testing {

namespace {

// A listener at the origin, a watcher that walks in from 40 units, and the
// dread of a level around them.
class DreadTest : public ::testing::Test {
protected:
    // Clips and events are assigned before the first Step, and the tests count on that frame
    // having run: Heart() must find a source that already holds the heartbeat clip.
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
        dread->Events = LevelSoundEvents("Ward");
        engine.Step(1.0f / 60.0f);
    }
    // The source is told apart by its clip, since the object may carry several; null when none
    // holds the heartbeat.
    AudioSource* Heart() {
        for (AudioSource* s : dread->gameObject().GetComponents<AudioSource>())
            if (s->clip == dread->Heartbeat) return s;
        return nullptr;
    }
    // The frame after the move matters: without it the counters and the heartbeat would still
    // reflect the old distance.
    void At(float x) {
        watcher->transform().SetPosition(Vector3(x, 0.0f, 0.0f));
        engine.Step(1.0f / 60.0f);
    }

    // The plays of the level's events so far: clip name, when, the voice.
    std::vector<AudioVoice> EventPlays() const {
        std::vector<AudioVoice> out;
        // The recorder holds every play, stingers and loops too, so only clips that belong to an
        // event are kept.
        for (const AudioVoice& v : Audio(engine).recorder().plays())
            if (v.clip && IsEvent(v.clip)) out.push_back(v);
        return out;
    }
    bool IsEvent(const AudioClipPtr& c) const {
        for (const DreadEvent& e : dread->Events)
            for (const AudioClipPtr& v : e.variants)
                if (v == c) return true;
        return false;
    }
    // The pointer leads into dread->Events and serves as a map key below, so that vector must not
    // change while a test holds it.
    const DreadEvent* EventOf(const AudioClipPtr& c) const {
        for (const DreadEvent& e : dread->Events)
            for (const AudioClipPtr& v : e.variants)
                if (v == c) return &e;
        return nullptr;
    }

    // Must stay declared before the reference below it: members are initialised in declaration
    // order, and the reference dereferences this pointer.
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
        // Samples are interleaved, left at even and right at odd indexes, hence the step of two.
        for (size_t i = 0; i + 1 < s.size(); i += 2) {
            lr += double(s[i]) * s[i + 1];
            ll += double(s[i]) * s[i];
            rr += double(s[i + 1]) * s[i + 1];
        }
        // Normalised correlation: 1 for two equal channels whatever their loudness, near 0 for
        // unrelated ones.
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
    // One unit inside the limit. The step before, at 30, has to lie outside it, so a
    // HearingDistance of 30 or more would break this test.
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
    // The distance is worked out anew in this frame; with the one watcher inactive, a huge number
    // stands for "nobody near".
    At(30.0f);
    EXPECT_GT(dread->nearestWatcher(), 1e8f) << "a hidden watcher is not counted";
}

TEST_F(DreadTest, TheLoopsHoldNothingThatStandsOut) {
    // What stands out of a loop (a door, a drip, a swell) is heard coming
    // round with it; those are events. The pump station's beat is a
    // machine's, steady by nature, so it is left out here.
    for (AudioClipPtr clip : {LevelAmbienceClip("Holding wing"), LevelAmbienceClip("Ward"),
                              DreadScoreClip()}) {
        const auto& s = clip->samples();
        // The window counts samples, not frames: at 44100 Hz, 4410 frames times two channels make
        // 8820.
        const size_t win = static_cast<size_t>(clip->frequency()) / 10 * 2;  // 100 ms, both sides
        double all = 0.0, loudest = 0.0, run = 0.0;
        for (size_t i = 0; i < s.size(); ++i) {
            const double v = double(s[i]) * s[i];
            all += v;
            run += v;
            // A sliding sum: the new square is added above and the one that left the window is
            // taken off here, so the loop stays linear. The peak is read only once the window is
            // full.
            if (i >= win) run -= double(s[i - win]) * s[i - win];
            if (i + 1 >= win) loudest = std::max(loudest, run / double(win));
        }
        // Power ratio in decibels, so the 4 dB limit lets the loudest window hold about 2.5 times
        // the mean power.
        const double over = 10.0 * std::log10(loudest / (all / double(s.size())));
        EXPECT_LT(over, 4.0) << clip->name() << ": its loudest 100 ms stand out of the loop";
    }
}

TEST_F(DreadTest, EventsComeAtTheirOwnRandomTimesAndNeverTheSameWayTwice) {
    // Ten minutes of a ward, with a watcher far off that draws numbers of
    // its own (as monsters do) every frame.
    for (int i = 0; i < 6000; ++i) {
        engine.random().value();
        engine.Step(0.1f);
    }
    const std::vector<AudioVoice> plays = EventPlays();
    ASSERT_GT(plays.size(), 100u);
    EXPECT_EQ(static_cast<int>(plays.size()), dread->eventsPlayed());
    std::map<const DreadEvent*, std::vector<double>> times;
    std::set<std::tuple<const AudioClip*, float, float>> seen;
    int left = 0, right = 0;
    for (const AudioVoice& v : plays) {
        const DreadEvent* e = EventOf(v.clip);
        times[e].push_back(v.startTime);
        // insert() reports false for a triple already present, so an exact repeat of clip, volume
        // and pitch fails here.
        EXPECT_TRUE(seen.insert({v.clip.get(), v.volume, v.pitch}).second)
            << v.clip->name() << " came twice at one level and pitch";
        EXPECT_NEAR(v.pitch, 1.0f, e->pitchSpread + 1e-6f);
        EXPECT_LE(v.volume, e->volume + 1e-6f);
        // The spread only lowers the volume: with volume 0.8 and spread 0.25, plays must lie
        // between 0.6 and 0.8.
        EXPECT_GE(v.volume, e->volume * (1.0f - e->volumeSpread) - 1e-6f);
        if (!e->around) {
            EXPECT_FALSE(v.positional()) << v.clip->name() << " belongs to the score: straight";
            continue;
        }
        ASSERT_TRUE(v.positional()) << v.clip->name();
        // Around the ear (at the origin), as loud as it was asked to be.
        const Vector3 flat(v.position.x, 0.0f, v.position.z);
        EXPECT_NEAR(flat.magnitude(), dread->EventDistance, 0.01f) << v.clip->name();
        // A rolloff of 1 means that distance takes nothing away, so the volume checked above is
        // what reaches the ear.
        EXPECT_FLOAT_EQ(AudioSystem::Rolloff(v.position.magnitude(), v.minDistance, v.maxDistance), 1.0f);
        (v.position.x < 0 ? left : right)++;
    }
    EXPECT_GT(left, 20);
    EXPECT_GT(right, 20);
    ASSERT_EQ(times.size(), dread->Events.size()) << "every kind of event came";
    for (const auto& [e, t] : times) {
        SCOPED_TRACE(e->name);
        ASSERT_GE(t.size(), 5u);
        double shortest = 1e9, longest = 0.0;
        for (size_t i = 1; i < t.size(); ++i) {
            shortest = std::min(shortest, t[i] - t[i - 1]);
            longest = std::max(longest, t[i] - t[i - 1]);
        }
        // Time moves in 0.1 s steps, so a gap may miss its bounds by one step; 0.11 allows that
        // and a little rounding.
        EXPECT_GE(shortest, e->minGap - 0.11);
        EXPECT_LE(longest, e->maxGap + 0.11);
        // The gaps must cover over 30 percent of the allowed range: with gaps of 10 to 30 s,
        // longest and shortest must differ by more than 6 s.
        EXPECT_GT(longest - shortest, 0.3 * (e->maxGap - e->minGap)) << "no beat to them";
    }
    // More than one variant of each kind was heard.
    std::map<const DreadEvent*, std::set<const AudioClip*>> variants;
    for (const AudioVoice& v : plays) variants[EventOf(v.clip)].insert(v.clip.get());
    for (const auto& [e, v] : variants) EXPECT_GT(v.size(), 1u) << e->name;
}

TEST(DreadEventsTest, ALevelSoundsTheSameInTwoRunsOfOneSeedWhateverElseDrawsNumbers) {
    // Plays 120 s in a fresh engine and returns start times with clip names. Seed and events are
    // set before the first step, and names are copied out because the engine dies with the call.
    auto schedule = [](uint64_t seed, int drawsPerFrame) {
        auto own = MakeTestEngine("dread");
        Engine& engine = *own;
        engine.CreateGameObject("Ear")->AddComponent<AudioListener>();
        auto* dread = engine.CreateGameObject("Dread")->AddComponent<DreadScr>();
        dread->Events = LevelSoundEvents("Pump station");
        dread->Seed = seed;
        std::vector<std::pair<double, std::string>> out;
        for (int i = 0; i < 1200; ++i) {
            for (int k = 0; k < drawsPerFrame; ++k) engine.random().value();
            engine.Step(0.1f);
        }
        for (const AudioVoice& v : Audio(engine).recorder().plays())
            if (v.clip) out.emplace_back(v.startTime, v.clip->name());
        return out;
    };
    const auto a = schedule(7, 0);
    EXPECT_GT(a.size(), 10u);
    // Three draws a frame take 3600 numbers from the engine's shared generator; the schedule must
    // still match exactly, so events need a generator of their own, fed by Seed.
    EXPECT_EQ(a, schedule(7, 3)) << "a watcher drawing numbers changed the bed";
    EXPECT_NE(a, schedule(8, 0));
}

}  // namespace karvoth::testing
