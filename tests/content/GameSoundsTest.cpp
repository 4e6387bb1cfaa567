// The synthesised sound table: every clip is real (audible, unclipped,
// of a length that fits its use), the same on every run, and the families
// sound like what they stand for.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "content/GameContent.h"
#include "core/SoundTable.h"

namespace karvoth::testing {
namespace {

struct Stats {
    float seconds = 0, peak = 0, rms = 0;
    int clipped = 0;
    float lowShare = 0;      // share of the energy below ~250 Hz
    float onsetShare = 0;    // share of the energy in the first 60 ms
};

Stats Measure(const AudioClip& c) {
    Stats s;
    s.seconds = c.length();
    double sum = 0, low = 0, onset = 0;
    float lp = 0.0f;
    const float a = 1.0f - std::exp(-2.0f * 3.14159f * 250.0f / static_cast<float>(c.frequency()));
    const size_t onsetEnd = static_cast<size_t>(0.06 * c.frequency());
    for (size_t i = 0; i < c.samples().size(); ++i) {
        const float v = static_cast<float>(c.samples()[i]) / 32767.0f;
        s.peak = std::max(s.peak, std::fabs(v));
        s.clipped += std::abs(c.samples()[i]) >= 32767;
        sum += double(v) * v;
        lp += a * (v - lp);
        low += double(lp) * lp;
        if (i < onsetEnd) onset += double(v) * v;
    }
    const double n = std::max<double>(1.0, double(c.samples().size()));
    s.rms = static_cast<float>(std::sqrt(sum / n));
    s.lowShare = sum > 0 ? static_cast<float>(low / sum) : 0.0f;
    s.onsetShare = sum > 0 ? static_cast<float>(onset / sum) : 0.0f;
    return s;
}

bool IsMusic(int i) {
    return i == Snd::LevelMusic || i == Snd::MenuMusic;
}

TEST(GameSounds, EveryEntryIsAnAudibleUnclippedClipOfItsUse) {
    for (int i = 0; i < Snd::Count; ++i) {
        AudioClipPtr clip = MakeGameSound(i);
        ASSERT_TRUE(clip) << i;
        EXPECT_EQ(clip->name(), SoundName(i));
        EXPECT_EQ(clip->channels(), 1) << "3D playback needs mono: " << i;
        const Stats s = Measure(*clip);
        EXPECT_GT(s.rms, 0.02f) << clip->name() << " is (nearly) silent";
        EXPECT_GT(s.peak, 0.4f) << clip->name();
        EXPECT_LT(s.clipped, 8) << clip->name() << " clips";
        if (IsMusic(i)) {
            EXPECT_GE(s.seconds, 8.0f) << clip->name() << " loops too often to be a drone";
        } else {
            EXPECT_GT(s.seconds, 0.05f) << clip->name();
            EXPECT_LT(s.seconds, 5.0f) << clip->name();
        }
    }
    EXPECT_FALSE(MakeGameSound(-1));
    EXPECT_FALSE(MakeGameSound(Snd::Count));
}

TEST(GameSounds, ClipsAreTheSameEveryRunAndNoTwoAreAlike) {
    std::set<std::vector<int16_t>> seen;
    for (int i = 0; i < Snd::Count; ++i) {
        AudioClipPtr a = MakeGameSound(i), b = MakeGameSound(i);
        EXPECT_EQ(a->samples(), b->samples()) << a->name() << " differs between runs";
        EXPECT_TRUE(seen.insert(a->samples()).second) << a->name() << " repeats another clip";
    }
    for (int i = 0; i < 3; ++i) {
        AudioClipPtr a = MakeScreamSound(i), b = MakeScreamSound(i);
        EXPECT_EQ(a->samples(), b->samples());
        EXPECT_TRUE(seen.insert(a->samples()).second) << a->name();
        EXPECT_GT(Measure(*a).rms, 0.05f) << a->name();
    }
}

TEST(GameSounds, DronesLoopWithoutAClick) {
    for (int i : {Snd::LevelMusic, Snd::MenuMusic}) {
        AudioClipPtr c = MakeGameSound(i);
        const auto& p = c->samples();
        // The jump from the last sample back to the first is no bigger than
        // the clip's ordinary step from one sample to the next.
        int maxStep = 0;
        for (size_t k = 1; k < p.size(); ++k) maxStep = std::max(maxStep, std::abs(p[k] - p[k - 1]));
        EXPECT_LE(std::abs(p.front() - p.back()), maxStep) << c->name();
    }
}

TEST(GameSounds, FamiliesSoundLikeWhatTheyStandFor) {
    // A hero's step on tiles is short and bright; a monster's is heavy.
    for (int i = Snd::FootstepFirst; i <= Snd::FootstepLast; ++i) {
        const Stats s = Measure(*MakeGameSound(i));
        EXPECT_LT(s.seconds, 0.7f) << i;
        EXPECT_GT(s.onsetShare, 0.5f) << "a step starts with its hit: " << i;
        EXPECT_LT(s.lowShare, 0.5f) << i;
    }
    for (int i = Snd::MonsterStepFirst; i <= Snd::MonsterStepLast; ++i)
        EXPECT_GT(Measure(*MakeGameSound(i)).lowShare, 0.5f) << i;
    // Clicks are clicks; the drones live in the low end.
    for (int i : {Snd::FlashlightOn, Snd::FlashlightOff})
        EXPECT_LT(Measure(*MakeGameSound(i)).seconds, 0.3f) << i;
    for (int i : {Snd::LevelMusic, Snd::MenuMusic})
        EXPECT_GT(Measure(*MakeGameSound(i)).lowShare, 0.5f) << i;
    // The scares are loud.
    for (int i : {Snd::MonsterScream, Snd::MonsterAlarm, Snd::FakeLampBurst})
        EXPECT_GT(Measure(*MakeGameSound(i)).peak, 0.9f) << i;
}

}  // namespace
}  // namespace karvoth::testing
