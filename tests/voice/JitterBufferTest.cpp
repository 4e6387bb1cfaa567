// The jitter buffer: what comes out, step by step, for frames that arrive
// in order, out of order, twice, late, with gaps, across the wrap of the
// sequence numbers, or far ahead.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "voice/JitterBuffer.h"

namespace karvoth::testing {
namespace {

using Kind = JitterBuffer::Kind;

// One step of a script: frames that arrive (before the pop), then what the
// pop gives: 'F' + sequence, 'L' lost (with "+n" when the next one rides
// along for concealment), 'I' idle.
struct Step {
    std::vector<int32_t> arrive;
    std::string expect;
};

std::string Describe(const JitterBuffer::Out& o) {
    switch (o.kind) {
        case Kind::Frame: return "F" + std::to_string(o.sequence);
        case Kind::Lost: return o.packet.empty() ? "L" : "L+" + std::to_string(o.packet[0]);
        case Kind::Idle: return "I";
    }
    return "?";
}

struct Script {
    const char* what;
    std::vector<Step> steps;
    int32_t lastOfSpurt = -1000;  // this sequence carries the end flag
};

TEST(JitterBuffer, PlaysFramesEvenlyAndInOrder) {
    const Script scripts[] = {
        {"starts once three frames wait, then one per step",
         {{{1}, "I"}, {{2}, "I"}, {{3}, "F1"}, {{4}, "F2"}, {{}, "F3"}, {{}, "F4"}}},
        {"reordered frames come out in order",
         {{{1, 3, 2}, "F1"}, {{5, 4}, "F2"}, {{}, "F3"}, {{}, "F4"}, {{}, "F5"}}},
        {"a repeated frame plays once", {{{1, 2, 3, 2}, "F1"}, {{}, "F2"}, {{}, "F3"}, {{}, "L"}}},
        {"a frame later than its turn is dropped",
         {{{1, 2, 3}, "F1"}, {{}, "F2"}, {{}, "F3"}, {{2}, "L"}, {{4}, "F4"}}},
        {"a gap is concealed with the frame after it",
         {{{1, 2, 4}, "F1"}, {{5}, "F2"}, {{}, "L+4"}, {{}, "F4"}, {{}, "F5"}}},
        {"nothing there: playout waits for the missing frame",
         {{{1, 2, 3}, "F1"}, {{}, "F2"}, {{}, "F3"}, {{}, "L"}, {{4}, "F4"}}},
        {"a spurt whose end went missing stops after five empty steps",
         {{{1, 2, 3}, "F1"}, {{}, "F2"}, {{}, "F3"}, {{}, "L"}, {{}, "L"}, {{}, "L"}, {{}, "L"},
          {{}, "L"}, {{}, "I"}, {{}, "I"}}},
        {"a short spurt with its end plays without waiting for three",
         {{{7}, "F7"}, {{}, "I"}}, 7},
        {"numbering wraps past the largest int",
         {{{2147483646, 2147483647, -2147483648}, "F2147483646"}, {{}, "F2147483647"},
          {{-2147483647}, "F-2147483648"}, {{}, "F-2147483647"}}},
        {"a jump far ahead restarts the buffer from it",
         {{{1, 2, 3}, "F1"}, {{1000, 1001}, "I"}, {{1002}, "F1000"}, {{}, "F1001"}}},
    };
    for (const Script& sc : scripts) {
        JitterBuffer jb;
        std::string got, want;
        for (const Step& st : sc.steps) {
            for (int32_t seq : st.arrive)
                jb.Insert(seq, {static_cast<uint8_t>(seq)}, seq == sc.lastOfSpurt);
            got += Describe(jb.Pop()) + " ";
            want += st.expect + " ";
        }
        EXPECT_EQ(got, want) << sc.what;
    }
}

TEST(JitterBuffer, TooMuchDelaySkipsTheOldestAndCountsIt) {
    JitterBuffer jb;
    for (int32_t s = 1; s <= 12; ++s) jb.Insert(s, {1}, false);
    const JitterBuffer::Out first = jb.Pop();
    EXPECT_EQ(first.kind, Kind::Frame);
    EXPECT_EQ(first.sequence, 10) << "twelve waiting: back down to the newest three";
    EXPECT_EQ(jb.stats().skipped, 9u);
    EXPECT_EQ(jb.depth(), 2u);
}

TEST(JitterBuffer, HoldsAtMostItsCapacity) {
    JitterBuffer jb(JitterBuffer::Options{.startFrames = 3, .maxDepth = 8, .capacity = 10});
    for (int32_t s = 0; s < 40; ++s) jb.Insert(s, {1}, false);  // nobody plays them out
    EXPECT_EQ(jb.depth(), 10u) << "the newest ten";
    EXPECT_EQ(jb.Pop().sequence, 37) << "and playout starts three from the newest";
}

}  // namespace
}  // namespace karvoth::testing
