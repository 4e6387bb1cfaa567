#include <gtest/gtest.h>

#include "core/PositionKey.h"

namespace karvoth::testing {
namespace {

struct KeyCase {
    Vector3 pos;
    int32_t xx, yy, zz;
    int64_t key;
};

class PositionKeyCases : public ::testing::TestWithParam<KeyCase> {};

TEST_P(PositionKeyCases, TenthsAndWrappedKey) {
    const KeyCase& c = GetParam();
    PositionKey k = ComputePositionKey(c.pos);
    EXPECT_EQ(k.XX, c.xx);
    EXPECT_EQ(k.YY, c.yy);
    EXPECT_EQ(k.ZZ, c.zz);
    EXPECT_EQ(k.Key, c.key);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, PositionKeyCases,
    ::testing::Values(KeyCase{{2.5f, 1.0f, 0.75f}, 25, 10, 8, 800100025},
                      // -31 * 1e8 wraps around in 32 bits.
                      KeyCase{{1.25f, 0.5f, -3.125f}, 12, 5, -31, 1195017308},
                      KeyCase{{0.0f, 0.0f, 0.0f}, 0, 0, 0, 0},
                      // z of 2.15 is the first to overflow: 22 * 1e8 = 2.2e9 > INT32_MAX.
                      KeyCase{{0.0f, 0.0f, 2.15f}, 0, 0, 22, static_cast<int32_t>(2200000000u)},
                      KeyCase{{-1.0f, -2.0f, 0.0f}, -10, -20, 0, -200010}));

TEST(PositionKey, RoundsHalfToEvenOnTheDoubleValue) {
    struct {
        float v;
        int32_t tenths;
    } cases[] = {
        {0.25f, 2},                // exactly 2.5: to even
        {0.35f, 3},                // 0.35f is slightly below 0.35
        {0.75f, 8},                // 7.5: to even
        {1.25f, 12},               // 12.5: to even
        {-0.25f, -2},              // -2.5: to even
        {-0.75f, -8}, {0.15f, 2},  // 0.15f is slightly above 0.15
        {0.04f, 0},   {123.46f, 1235},
    };
    for (const auto& c : cases) EXPECT_EQ(RoundTenths(c.v), c.tenths) << c.v;
}

struct SortCase {
    std::vector<int64_t> keys;  // by search index
    std::vector<int32_t> order;
};

TEST(ExchangeSort, LeavesExactlyTheOrderOfTheExchangeProcedure) {
    const SortCase cases[] = {
        {{}, {}},
        {{7}, {0}},
        {{1, 5, 5}, {0, 1, 2}},  // equal keys already in place keep search order
        {{5, 5, 1}, {2, 1, 0}},  // the first pass moves the first 5 behind the second
        {{50, 10, 70, 10, -5}, {4, 3, 1, 0, 2}},
        {{3, 2, 1}, {2, 1, 0}},
    };
    for (const auto& c : cases) {
        std::vector<int32_t> idx(c.keys.size());
        for (size_t i = 0; i < idx.size(); ++i) idx[i] = static_cast<int32_t>(i);
        int32_t var = 0;
        ExchangeSortByKey(idx, c.keys, var);
        EXPECT_EQ(idx, c.order);
        for (size_t i = 1; i < idx.size(); ++i)
            EXPECT_LE(c.keys[size_t(idx[i - 1])], c.keys[size_t(idx[i])]);
    }
}

}  // namespace
}  // namespace karvoth::testing
