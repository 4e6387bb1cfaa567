/*
 * Checks the pair of functions that put a message into a single self-contained frame and take it
 * out again. Framing prepends a four-byte big-endian length; unframing accepts a unit only if that
 * length is within the limit and matches the bytes that follow exactly. A refusal shows as an
 * empty result plus a reason text.
 */
#include "engine/net/WholeFrame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace karvoth::testing {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(WholeFrameTest, FrameIsTheStreamLayout) {
    EXPECT_EQ(FrameWhole(Bytes{0xAB}), (Bytes{0, 0, 0, 1, 0xAB}));
    // 300 is 1 * 256 + 44, so the length needs two bytes and shows their order.
    const Bytes big(300, 7);
    const Bytes framed = FrameWhole(big);
    ASSERT_EQ(framed.size(), 304u);
    EXPECT_EQ(Bytes(framed.begin(), framed.begin() + 4), (Bytes{0, 0, 1, 44}));
}

TEST(WholeFrameTest, UnframeGivesBackTheMessage) {
    const Bytes message = {1, 2, 3, 4, 5};
    const Bytes framed = FrameWhole(message);
    std::string why;
    const auto got = UnframeWhole(framed, 20000, &why);
    EXPECT_EQ(Bytes(got.begin(), got.end()), message);
    EXPECT_TRUE(why.empty());
    // The largest allowed message passes; the limit is inclusive.
    const Bytes limit(20, 9);
    EXPECT_EQ(UnframeWhole(FrameWhole(limit), 20, &why).size(), 20u);
}

struct BadUnit {
    const char* name;
    Bytes unit;
    int max;
    const char* why;
};

// An empty result can stand for refusal because a frame of length 0 is itself refused, so no
// accepted message is ever empty.
class WholeFrameRefusal : public ::testing::TestWithParam<BadUnit> {};

TEST_P(WholeFrameRefusal, RefusesWhatIsNotExactlyOneFrame) {
    const BadUnit& c = GetParam();
    std::string why;
    // The reason is matched as a substring, so a case may give just the telling part of the text.
    EXPECT_TRUE(UnframeWhole(c.unit, c.max, &why).empty());
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WholeFrameRefusal,
    ::testing::Values(BadUnit{"Empty", {}, 100, "short frame of 0 bytes"},
                      BadUnit{"HeadOnly", {0, 0, 0}, 100, "short frame of 3 bytes"},
                      BadUnit{"ZeroLength", {0, 0, 0, 0}, 100, "bad frame length 0"},
                      BadUnit{"OverLimit", {0, 0, 0, 3, 1, 2, 3}, 2, "bad frame length 3"},
                      BadUnit{"HugeLength", {0xFF, 0xFF, 0xFF, 0xFF, 1}, 100, "bad frame length"},
                      BadUnit{"Truncated", {0, 0, 0, 4, 1, 2}, 100, "but 2 bytes follow"},
                      // Two frames in one message: the second is not lost
                      // silently, the unit is refused.
                      BadUnit{"TwoFrames", {0, 0, 0, 1, 9, 0, 0, 0, 1, 8}, 100,
                              "frame length 1 but 6 bytes follow"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace karvoth::testing
