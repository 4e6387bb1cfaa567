// The total queue budget counts the memory the send queues hold: a hundred
// clients that never read are held to it, and it all comes back once they
// are gone. (The relay's resident memory under them is measured by
// bench/relay/hoard, not here.)
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "net/wire/Frame.h"
#include "support/RelayFixture.h"

namespace karvoth::testing {
namespace {

using Clock = std::chrono::steady_clock;

struct Flood {
    const char* name;
    bool roomLists;  // ask for room lists; otherwise broadcast in rooms of four
};

class RelayMemory : public RelayFixture, public ::testing::WithParamInterface<Flood> {};

// One burst of requests, framed.
Bytes Burst(std::uint16_t tag, void (*fields)(Message&, std::uint16_t), std::uint16_t room,
            int count) {
    Message m(tag, 20000);
    if (fields) fields(m, room);
    m.IsEnded = true;
    m.EndWriting();
    const Bytes one = wire::EncodeFrame(m.Bytes);
    Bytes burst;
    for (int i = 0; i < count; ++i) burst.insert(burst.end(), one.begin(), one.end());
    return burst;
}

TEST_P(RelayMemory, AHundredNonReadersAreHeldToTheBudgetAndGiveItAllBack) {
    constexpr std::int64_t kBudget = 8 << 20;
    constexpr int kHoarders = 100;
    RelayConfig config;
    config.maxTotalQueueBytes = kBudget;
    config.maxSendQueueBytes = 64u << 20;  // the per-connection limit stays out of the way
    StartServer(config);

    const auto owners = LongNamedRooms(20);  // each list answer is about 4.5 KB
    auto p = Player();
    auto q = Player();
    p->Create("live");
    q->Join("live");

    std::vector<std::unique_ptr<TestClient>> hoarders;
    std::vector<Bytes> bursts;
    for (int i = 0; i < kHoarders; ++i) {
        hoarders.push_back(std::make_unique<TestClient>(server_->port(), 4096));
        ASSERT_EQ(hoarders.back()->Identify(), RelayTag::Accepted);
        if (GetParam().roomLists) {
            bursts.push_back(Burst(RelayTag::RoomList, nullptr, 0, 64));
            continue;
        }
        const std::string room = "h" + std::to_string(i / 4);
        const auto entered =
            i % 4 == 0 ? hoarders.back()->Create(room) : hoarders.back()->Join(room);
        bursts.push_back(Burst(
            RelayTag::GameMessage,
            [](Message& m, std::uint16_t index) {
                m.Write(index);
                m.Write(std::int32_t{RelayTag::AllOthers});
                m.Write(std::int32_t{7});
                m.Write(Bytes(1000, 7));
            },
            entered.index, 16));
    }

    std::atomic<bool> flooding{true};
    std::jthread flood([&] {
        const auto end = Clock::now() + 3s;
        while (Clock::now() < end) {
            int open = 0;
            for (std::size_t i = 0; i < hoarders.size(); ++i) {
                if (hoarders[i]->fd() < 0) continue;
                try {
                    hoarders[i]->SendRaw(bursts[i]);
                    ++open;
                } catch (const std::exception&) {
                    hoarders[i]->Close();  // dropped by the relay
                }
            }
            if (open == 0) break;
        }
        flooding = false;
    });
    std::int64_t most = 0;
    while (flooding) {
        most = std::max(most, server_->stats().queuedBytes);
        std::this_thread::sleep_for(1ms);
    }
    flood.join();
    // The reading room still plays.
    p->SendGame(q->id, 1, B({1}));
    EXPECT_EQ(ExpectGame(*q).caseNumber, 1);

    const auto s = server_->stats();
    EXPECT_GT(s.closedOverBudget, 0) << "the flood never reached the budget";
    EXPECT_LT(most, kBudget * 3 / 2) << "the queues held " << most << " bytes";
    EXPECT_GE(s.queuedBytes, s.unsentBytes)
        << "what the queues hold covers at least what is in them";
    RecordProperty("most_held", static_cast<int>(most));
    RecordProperty("dropped_over_budget", static_cast<int>(s.closedOverBudget));

    hoarders.clear();
    const auto deadline = Clock::now() + 5s;
    while (server_->stats().connections > 22 && Clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    // The relay may still be writing to the readers; let it finish.
    p->SendGame(q->id, 2, B({2}));
    EXPECT_EQ(ExpectGame(*q).caseNumber, 2);
    std::this_thread::sleep_for(50ms);
    const auto after = server_->stats();
    EXPECT_EQ(after.connections, 22);
    EXPECT_EQ(after.queuedBytes, 0);
    EXPECT_EQ(after.unsentBytes, 0);
}

const Flood kFloods[] = {{"BroadcastsInRoomsOfFour", false}, {"RoomListAsks", true}};
INSTANTIATE_TEST_SUITE_P(Relay, RelayMemory, ::testing::ValuesIn(kFloods),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace karvoth::testing
