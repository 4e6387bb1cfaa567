// How a round's output reaches the kernel: one send() per client, or every
// send of the round in one io_uring_enter. Both must deliver the same bytes;
// the relay's send-call counter tells the two apart.
#include <gtest/gtest.h>

#include "support/RelayFixture.h"

namespace karvoth::testing {
namespace {

struct SendPath {
    const char* name;
    bool ioUring;
};

class RelaySendPath : public RelayFixture, public ::testing::WithParamInterface<SendPath> {
protected:
    bool RingRefused() { return LogContains("io_uring refused") || LogContains("built without io_uring"); }
};

TEST_P(RelaySendPath, ABroadcastToThreeIsOneKernelCrossingThroughIoUringAndThreeSendsOtherwise) {
    RelayConfig config;
    config.ioUring = GetParam().ioUring;
    StartServer(config);
    if (server_->config().ioUring != GetParam().ioUring) {
        GTEST_SKIP() << "KARVOTH_RELAY_TEST_IO_URING forces io_uring; the plain run covers send()";
    }
    auto a = Player();
    a->Create("R");
    std::vector<std::unique_ptr<TestClient>> others;
    for (int i = 0; i < 3; ++i) {
        others.push_back(Player());
        others.back()->Join("R");
        for (int k = 0; k < i; ++k) ExpectPlayerEvent(*others[k], RelayTag::PlayerEntered);
        ExpectPlayerEvent(*a, RelayTag::PlayerEntered);
    }
    const bool ring = GetParam().ioUring && !RingRefused();

    const std::int64_t before = server_->stats().sendCalls;
    a->SendGame(RelayTag::AllOthers, 7, B({1, 2, 3}));
    for (auto& o : others) {
        const GameMsg g = ExpectGame(*o);
        EXPECT_EQ(g.caseNumber, 7);
        EXPECT_EQ(g.payload, B({1, 2, 3}));
        EXPECT_EQ(g.sender, a->id);
    }
    // The relay counts a crossing before making it, so once the answer is
    // here both rounds are counted: the broadcast's and the answer's one.
    others[0]->SendGame(a->id, 8, B({4}));
    const GameMsg answer = ExpectGame(*a);
    EXPECT_EQ(answer.caseNumber, 8);
    EXPECT_EQ(answer.sender, others[0]->id);
    const std::int64_t crossings = server_->stats().sendCalls - before;
    if (ring) {
        EXPECT_EQ(crossings, 1 + 1) << "the broadcast's three sends were not submitted together";
    } else {
        EXPECT_EQ(crossings, 3 + 1);
    }
    if (GetParam().ioUring && !ring) {
        GTEST_SKIP() << "io_uring is not available here (kernel or build): only the send() fallback was checked";
    }
}

const SendPath kPaths[] = {{"send", false}, {"io_uring", true}};
INSTANTIATE_TEST_SUITE_P(Relay, RelaySendPath, ::testing::ValuesIn(kPaths),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace karvoth::testing
