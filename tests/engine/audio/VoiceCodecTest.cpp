// Speech through the Opus coder: the level survives coding, a lost frame is
// concealed or rebuilt from the next packet, and what is not a 20 ms mono
// packet is refused without touching the decoder's output.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/audio/VoiceCodec.h"

namespace karvoth::testing {
namespace {

constexpr int kFrame = VoiceEncoder::kFrameSamples;

std::vector<int16_t> Tone(int frames, double hz, double amplitude) {
    std::vector<int16_t> out(size_t(frames) * kFrame);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = int16_t(std::lround(amplitude * 32767 * std::sin(2 * 3.14159265358979 * hz * i / 48000.0)));
    return out;
}

double Rms(std::span<const int16_t> x) {
    double s = 0;
    for (int16_t v : x) s += double(v) * v;
    return std::sqrt(s / double(x.size()));
}

struct Coded {
    std::vector<std::vector<uint8_t>> packets;
};

Coded Encode(VoiceEncoder& enc, const std::vector<int16_t>& pcm) {
    Coded c;
    for (size_t at = 0; at + kFrame <= pcm.size(); at += kFrame) {
        uint8_t buf[VoiceEncoder::kMaxPacket];
        const int n = enc.Encode({pcm.data() + at, size_t(kFrame)}, buf);
        EXPECT_GT(n, 0);
        c.packets.emplace_back(buf, buf + n);
    }
    return c;
}

TEST(VoiceCodec, SpeechKeepsItsLevelAtAbout24Kbits) {
    auto enc = VoiceEncoder::Create(VoiceEncoder::kDefaultBitrate, nullptr);
    auto dec = VoiceDecoder::Create(nullptr);
    ASSERT_TRUE(enc && dec);
    const auto pcm = Tone(50, 440.0, 0.3);
    const Coded c = Encode(*enc, pcm);
    size_t bytes = 0;
    std::vector<int16_t> out(kFrame);
    double inSum = 0, outSum = 0;
    for (size_t f = 0; f < c.packets.size(); ++f) {
        bytes += c.packets[f].size();
        ASSERT_TRUE(dec->Decode(c.packets[f], out));
        if (f < 5) continue;  // the coder's start-up
        inSum += Rms({pcm.data() + f * kFrame, size_t(kFrame)});
        outSum += Rms(out);
    }
    EXPECT_NEAR(20 * std::log10(outSum / inSum), 0.0, 1.5);
    const double kbits = bytes * 8.0 / 1000.0;  // 50 frames = one second
    EXPECT_GT(kbits, 12.0);
    EXPECT_LT(kbits, 36.0);
}

TEST(VoiceCodec, ALostFrameIsConcealedNotSilent) {
    auto enc = VoiceEncoder::Create(VoiceEncoder::kDefaultBitrate, nullptr);
    auto dec = VoiceDecoder::Create(nullptr);
    ASSERT_TRUE(enc && dec);
    const Coded c = Encode(*enc, Tone(20, 300.0, 0.3));
    std::vector<int16_t> out(kFrame);
    for (int f = 0; f < 10; ++f) ASSERT_TRUE(dec->Decode(c.packets[size_t(f)], out));
    const double before = Rms(out);
    dec->Conceal({}, out);  // frame 10 lost, nothing after it yet
    EXPECT_GT(Rms(out), before * 0.3) << "concealment carries the sound on";
    dec->Conceal(c.packets[12], out);  // frame 11 lost, rebuilt from 12's redundancy
    EXPECT_GT(Rms(out), before * 0.3);
}

TEST(VoiceCodec, WhatIsNotOne20msMonoPacketIsRefused) {
    auto enc = VoiceEncoder::Create(VoiceEncoder::kDefaultBitrate, nullptr);
    auto dec = VoiceDecoder::Create(nullptr);
    ASSERT_TRUE(enc && dec);
    const Coded good = Encode(*enc, Tone(2, 300.0, 0.3));
    std::vector<uint8_t> stereo = good.packets[0];
    stereo[0] |= 0x04;  // the TOC's stereo bit
    std::vector<uint8_t> tenMs = good.packets[0];
    tenMs[0] = uint8_t((tenMs[0] & ~0xF8) | (14 << 3));  // config 14: hybrid, 10 ms
    const std::vector<std::vector<uint8_t>> bad = {
        {},                                 // empty
        std::vector<uint8_t>(401, 0x78),    // longer than any packet we send
        stereo, tenMs,
        {0xFF, 0xFF, 0xFF},                 // code 3 with a frame count of 63
    };
    std::vector<int16_t> out(kFrame, 1234);
    for (const auto& p : bad) {
        EXPECT_FALSE(dec->Decode(p, out)) << "packet of " << p.size() << " bytes";
        EXPECT_EQ(Rms(out), 0.0) << "a refused packet leaves silence";
    }
    std::vector<int16_t> shortOut(100);
    EXPECT_FALSE(dec->Decode(good.packets[1], shortOut)) << "an output that is not 20 ms";
    std::vector<uint8_t> room(400);
    EXPECT_EQ(enc->Encode(std::vector<int16_t>(100), room), 0) << "input that is not 20 ms";
}

}  // namespace
}  // namespace karvoth::testing
