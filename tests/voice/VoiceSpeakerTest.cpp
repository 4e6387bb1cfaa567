// One speaker's voice as a listener takes it in: a sender that floods is
// held to its rate, and frames that carry no valid packet are concealed,
// not played as noise.
#include <gtest/gtest.h>

#include "engine/audio/AudioSource.h"
#include "engine/audio/VoiceCodec.h"
#include "support/Engines.h"
#include "support/VoiceSignal.h"
#include "voice/VoiceLevel.h"
#include "voice/VoiceSpeaker.h"

namespace karvoth::testing {
namespace {

protocol::VoiceFrame Frame(int32_t seq, std::vector<uint8_t> packet = {0xF8, 0xFF, 0xFE}) {
    return {seq, 0, std::move(packet)};
}

TEST(VoiceSpeaker, AFloodIsHeldToTheSendersRate) {
    auto engine = MakeTestEngine();
    VoiceSpeaker sp(*engine, 7, nullptr);
    int taken = 0;
    for (int i = 0; i < 200; ++i) taken += sp.Receive(Frame(i), 10.0);  // all at one instant
    EXPECT_EQ(taken, int(VoiceSpeaker::kBurstFrames));
    EXPECT_EQ(sp.rateDropped(), 200u - uint64_t(VoiceSpeaker::kBurstFrames));
    // One second later a second's worth more is taken, not the backlog.
    taken = 0;
    for (int i = 200; i < 400; ++i) taken += sp.Receive(Frame(i), 11.0);
    EXPECT_EQ(taken, int(VoiceSpeaker::kBurstFrames));
    // A sender that keeps to 50 frames a second is never held back.
    VoiceSpeaker steady(*engine, 8, nullptr);
    for (int i = 0; i < 500; ++i) EXPECT_TRUE(steady.Receive(Frame(i), 20.0 + i * 0.02)) << i;
}

TEST(VoiceSpeaker, GarbagePacketsAreConcealedAndCounted) {
    auto engine = MakeTestEngine();
    VoiceSpeaker sp(*engine, 7, nullptr);
    VoiceSpeaker::Placement here;
    here.present = true;
    for (int i = 0; i < 30; ++i) {
        if (i < 10) sp.Receive(Frame(i, {0xFF, 0xFF, 0xFF, 0x01}), 1.0 + i * 0.02);
        sp.Step(0.02f, here);
    }
    EXPECT_EQ(sp.badPackets(), 10u);
    EXPECT_LT(sp.levelDb(), -60.0f) << "nothing decoded: silence, not noise";
}

TEST(VoiceSpeaker, AVoiceThroughAWallIsDullerUnlessItComesOverTheRadio) {
    auto engine = MakeTestEngine();
    VoiceSpeaker sp(*engine, 7, nullptr);
    ASSERT_TRUE(sp.source());
    struct {
        bool dead;
        float wallFactor, highs, expected;
    } cases[] = {{false, 1.0f, 1.0f, 1.0f}, {false, 1.0f / 7.0f, 0.25f, 0.25f}, {true, 1.0f / 7.0f, 0.25f, 1.0f}};
    for (const auto& c : cases) {
        VoiceSpeaker::Placement here;
        here.present = true;
        here.dead = c.dead;
        here.wallFactor = c.wallFactor;
        here.highs = c.highs;
        sp.Step(0.02f, here);
        EXPECT_FLOAT_EQ(sp.source()->highs, c.expected) << c.dead << " " << c.highs;
    }
}

TEST(VoiceLevel, TheNoiseCurveOfATalkingHero) {
    const struct {
        float dbfs, noise;
    } points[] = {{-120, 0}, {-50.5f, 0}, {-50, 1}, {-45, 2}, {-40, 3}, {-30, 5},
                  {-20, 7},  {-10, 9},     {0, 9}};
    for (auto p : points) EXPECT_FLOAT_EQ(VoiceLevel::Noise(p.dbfs), p.noise) << p.dbfs << " dBFS";
    EXPECT_FLOAT_EQ(VoiceLevel::Noise(std::nanf("")), 0.0f);
    const auto speech = SpeechLike(0.02, -20.0);
    EXPECT_NEAR(VoiceLevel::Dbfs(speech), -20.0, 1.5);
    EXPECT_EQ(VoiceLevel::Dbfs(std::vector<int16_t>(960, 0)), -120.0f);
}

}  // namespace
}  // namespace karvoth::testing
