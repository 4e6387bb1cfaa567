// A connection's send queue: bytes out in order through growth and
// compaction, and what it holds is its buffer, given back when it drains.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "relay/SendQueue.h"

namespace karvoth::testing {
namespace {
using relay::SendQueue;

std::vector<std::uint8_t> Pattern(std::size_t n, std::uint8_t start) {
    std::vector<std::uint8_t> v(n);
    std::iota(v.begin(), v.end(), start);
    return v;
}

TEST(SendQueue, BytesLeaveInOrderThroughGrowthAndCompaction) {
    SendQueue q;
    std::vector<std::uint8_t> expect;
    std::vector<std::uint8_t> got;
    // Small appends, a jump past the mapping size, partial sends in between.
    const std::size_t sizes[] = {10, 300, 5000, 70000, 1, 200000, 64 * 1024, 3};
    std::uint8_t next = 0;
    for (std::size_t n : sizes) {
        const auto bytes = Pattern(n, next);
        next = static_cast<std::uint8_t>(next + n);
        q.Append(bytes);
        expect.insert(expect.end(), bytes.begin(), bytes.end());
        const std::size_t take = q.pending() / 3 * 2;
        got.insert(got.end(), q.data(), q.data() + take);
        q.Consume(take);
        EXPECT_GE(q.held(), q.pending());
    }
    got.insert(got.end(), q.data(), q.data() + q.pending());
    EXPECT_EQ(got, expect);
}

TEST(SendQueue, HoldsItsBufferWhileAnythingWaitsAndGivesBigOnesBack) {
    struct Case {
        const char* what;
        std::size_t bytes;
        bool keptAfterDrain;
    };
    const Case cases[] = {
        {"a few messages", 2000, true},
        {"a burst just below a mapping", SendQueue::kMapAbove - 1, true},
        {"a burst of a mapping's size", SendQueue::kMapAbove, false},
        {"a non-reader's megabyte", 1 << 20, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        SendQueue q;
        q.Append(Pattern(k.bytes, 0));
        EXPECT_EQ(q.held(), q.capacity());
        EXPECT_GE(q.held(), k.bytes);
        // Big queues grow by a quarter, not double: little beyond what they carry.
        if (k.bytes > SendQueue::kMapAbove) {
            EXPECT_LE(q.held(), k.bytes + k.bytes / 4 + 4096);
        }
        q.Consume(k.bytes);
        q.Drained();
        EXPECT_EQ(q.held(), 0u) << "an empty queue holds nothing for the budget";
        EXPECT_EQ(q.capacity() > 0, k.keptAfterDrain);
        q.Clear();
        EXPECT_EQ(q.capacity(), 0u);
    }
}

TEST(SendQueue, AMostlySentBigQueueShrinksWhenItIsNextWritten) {
    SendQueue q;
    q.Append(Pattern(1 << 20, 0));
    const std::size_t big = q.held();
    q.Consume((1 << 20) - 1000);
    q.Append(Pattern(10, 0));
    EXPECT_LT(q.held(), big / 4);
    EXPECT_EQ(q.pending(), 1010u);
}

}  // namespace
}  // namespace karvoth::testing
