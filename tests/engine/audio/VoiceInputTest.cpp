// What feeds the voice chat: WAV files read (or refused with a reason),
// a file played as a microphone in game time, and the stream a live voice
// plays from.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/audio/AudioStream.h"
#include "engine/audio/WavFile.h"
#include "engine/audio/WavFileMicrophone.h"

namespace karvoth::testing {
namespace {

// A WAV file's bytes with the given format fields and `frames` of samples.
std::vector<uint8_t> Wav(int format, int channels, int rate, int bits, std::vector<int16_t> samples,
                         bool cutShort = false) {
    std::vector<uint8_t> b;
    // Writes the low n bytes of v, lowest first, as RIFF numbers are stored.
    auto put = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b.push_back(uint8_t(v >> (8 * i)));
    };
    auto tag = [&](const char* t) { b.insert(b.end(), t, t + 4); };
    // Two bytes per sample whatever `bits` says, so the 8-bit and float cases differ only in their
    // header and must be refused from that.
    const uint32_t data = uint32_t(samples.size() * 2);
    tag("RIFF");
    put(36 + data, 4);
    tag("WAVE");
    tag("LIST");  // a chunk the reader must step over
    // The size leaves out the pad byte, so a reader has to move on by 4 to land on "fmt ".
    put(3, 4);
    put(0, 3);
    b.push_back(0);  // pad byte of the odd-sized chunk
    tag("fmt ");
    put(16, 4);
    put(uint32_t(format), 2);
    put(uint32_t(channels), 2);
    put(uint32_t(rate), 4);
    // Bytes per second, then bytes per frame: 88200 and 4 for 16-bit stereo at 22050 Hz.
    put(uint32_t(rate * channels * bits / 8), 4);
    put(uint32_t(channels * bits / 8), 2);
    put(uint32_t(bits), 2);
    tag("data");
    put(data, 4);
    for (int16_t s : samples) put(uint16_t(s), 2);
    // The header still promises the full size. Four samples are 8 bytes, and the 5 that are left
    // hold two whole samples and half of a third.
    if (cutShort) b.resize(b.size() - 3);
    return b;
}

TEST(WavFile, ReadsPcmAndRefusesTheRestWithAReason) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool ok;
        const char* reason;  // part of the error
        // Counts samples over all channels, so the stereo file with two frames still has 4.
        size_t samples;
    };
    const Case cases[] = {
        {"mono 48 kHz", Wav(1, 1, 48000, 16, {1, 2, 3, 4}), true, "", 4},
        {"stereo 22 kHz", Wav(1, 2, 22050, 16, {1, 2, 3, 4}), true, "", 4},
        {"a data chunk cut short keeps whole frames", Wav(1, 1, 48000, 16, {1, 2, 3, 4}, true),
         true, "", 2},
        {"not RIFF", {'J', 'U', 'N', 'K', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, false, "not a RIFF", 0},
        {"float samples", Wav(3, 1, 48000, 32, {1, 2}), false, "only 16-bit PCM", 0},
        {"8-bit samples", Wav(1, 1, 48000, 8, {1, 2}), false, "only 16-bit PCM", 0},
        {"six channels", Wav(1, 6, 48000, 16, {1, 2, 3, 4, 5, 6}), false, "6 channels", 0},
        {"a rate of 1 Hz", Wav(1, 1, 1, 16, {1}), false, "sample rate", 0},
        {"empty", {}, false, "not a RIFF", 0},
    };
    for (const Case& c : cases) {
        WavData w;
        std::string error;
        EXPECT_EQ(ParseWav(c.bytes, w, &error, "f.wav"), c.ok) << c.what << ": " << error;
        if (c.ok)
            EXPECT_EQ(w.samples.size(), c.samples) << c.what;
        else
            EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
    WavData w;
    std::string error;
    EXPECT_FALSE(ReadWavFile("/nonexistent/voice.wav", w, &error));
    EXPECT_NE(error.find("cannot open"), std::string::npos);
}

TEST(WavFile, ToMonoAveragesChannelsAndResamples) {
    WavData stereo{2, 24000, {100, 300, 100, 300, 100, 300}};
    const auto mono = ToMono(stereo, 48000);
    EXPECT_EQ(mono.size(), 5u);  // three frames at 24 kHz: five points at 48 kHz
    // Both channels are constant, so the averages and the points between them are all (100 + 300)
    // / 2.
    for (int16_t s : mono) EXPECT_EQ(s, 200);
}

TEST(WavFileMicrophone, GivesTheFileAsGameTimePassesThenSilence) {
    // 1000 samples at 48 kHz last just under 21 ms, so the file runs out during the second read
    // below.
    WavFileMicrophone mic("test", std::vector<int16_t>(1000, 7));
    // Larger than any read here, so the passed time sets the count and not the buffer.
    std::vector<int16_t> out(4000);
    EXPECT_EQ(mic.Read(out), 0u) << "closed";
    ASSERT_TRUE(mic.Open("", nullptr));
    EXPECT_EQ(mic.Read(out), 0u) << "no time has passed";
    mic.Advance(0.01);  // 480 samples
    EXPECT_EQ(mic.Read(out), 480u);
    EXPECT_EQ(out[479], 7);
    mic.Advance(0.02);
    // The first read took 480 of the 1000 samples, which leaves 520 at indexes 0 to 519. The count
    // still covers the whole 20 ms, with zeros after the file's end.
    ASSERT_EQ(mic.Read(out), 960u);
    EXPECT_EQ(out[519], 7) << "the file's last sample";
    EXPECT_EQ(out[520], 0) << "then silence, as a quiet room";
    mic.Open("", nullptr);
    mic.Advance(0.001);
    ASSERT_EQ(mic.Read(out), 48u);
    EXPECT_EQ(out[0], 7) << "opening again starts the file again";
}

TEST(AudioStream, PullsWhatIsThereThenSilenceAndStaysBounded) {
    // The last argument is the most samples the stream may hold.
    AudioStream st("v", 48000, 10);
    const int16_t a[] = {1, 2, 3, 4};
    st.Push(a);
    int16_t out[6];
    st.Pull(out);
    EXPECT_EQ(std::vector<int16_t>(out, out + 6), (std::vector<int16_t>{1, 2, 3, 4, 0, 0}));
    // Six were asked for and four were there, so two zeros were filled in and counted.
    EXPECT_EQ(st.starved(), 2u);
    const std::vector<int16_t> many(25, 9);
    // The stream was emptied above, so 10 of the 25 fit and 15 are dropped. The samples are all
    // equal, so this does not pin down which end is lost.
    st.Push(many);
    EXPECT_EQ(st.available(), 10u);
    EXPECT_EQ(st.dropped(), 15u);
}

}  // namespace
}  // namespace karvoth::testing
