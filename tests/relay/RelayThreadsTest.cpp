// The relay with several event loops: rooms spread over loops, players moving
// to the loop of the room they enter, and everything still global where it
// must be (ids, room indexes, room lists, stats).
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "support/RelayFixture.h"

namespace karvoth::testing {
namespace {

class RelayLoops : public RelayFixture {
protected:
    void SetUp() override {
        RelayConfig config;
        config.threads = 4;
        config.maxRoomPlayers = 16;
        StartServer(config);
    }
    // The next game message's case number, skipping room notices; -1 if none.
    int NextCase(TestClient& c, std::chrono::milliseconds wait = 3000ms) {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return -1;
            auto m = c.Receive(left);
            if (!m) return -1;
            if (m->Tag == RelayTag::GameMessage) return m->ReadInt();
        }
    }
    int LoopsWithPlayers() {
        int n = 0;
        for (const auto& l : server_->loopStats()) n += l.playersInRooms > 0;
        return n;
    }
};

TEST_F(RelayLoops, TwoRoomsOnDifferentLoopsNeverSeeEachOthersMessages) {
    auto a1 = Player();
    auto b1 = Player();
    a1->Create("A");
    b1->Create("B");
    auto a2 = Player();
    auto b2 = Player();
    a2->Join("A");
    b2->Join("B");
    ASSERT_EQ(server_->loopStats().size(), 4u);
    EXPECT_EQ(LoopsWithPlayers(), 2) << "the second room went to the same loop";
    for (int i = 0; i < 20; ++i) {
        a1->SendGame(RelayTag::AllOthers, 1000 + i, B({1}));
        b1->SendGame(RelayTag::AllOthers, 2000 + i, B({2}));
    }
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(NextCase(*a2), 1000 + i);
        EXPECT_EQ(NextCase(*b2), 2000 + i);
    }
    EXPECT_EQ(NextCase(*a2, 200ms), -1);
    EXPECT_EQ(NextCase(*b2, 200ms), -1);
}

TEST_F(RelayLoops, PlayersJoiningFromOtherLoopsReceiveTheNextMessage) {
    auto host = Player();
    host->Create("move", "1.0", "Lobby", 16);
    // Identified one after the other, so they sit on different loops.
    std::vector<std::unique_ptr<TestClient>> joiners;
    for (int i = 0; i < 6; ++i) joiners.push_back(Player());
    for (auto& j : joiners) {
        j->Join("move");
        host->SendGame(RelayTag::AllOthers, 7, B({7}));
        EXPECT_EQ(NextCase(*j), 7) << "player " << j->id << " missed the message after its move";
    }
    EXPECT_GE(server_->stats().movedIn, 3);
    EXPECT_EQ(LoopsWithPlayers(), 1) << "a room's players all live on its loop";
    EXPECT_EQ(server_->stats().playersInRooms, 7);
    // Each identification was queued on the accepting loop and sent from
    // wherever the player went: the loops' counts must still add up to
    // nothing left to send. (The count drops just after the send returns,
    // so a client may read before it does.)
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    while (server_->stats().queuedBytes != 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(server_->stats().queuedBytes, 0);
}

TEST_F(RelayLoops, HostHandOverWorksAfterPlayersMoved) {
    auto creator = Player();
    creator->Create("hand");
    auto first = Player();
    auto second = Player();
    first->Join("hand");
    second->Join("hand");
    ASSERT_GE(server_->stats().movedIn, 1);
    ASSERT_LT(first->id, second->id);
    creator->Close();
    // Both hear the creator leave before any announcement (read in order).
    for (TestClient* c : {first.get(), second.get()}) {
        bool left = false;
        for (int i = 0; i < 10 && !left; ++i) {
            auto m = c->Receive();
            ASSERT_TRUE(m);
            left = m->Tag == RelayTag::PlayerLeft && m->ReadInt() == creator->id;
        }
        ASSERT_TRUE(left);
    }
    second->SendGame(RelayTag::AllOthers, RelayTag::HostAnnouncementCase, B({1}));
    first->SendGame(RelayTag::AllOthers, RelayTag::HostAnnouncementCase, B({1}));
    EXPECT_EQ(NextCase(*second), RelayTag::HostAnnouncementCase);
    EXPECT_EQ(NextCase(*first, 300ms), -1) << "the second player's claim passed";
    auto late = Player();
    const RoomEntered r = late->Join("hand");
    ASSERT_FALSE(r.players.empty());
    EXPECT_EQ(r.players.front(), first->id);
}

TEST_F(RelayLoops, RoomsOnEveryLoopAreListedEverywhereWithDistinctIndexes) {
    std::vector<std::unique_ptr<TestClient>> owners;
    std::set<std::uint16_t> indexes;
    for (int i = 0; i < 12; ++i) {
        owners.push_back(Player());
        indexes.insert(owners.back()->Create("room" + std::to_string(i)).index);
    }
    EXPECT_EQ(indexes.size(), 12u);
    EXPECT_EQ(LoopsWithPlayers(), 4);
    // Any connection, whatever its loop, lists every joinable room. The
    // askers stay connected, so no close is still being counted below.
    std::vector<std::unique_ptr<TestClient>> askers;
    for (int i = 0; i < 4; ++i) {
        askers.push_back(Player());
        EXPECT_EQ(askers.back()->AskRooms().size(), 12u);
    }
    std::int64_t connections = 0, players = 0;
    for (const auto& l : server_->loopStats()) {
        connections += l.connections;
        players += l.playersInRooms;
    }
    const auto total = server_->stats();
    EXPECT_EQ(players, 12);
    EXPECT_EQ(total.playersInRooms, 12);
    EXPECT_EQ(total.connections, connections);
    EXPECT_EQ(connections, 16);
    EXPECT_EQ(total.rooms, 12);
}

TEST_F(RelayLoops, ARoomGoneWhileAJoinerMovesIsRefused) {
    // The joiner's request races the last member leaving: either it gets in
    // (and alone, is its host) or it is refused; never a room on two loops.
    for (int round = 0; round < 10; ++round) {
        auto owner = Player();
        auto joiner = Player();
        const std::string name = "race" + std::to_string(round);
        owner->id = owner->Create(name).ownId;
        owner->Close();
        joiner->RequestJoin(name);
        auto m = joiner->Receive();
        ASSERT_TRUE(m);
        ASSERT_TRUE(m->Tag == RelayTag::RoomEntered || m->Tag == RelayTag::Refused) << m->Tag;
        if (m->Tag == RelayTag::RoomEntered) {
            // Alone: it is host. With the owner still there: the owner is.
            const RoomEntered r = TestClient::ParseRoomEntered(*m);
            ASSERT_FALSE(r.players.empty());
            EXPECT_EQ(r.players.front(), r.players.size() == 1 ? r.ownId : owner->id);
        }
    }
}

}  // namespace
}  // namespace karvoth::testing
