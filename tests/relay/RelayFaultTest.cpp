// Faults the relay met under real network conditions, and the limits that keep
// one hostile or unlucky client from hurting the others; all over loopback TCP
// (the per-address cap through both doors).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <ostream>
#include <set>
#include <thread>
#include <vector>

#include "support/RelayFixture.h"

namespace karvoth::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Reads until a 10005 for each id in `ids` has come (other messages are
// skipped); false when one is missing at the deadline.
bool HearsLeft(TestClient& c, std::set<std::int32_t> ids, std::chrono::milliseconds wait = 5000ms) {
    const auto deadline = Clock::now() + wait;
    while (!ids.empty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        auto m = c.Receive(left);
        if (!m) return false;
        if (m->Tag == RelayTag::PlayerLeft) ids.erase(m->ReadInt());
    }
    return true;
}

// The next game message, skipping room notices; nothing at the deadline.
std::optional<GameMsg> NextGame(TestClient& c, std::chrono::milliseconds wait = 3000ms) {
    const auto deadline = Clock::now() + wait;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return std::nullopt;
        auto m = c.Receive(left);
        if (!m) return std::nullopt;
        if (m->Tag != RelayTag::GameMessage) continue;
        GameMsg g;
        g.caseNumber = m->ReadInt();
        g.payload = m->ReadBytes();
        g.sender = m->ReadInt();
        return g;
    }
}

// ---------------------------------------------------------------- closes during a walk

// Two mates go silent at the same moment, so one housekeeping pass closes
// both; the first close queues its 10005 for the second, which is closed
// right after. The third must hear both and play on (an ASan build used to
// abort here: the queued notice pointed at the freed second connection).
TEST_F(RelayFixture, TwoMatesTimingOutInOnePassAreBothReportedAndTheThirdPlaysOn) {
    RelayConfig config;
    config.pingInterval = 60000ms;  // no ping pass in between: the notices wait for the next round
    config.idleTimeout = 400ms;
    StartServer(config);
    auto keeper = Player();
    keeper->Create("pair");
    auto a = Player();
    auto b = Player();
    a->Join("pair");
    b->Join("pair");
    // Their last words, sent back to back: both fall silent in the same 100 ms.
    const Bytes hello{1};
    a->SendGame(keeper->id, 1, hello);
    b->SendGame(keeper->id, 1, hello);

    std::set<std::int32_t> waiting{a->id, b->id};
    const auto deadline = Clock::now() + 5000ms;
    while (!waiting.empty() && Clock::now() < deadline) {
        // The keeper keeps talking so only the pair times out.
        keeper->SendTag(RelayTag::Ping);
        auto m = keeper->Receive(50ms);
        if (m && m->Tag == RelayTag::PlayerLeft) waiting.erase(m->ReadInt());
    }
    EXPECT_TRUE(waiting.empty()) << "a 10005 never came";
    EXPECT_TRUE(a->WaitClosed());
    EXPECT_TRUE(b->WaitClosed());
    EXPECT_EQ(server_->stats().closedTimeout, 2);

    // The keeper's room still works both ways.
    auto late = Player();
    late->Join("pair");
    EXPECT_EQ(ExpectPlayerEvent(*keeper, RelayTag::PlayerEntered), late->id);
    keeper->SendGame(RelayTag::AllOthers, 7, B({7}));
    EXPECT_EQ(ExpectGame(*late).caseNumber, 7);
    late->SendGame(keeper->id, 8, B({8}));
    EXPECT_EQ(ExpectGame(*keeper).caseNumber, 8);
}

// A member is closed in the middle of the flush walk, after its mates were
// walked: one write from it carries a broadcast (its mates get output first)
// and then five refused requests (the fifth closes it once its refusal is
// written). The mates walked before it must still get its 10005 and
// everything after.
TEST_F(RelayFixture, MemberClosedMidFlushIsReportedToMatesAlreadyWalked) {
    StartServer();
    auto host = Player();
    host->Create("walk", "1.0", "Lobby", 12);
    std::vector<std::unique_ptr<TestClient>> mates;
    for (int i = 0; i < 10; ++i) {
        mates.push_back(Player());
        mates.back()->Join("walk");
    }
    auto leaver = Player();
    leaver->Join("walk");
    Bytes burst;
    auto add = [&](Message& m) {
        m.IsEnded = true;
        m.EndWriting();
        const Bytes f = wire::EncodeFrame(m.Bytes);
        burst.insert(burst.end(), f.begin(), f.end());
    };
    Message game(RelayTag::GameMessage, 20000);
    game.Write(leaver->room);
    game.Write(RelayTag::AllOthers);
    game.Write(std::int32_t{77});
    game.Write(Bytes{7});
    add(game);
    for (int i = 0; i < 5; ++i) {
        Message join(RelayTag::ConnectRoom, 20000);
        join.Write("walk");
        join.Write("1.0");
        add(join);  // refused: already in a room
    }
    leaver->SendRaw(burst);
    EXPECT_TRUE(leaver->WaitClosed());
    host->SendGame(RelayTag::AllOthers, 78, B({8}));
    for (std::size_t i = 0; i < mates.size(); ++i) {
        auto g = NextGame(*mates[i]);
        ASSERT_TRUE(g);
        EXPECT_EQ(g->caseNumber, 77);
        EXPECT_TRUE(HearsLeft(*mates[i], {leaver->id})) << "mate " << i;
        g = NextGame(*mates[i]);
        ASSERT_TRUE(g) << "mate " << i << " deaf after the close";
        EXPECT_EQ(g->caseNumber, 78);
    }
    EXPECT_EQ(server_->stats().closedRefusalRate, 1);
}

// Under load: a mate floods the room with small broadcasts and resets its
// connection while the relay is still forwarding what it read, with a ping
// pass every housekeeping pass. Every other mate must still get the 10005,
// everything after it, and the pings.
TEST_F(RelayFixture, MateResettingDuringAFlushLeavesEveryOtherMateHearing) {
    RelayConfig config;
    config.pingInterval = 100ms;  // a ping pass in every housekeeping pass
    config.maxRoomPlayers = 16;
    config.maxSendQueueBytes = 8u << 20;  // the mates read, only in turns
    StartServer(config);
    constexpr int kResets = 6;
    auto host = Player();
    host->Create("busy", "1.0", "Lobby", 16);
    // Connected before the mates, so a walk in order of connection meets
    // the resetter after them as well as before.
    std::vector<std::unique_ptr<TestClient>> resetters;
    for (int i = 0; i < kResets; ++i) resetters.push_back(Player());
    std::vector<std::unique_ptr<TestClient>> mates;
    for (int i = 0; i < 10; ++i) {
        mates.push_back(Player());
        mates.back()->Join("busy");
    }
    for (int round = 0; round < kResets; ++round) {
        TestClient& resetter = *resetters[round];
        const RoomEntered entered = resetter.Join("busy");
        const std::int32_t gone = entered.ownId;
        // Empty broadcasts: the most work for the relay per byte read.
        Bytes flood;
        {
            Message m(RelayTag::GameMessage, 20000);
            m.Write(entered.index);
            m.Write(RelayTag::AllOthers);
            m.Write(std::int32_t{100 + round});
            m.Write(Bytes{});
            m.IsEnded = true;
            m.EndWriting();
            const Bytes one = wire::EncodeFrame(m.Bytes);
            for (int i = 0; i < 60000; ++i) flood.insert(flood.end(), one.begin(), one.end());
        }
        std::atomic<bool> done{false};
        std::thread flooder([&] {
            resetter.SendRaw(flood);
            resetter.Reset();
            done = true;
        });
        std::vector<bool> left(mates.size(), false), next(mates.size(), false);
        auto note = [&](std::size_t i, Message& m) {
            if (m.Tag == RelayTag::PlayerLeft && m.ReadInt() == gone) left[i] = true;
            if (m.Tag == RelayTag::GameMessage && m.ReadInt() == 500 + round) next[i] = true;
        };
        // The mates read in turns while the flood goes on.
        while (!done) {
            for (std::size_t i = 0; i < mates.size(); ++i) {
                for (int k = 0; k < 5000; ++k) {
                    auto m = mates[i]->Receive(1ms);
                    if (!m) break;
                    note(i, *m);
                }
            }
        }
        flooder.join();
        host->SendGame(RelayTag::AllOthers, 500 + round, B({9}));
        // Every mate hears the reset player leave and the next message (in
        // either order: the relay may read the message before the reset).
        for (std::size_t i = 0; i < mates.size(); ++i) {
            const auto deadline = Clock::now() + 5000ms;
            while (!(left[i] && next[i]) && Clock::now() < deadline) {
                auto m = mates[i]->Receive(200ms);
                if (m) note(i, *m);
            }
            ASSERT_TRUE(left[i]) << "mate " << i << " never heard the reset player leave (round " << round << ")";
            ASSERT_TRUE(next[i]) << "mate " << i << " missed the message after reset " << round;
        }
        ASSERT_TRUE(HearsLeft(*host, {gone}));
    }
    // And the ping keeps coming to all of them.
    for (auto& m : mates) {
        m->pingsSeen = 0;
        const auto deadline = Clock::now() + 2000ms;
        while (m->pingsSeen == 0 && Clock::now() < deadline) m->Receive(100ms);
        EXPECT_GE(m->pingsSeen, 1);
    }
    EXPECT_EQ(server_->stats().closedSlow, 0);
}

// ---------------------------------------------------------------- guessing room codes

TEST_F(RelayFixture, GuessingCodesClosesTheConnectionThenBlocksTheAddress) {
    RelayConfig config;
    config.addressRoomRefusals = 12;
    StartServer(config);
    auto host = Player();
    host->Create("54321", "1.0", "test", 4, /*visible=*/false);

    int guesses = 0;
    int connections = 0;
    bool blocked = false;
    // Codes go up from 00000, so the hidden room is never reached by luck;
    // after the address limit even the right code is refused.
    while (!blocked && connections < 10) {
        TestClient guesser(server_->port());
        ASSERT_EQ(guesser.Identify(), RelayTag::Accepted);
        ++connections;
        int refusedHere = 0;
        for (int i = 0; i < 20; ++i) {
            char code[8];
            std::snprintf(code, sizeof code, "%05d", guesses);
            guesser.RequestJoin(code);
            const auto tag = guesser.ReceiveTag();
            if (tag != RelayTag::Refused) break;
            ++guesses;
            ++refusedHere;
        }
        // The fifth refusal closes the connection.
        EXPECT_EQ(refusedHere, 5);
        EXPECT_TRUE(guesser.WaitClosed());
        blocked = LogContains("room requests are refused for");
    }
    EXPECT_TRUE(blocked);
    EXPECT_EQ(guesses, 15);  // 12 from the address, the rest of the third connection's five
    EXPECT_EQ(server_->stats().closedRefusalRate, 3);
    EXPECT_TRUE(LogContains("refused room requests within 10 s; closing"));

    // Blocked: the right code is refused without a look.
    TestClient last(server_->port());
    ASSERT_EQ(last.Identify(), RelayTag::Accepted);
    last.RequestJoin("54321");
    EXPECT_EQ(last.ReceiveTag(), RelayTag::Refused);
    EXPECT_EQ(server_->stats().playersInRooms, 1);
    RecordProperty("guesses_before_block", guesses);
}

TEST_F(RelayFixture, AFewRefusedJoinsLeaveTheConnectionOpen) {
    StartServer();
    auto host = Player();
    host->Create("11111", "1.0", "test", 4, false);
    auto friendly = Player();
    for (const char* typo : {"11112", "1111", "21111", "11011"}) {
        friendly->RequestJoin(typo);
        EXPECT_EQ(friendly->ReceiveTag(), RelayTag::Refused) << typo;
    }
    const RoomEntered r = friendly->Join("11111");
    EXPECT_EQ(r.name, "11111");
    EXPECT_EQ(server_->stats().closedRefusalRate, 0);
}

// ---------------------------------------------------------------- memory and connection limits

// The per-address cap is one count over both doors: whichever door the
// connections held and the one refused come through.
enum class Door { Tcp, WebSocket };
struct PerAddressCase {
    const char* name;
    Door held[2];  // the connections that fill the cap of 2
    Door third;    // the one refused
};
void PrintTo(const PerAddressCase& c, std::ostream* os) { *os << c.name; }

class PerAddressCap : public RelayFixture, public ::testing::WithParamInterface<PerAddressCase> {
protected:
    void StartCapped(bool limitLoopback) {
        RelayConfig config;
        config.wsEnabled = true;
        config.maxConnectionsPerAddress = 2;
        config.limitLoopback = limitLoopback;
        StartServer(config);
    }
    std::unique_ptr<TestClient> Through(Door d) { return d == Door::Tcp ? Player() : WsPlayer(); }
    std::uint16_t PortOf(Door d) { return d == Door::Tcp ? server_->port() : server_->wsPort(); }
};

TEST_P(PerAddressCap, ConnectionsPastTheCapAreClosedButLoopbackIsExemptByDefault) {
    const PerAddressCase& c = GetParam();
    {
        StartCapped(false);
        std::vector<std::unique_ptr<TestClient>> many;
        for (int i = 0; i < 4; ++i) many.push_back(Through(c.held[i % 2]));
        EXPECT_EQ(server_->stats().rejectedPerAddress, 0);
        server_->Stop();
    }
    StartCapped(true);
    auto a = Through(c.held[0]);
    auto b = Through(c.held[1]);
    // Closed at the accept, before any handshake.
    TestClient third(PortOf(c.third));
    EXPECT_TRUE(third.WaitClosed());
    EXPECT_EQ(server_->stats().rejectedPerAddress, 1);
    EXPECT_TRUE(LogContains("per-address limit"));
    a.reset();
    // A slot is free again once the relay has seen the close (waited for
    // by its connection count, not by a number of tries, which a busy
    // machine can use up before the relay's loop runs).
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (server_->stats().connections > 1 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(server_->stats().connections, 1) << "the relay never saw the first client close";
    auto again = c.third == Door::Tcp ? std::make_unique<TestClient>(server_->port())
                                      : std::make_unique<TestClient>(server_->wsPort(), TestClient::WebSocket{});
    auto m = again->Receive();
    EXPECT_TRUE(m && m->Tag == RelayTag::Identify) << "a freed slot was not given to a new connection";
}

INSTANTIATE_TEST_SUITE_P(Doors, PerAddressCap,
                         ::testing::Values(PerAddressCase{"Tcp", {Door::Tcp, Door::Tcp}, Door::Tcp},
                                           PerAddressCase{"WebSocket", {Door::WebSocket, Door::WebSocket}, Door::WebSocket},
                                           PerAddressCase{"BothDoors", {Door::Tcp, Door::WebSocket}, Door::WebSocket}),
                         [](const auto& p) { return std::string(p.param.name); });

// Non-reading clients ask for big room lists until together they pass the
// total budget: the ones holding the most are dropped, while a room whose
// players read keeps exchanging messages at once.
TEST_F(RelayFixture, NonReadersPastTheTotalBudgetAreDroppedWhileAReadingRoomPlaysOn) {
    RelayConfig config;
    config.maxSendQueueBytes = 64u << 20;  // the per-connection limit stays out of the way
    config.maxTotalQueueBytes = 4u << 20;
    StartServer(config);
    const auto owners = LongNamedRooms(20);  // each list answer is about 4.5 KB
    auto p = Player();
    auto q = Player();
    p->Create("live");
    q->Join("live");
    ExpectPlayerEvent(*p, RelayTag::PlayerEntered);

    constexpr int kReaders = 6;
    std::vector<std::unique_ptr<TestClient>> hoarders;
    for (int i = 0; i < kReaders; ++i) {
        hoarders.push_back(std::make_unique<TestClient>(server_->port(), 4096));
        ASSERT_EQ(hoarders.back()->Identify(), RelayTag::Accepted);
    }
    Bytes asks;
    {
        Message ask(RelayTag::RoomList, 20000);
        ask.IsEnded = true;
        ask.EndWriting();
        const Bytes one = wire::EncodeFrame(ask.Bytes);
        for (int i = 0; i < 4000; ++i) asks.insert(asks.end(), one.begin(), one.end());
    }
    std::atomic<bool> flooding{true};
    // Joined on every way out, so a failed check below reports instead of
    // aborting on a joinable thread.
    std::jthread flood([&] {
        for (auto& h : hoarders) {
            try {
                h->SendRaw(asks);
            } catch (const std::exception&) {
                // Already dropped.
            }
        }
        flooding = false;
    });

    double worstMs = 0;
    int exchanged = 0;
    const auto deadline = Clock::now() + 10s;
    // The room must keep playing, not answer fast: a sanitizer build on a
    // busy machine can take seconds for one exchange while the flood is read.
    constexpr auto kPlaysOn = 15s;
    while ((flooding || exchanged < 50) && Clock::now() < deadline) {
        const auto t0 = Clock::now();
        p->SendGame(q->id, exchanged, B({1}));
        auto g = NextGame(*q, kPlaysOn);
        ASSERT_TRUE(g);
        ASSERT_EQ(g->caseNumber, exchanged);
        q->SendGame(p->id, exchanged, B({2}));
        g = NextGame(*p, kPlaysOn);
        ASSERT_TRUE(g);
        ASSERT_EQ(g->caseNumber, exchanged);
        worstMs = std::max(worstMs, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        ++exchanged;
    }
    flood.join();
    // The relay has answered every request it read; wait until it is back
    // under the budget (with several loops, each trims its own share).
    const auto trimDeadline = Clock::now() + 5s;
    while ((server_->stats().closedOverBudget < 2 ||
            server_->stats().queuedBytes > static_cast<std::int64_t>(config.maxTotalQueueBytes)) &&
           Clock::now() < trimDeadline) {
        p->SendGame(q->id, -1, B({3}));
        ASSERT_TRUE(NextGame(*q, kPlaysOn));
    }
    const auto s = server_->stats();
    EXPECT_GE(s.closedOverBudget, 2);
    EXPECT_LT(s.closedOverBudget, kReaders + 1);
    EXPECT_LE(s.queuedBytes, static_cast<std::int64_t>(config.maxTotalQueueBytes));
    EXPECT_EQ(s.closedSlow, 0);
    EXPECT_TRUE(LogContains("total send queue budget"));
    // Nobody in the reading room was touched.
    EXPECT_EQ(s.playersInRooms, 22);
    RecordProperty("round_trips", exchanged);
    RecordProperty("worst_round_trip_us", static_cast<int>(worstMs * 1000));
    RecordProperty("dropped_over_budget", static_cast<int>(s.closedOverBudget));
}

// ---------------------------------------------------------------- host announcement

TEST_F(RelayFixture, HostAnnouncementPassesOnlyFromTheRulesHost) {
    StartServer();
    auto creator = Player();
    auto first = Player();
    auto second = Player();
    creator->Create("hosts");
    first->Join("hosts");
    second->Join("hosts");
    const auto announce = RelayTag::HostAnnouncementCase;

    // A joiner claiming the host role is dropped; the creator's claim passes.
    first->SendGame(RelayTag::AllOthers, announce, B({1}));
    first->SendGame(RelayTag::AllOthers, 5, B({5}));
    auto g = NextGame(*second);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->caseNumber, 5);
    creator->SendGame(second->id, announce, B({1}));
    g = NextGame(*second);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->caseNumber, announce);
    EXPECT_EQ(g->sender, creator->id);
    EXPECT_TRUE(LogContains("host announcement from a player who is not the room's host"));

    // The creator leaves: the smallest id left (first) is host now.
    ASSERT_LT(first->id, second->id);
    creator->Close();
    ASSERT_TRUE(HearsLeft(*second, {creator->id}));
    ASSERT_TRUE(HearsLeft(*first, {creator->id}));
    second->SendGame(RelayTag::AllOthers, announce, B({1}));
    first->SendGame(RelayTag::AllOthers, announce, B({1}));
    g = NextGame(*second);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->sender, first->id);
    g = NextGame(*first, 300ms);
    EXPECT_FALSE(g) << "second's claim passed";

    // A newcomer is told the host first in its member list.
    auto late = Player();
    const RoomEntered r = late->Join("hosts");
    ASSERT_EQ(r.players.size(), 3u);
    EXPECT_EQ(r.players[0], first->id);
}

}  // namespace
}  // namespace karvoth::testing
