// The level's mix as the sound model hands it to the device: a walking
// hero's own steps, played quietly at the feet, must stand clear of the
// background drone, which stays a bed under them.
#include <algorithm>
#include <cmath>

#include "support/HeroFixture.h"

using namespace karvoth;
using namespace karvoth::testing;

namespace {

// A clip's samples above about 1 kHz (two one-pole high-passes), where a
// step's click lives and the drone has little.
std::vector<float> Bright(const AudioClip& clip) {
    const auto& s = clip.samples();
    std::vector<float> x(s.size());
    for (size_t i = 0; i < s.size(); ++i) x[i] = s[i] / 32768.0f;
    const float k = std::exp(-2.0f * 3.14159265f * 1000.0f / static_cast<float>(clip.frequency()));
    for (int pass = 0; pass < 2; ++pass) {
        float px = 0, py = 0;
        for (float& v : x) {
            py = k * (py + v - px);
            px = v;
            v = py;
        }
    }
    return x;
}

// Loudest 20 ms (RMS) and whole-clip RMS of the bright part, in dB.
struct Level {
    float loudest20ms, rms;
};
Level Measure(const AudioClip& clip) {
    const std::vector<float> x = Bright(clip);
    const size_t win = static_cast<size_t>(clip.frequency() / 50);
    double total = 0, best = 0, run = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        total += double(x[i]) * x[i];
        run += double(x[i]) * x[i];
        if (i >= win) run -= double(x[i - win]) * x[i - win];
        best = std::max(best, run);
    }
    auto db = [](double ms) { return static_cast<float>(10.0 * std::log10(std::max(ms, 1e-20))); };
    return {db(best / double(win)), db(total / double(std::max<size_t>(x.size(), 1)))};
}

float Db(float gain) { return 20.0f * std::log10(std::max(gain, 1e-10f)); }

TEST(HeroSoundMix, AWalkingHerosOwnStepsStandClearOfTheLevelDrone) {
    HeroWorld w(kCorridor);
    w.Hold(Key::W, 1.5f);
    // The drone as it sounds now; each step as it sounded when it started.
    const AudioVoice* drone = nullptr;
    for (const AudioVoice& v : Audio(w.engine()).voices())
        if (v.clip && v.clip->name() == "LevelMusic") drone = &v;
    std::vector<AudioVoice> steps;
    for (const AudioVoice& v : w.heard().plays())
        if (v.clip && v.clip->name().rfind("Footstep", 0) == 0) steps.push_back(v);
    ASSERT_NE(drone, nullptr) << "the level's background track plays";
    ASSERT_GE(steps.size(), 3u) << "a walk is heard";
    const float bed = Measure(*drone->clip).rms + Db(drone->gain);
    EXPECT_GT(drone->gain, 0.0f);
    for (const AudioVoice& s : steps) {
        ASSERT_TRUE(s.positional()) << "a step sounds at the feet";
        const float step = Measure(*s.clip).loudest20ms + Db(s.gain);
        EXPECT_GT(step, bed + 20.0f)
            << s.clip->name() << " at gain " << s.gain << ": " << step << " dB against the drone's "
            << bed << " dB";
    }
}

}  // namespace
