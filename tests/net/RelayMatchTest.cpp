// Players on the real relay server over loopback: rooms, game messages,
// departures, room lists and the host hand-over, seen through the match layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "support/NetPlayers.h"
#include "net/wire/NetReadPackage.h"
#include "net/wire/NetWritePackage.h"
#include "relay/RelayServer.h"

namespace karvoth::testing {
namespace {


// Runs several complete players against a real relay server in one process and checks what each of
// them observes through its match layer. Join, Host and Guest each bring a player to a settled
// state by stepping the whole world until the relay's answers have arrived. Tests then act on one
// player and wait for the effect on the others. Where a test needs to control how many events wait
// in a queue, it steps single players instead of the world. Derived fixtures change only the
// relay's ping interval.
class RelayMatchTest : public ::testing::Test {
protected:
    // The server must be started before a player is added, because Join asks it for its port.
    void StartRelay(std::chrono::milliseconds pingInterval = std::chrono::milliseconds(500)) {
        relay::RelayConfig cfg;
        cfg.pingInterval = pingInterval;
        cfg.statsInterval = std::chrono::milliseconds(0);
        cfg.logLevel = relay::LogLevel::Error;
        server = std::make_unique<relay::RelayServer>(cfg);
        server->Start();
    }
    void SetUp() override { StartRelay(); }
    // Players go first, while the relay is still running, so none of them is left holding a link
    // to a stopped server.
    void TearDown() override {
        world.players.clear();
        if (server) server->Stop();
    }

    // Tests keep the returned reference while adding more players, so NetWorld must not move a
    // player once it is added. A refusal is reported with EXPECT because ASSERT cannot be used in
    // a function that returns a value.
    NetPlayer& Join(const std::string& name, const std::string& appVersion = "") {
        NetPlayer& p = world.Add(name, server->port(), appVersion);
        p.match->Authenticate();
        EXPECT_TRUE(world.StepUntil([&] { return p.match->IsAuthenticated; }))
            << name << " not accepted";
        return p;
    }
    NetPlayer& Host(const std::string& name, bool privateMatch = false) {
        NetPlayer& p = Join(name);
        if (privateMatch)
            p.match->CreatePrivateMatch();
        else
            p.match->CreateMatch();
        EXPECT_TRUE(world.StepUntil([&] { return p.match->IsSocketConnected; }))
            << name << " has no room";
        return p;
    }
    // Waits on both ends: the guest must be in the room and the host's list must have grown by
    // one. Other guests are not waited for, so a test that relies on their view has to wait for it
    // separately.
    NetPlayer& Guest(const std::string& name, NetPlayer& host) {
        NetPlayer& p = Join(name);
        size_t before = host.client->PlayerList.size();
        p.match->ConnectToMatch(host.match->RoomName);
        EXPECT_TRUE(world.StepUntil([&] {
            return p.match->IsSocketConnected && host.client->PlayerList.size() == before + 1;
        })) << name
            << " did not join";
        return p;
    }
    // A finished package holding one number, so that a received message can be matched to the one
    // sent.
    static std::vector<uint8_t> Payload(int value) {
        NetWritePackage w;
        w.StartPackage(8);
        w.AddBytes(int32_t(value));
        w.EndPackage();
        return w.Array;
    }

    // Declared before world and so destroyed after it, which keeps the server object alive longer
    // than the players.
    std::unique_ptr<relay::RelayServer> server;
    NetWorld world;
};

TEST_F(RelayMatchTest, TwoPlayersExchangeGameMessagesWithEachOthersIds) {
    NetPlayer& a = Host("a");
    NetPlayer& b = Guest("b", a);
    EXPECT_TRUE(a.match->IsServer);
    EXPECT_FALSE(b.match->IsServer);
    EXPECT_EQ(b.match->RoomName, a.match->RoomName);
    EXPECT_EQ(a.match->RoomName.size(), 5u);
    ASSERT_NE(a.id(), b.id());

    // The host greets the newcomer half a second after the relay's report.
    ASSERT_TRUE(world.StepUntil([&] { return a.Saw("OnUserJoin:" + std::to_string(b.id())); }));
    ASSERT_TRUE(world.StepUntil([&] { return b.match->ServerUserID == a.id(); }));
    EXPECT_TRUE(b.messages.empty()) << "the host announcement is the layer's own";

    // Without a receiver the message goes to everyone else in the room; the next call names a as
    // its only receiver.
    a.match->SendMess(5, Payload(111));
    b.match->SendMess(6, Payload(222), a.id());
    ASSERT_TRUE(world.StepUntil([&] { return !a.messages.empty() && !b.messages.empty(); }));
    // Runs on after both messages have arrived, so that an echo or a duplicate would still turn up
    // in the counts below.
    world.RunFor(0.2f);

    ASSERT_EQ(b.messages.size(), 1u);
    EXPECT_EQ(b.messages[0].caseNumber, 5);
    EXPECT_EQ(b.messages[0].sender, a.id());
    EXPECT_EQ(b.messages[0].payload, Payload(111));
    ASSERT_EQ(a.messages.size(), 1u) << "a broadcast never returns to its sender";
    EXPECT_EQ(a.messages[0].caseNumber, 6);
    EXPECT_EQ(a.messages[0].sender, b.id());
    EXPECT_EQ(a.messages[0].payload, Payload(222));
    EXPECT_EQ(a.match->PlayersNumber, 2);
    EXPECT_EQ(b.match->UserID, b.id());
}

TEST_F(RelayMatchTest, DroppedConnectionIsReportedToTheOthers) {
    NetPlayer& a = Host("a");
    NetPlayer& b = Guest("b", a);
    NetPlayer& c = Guest("c", a);
    // Saved while c is connected, so the checks below do not depend on what c reports once its
    // link is gone.
    int cId = c.id();
    // Every player announces a newcomer to its game, not only the host.
    ASSERT_TRUE(world.StepUntil(
        [&] { return b.Saw("OnUserJoin:" + std::to_string(cId)) && c.match->ServerUserID != 0; }));
    world.RunFor(0.1f);
    EXPECT_EQ(c.match->ServerUserID, a.id()) << "only the host greets";
    // c's connection dies without a goodbye.
    c.transport->_Client->Disconnect();
    ASSERT_TRUE(world.StepUntil([&] {
        return a.Saw("OnUserLeft:" + std::to_string(cId)) &&
               b.Saw("OnUserLeft:" + std::to_string(cId));
    }));
    // Three players less one: the departed id must be gone from the list itself, not just
    // announced.
    EXPECT_EQ(a.client->PlayerList.size(), 2u);
    EXPECT_EQ(std::count(a.client->PlayerList.begin(), a.client->PlayerList.end(), cId), 0);
    EXPECT_EQ(b.client->PlayerList.size(), 2u);
    EXPECT_TRUE(a.match->IsServer) << "a guest leaving changes no host";
    EXPECT_EQ(a.Count("OnChangeServerToMe") + b.Count("OnChangeServerToMe"), 0);
    // The one that lost its connection is back offline.
    ASSERT_TRUE(world.StepUntil([&] { return c.Saw("OnPhoDisconnected"); }));
    EXPECT_FALSE(c.match->IsAuthenticated);
    EXPECT_FALSE(c.match->IsSocketConnected);
    EXPECT_FALSE(c.client->CurrentRoom.has_value());
}

TEST_F(RelayMatchTest, RoomListShowsModeCapacityAndCountButNotHiddenClosedOrForeignRooms) {
    NetPlayer& a = Host("a");
    a.match->MaxPlayers = 4;
    NetPlayer& b = Guest("b", a);
    a.match->ChangeRoomSettings("Level2");
    ASSERT_TRUE(world.StepUntil([&] { return b.Saw("OnMatchGamemodeRefresh:Level2"); }));
    EXPECT_EQ(b.client->CurrentRoom->GameMode, "Level2");

    NetPlayer& hidden = Host("hidden", /*privateMatch=*/true);
    NetPlayer& closed = Host("closed");
    closed.match->ChangeOpen(false);
    NetPlayer& foreign = Join("foreign", "9.9.9");
    foreign.match->CreateMatch();
    ASSERT_TRUE(world.StepUntil([&] { return foreign.match->IsSocketConnected; }));

    NetPlayer& seeker = Join("seeker");
    // The closing travels on closed's own connection, so the relay may answer
    // before it has it: ask again until the answer is settled (bounded).
    auto answers = [&] {
        // Counts list answers of any size; rfind with position 0 matches only at the start of the
        // string, so it serves as a prefix test.
        return std::count_if(seeker.events.begin(), seeker.events.end(),
                             [](const std::string& e) { return e.rfind("OnMatchFound:", 0) == 0; });
    };
    // Each round notes the number of answers before asking and waits for it to grow, so only one
    // request is open at a time. While the relay still takes the closed room for open, the seeker
    // finds two rooms and asks again.
    for (int ask = 0; ask < 50 && !seeker.Saw("OnMatchFound:1"); ++ask) {
        const auto before = answers();
        seeker.match->FindMatch();
        ASSERT_TRUE(world.StepUntil([&] { return answers() > before; })) << "no room list";
    }
    ASSERT_TRUE(seeker.Saw("OnMatchFound:1"));
    // The relay keeps private rooms out of its answer; the client drops the
    // closed one and the one of another version.
    EXPECT_EQ(seeker.client->RoomsCount, 3);
    ASSERT_EQ(seeker.lastRoomList.size(), 1u);
    const Room& r = seeker.lastRoomList[0];
    EXPECT_EQ(r.Name, a.match->RoomName);
    EXPECT_EQ(r.GameMode, "Level2");
    EXPECT_EQ(r.MaxPlayers, 4);
    EXPECT_EQ(r.PlayersCount, 2);
    EXPECT_EQ(r.AppVersion, seeker.match->AppVer);
    EXPECT_TRUE(r.IsOpen);
    EXPECT_TRUE(r.IsVisible);

    // The private room is joinable by its name.
    seeker.match->ConnectToMatch(hidden.match->RoomName);
    ASSERT_TRUE(world.StepUntil([&] { return seeker.match->IsSocketConnected; }));
    EXPECT_EQ(seeker.client->CurrentRoom->Name, hidden.match->RoomName);
    EXPECT_FALSE(seeker.client->CurrentRoom->IsVisible);
    EXPECT_EQ(seeker.client->CurrentRoom->GameMode, "test");
}

TEST_F(RelayMatchTest, RefusedJoinRaisesConnectFailedAndChangesNothing) {
    NetPlayer& a = Host("a");
    NetPlayer& b = Join("b");
    // Room names are random five-digit strings, so the host's could be 00000 itself; the other
    // name is used in that case.
    b.match->ConnectToMatch(a.match->RoomName == "00000" ? "00001" : "00000");
    ASSERT_TRUE(world.StepUntil([&] { return b.Saw("OnConnectFailed"); }));
    EXPECT_FALSE(b.match->IsSocketConnected);
    EXPECT_FALSE(b.client->CurrentRoom.has_value());
    EXPECT_TRUE(b.match->IsAuthenticated);
}

TEST_F(RelayMatchTest, HostLeavingHandsOverToTheSmallestId) {
    NetPlayer& host = Host("host");
    std::vector<NetPlayer*> guests = {&Guest("g1", host), &Guest("g2", host), &Guest("g3", host)};
    // Every guest learns who hosts before the host goes.
    ASSERT_TRUE(world.StepUntil([&] {
        return std::all_of(guests.begin(), guests.end(),
                           [&](NetPlayer* g) { return g->match->ServerUserID == host.id(); });
    }));
    int hostId = host.id();
    host.match->FullDisconnect(true);
    // Picked by id and not by joining order, so the test does not assume how the relay numbers its
    // players.
    NetPlayer* smallest = *std::min_element(
        guests.begin(), guests.end(), [](NetPlayer* x, NetPlayer* y) { return x->id() < y->id(); });
    // The successor is not held to the ServerUserID condition, while the two other guests must
    // both name it. Waiting for all three keeps the loop below from reading a half-finished
    // hand-over.
    ASSERT_TRUE(world.StepUntil([&] {
        return std::all_of(guests.begin(), guests.end(), [&](NetPlayer* g) {
            return g->Saw("OnUserLeft:" + std::to_string(hostId)) &&
                   (g == smallest || g->match->ServerUserID == smallest->id());
        });
    }));
    for (NetPlayer* g : guests) {
        EXPECT_EQ(g->match->IsServer, g == smallest) << g->engine->config().name;
        EXPECT_EQ(g->Count("OnChangeServerToMe"), g == smallest ? 1 : 0);
        EXPECT_TRUE(g->match->IsSocketConnected);
        // Four players were in the room; each guest's list counts itself and the two other guests.
        EXPECT_EQ(g->client->PlayerList.size(), 3u);
    }
    EXPECT_TRUE(host.match->IsServer) << "leaving keeps the flag; the game manager clears its own";
    EXPECT_FALSE(host.Saw("OnPhoDisconnected")) << "FullDisconnect clears the flag first";
}

TEST_F(RelayMatchTest, WithoutMigrationTheOthersDisconnectWhenTheHostLeaves) {
    NetPlayer& host = Host("host");
    NetPlayer& g = Guest("g", host);
    g.match->IsServerCanMigrate = false;
    // The guest must know who hosts before the host goes, or the departure would look like that of
    // an ordinary player.
    ASSERT_TRUE(world.StepUntil([&] { return g.match->ServerUserID == host.id(); }));
    host.match->FullDisconnect(true);
    ASSERT_TRUE(world.StepUntil([&] { return g.Saw("OnPhoDisconnected"); }));
    EXPECT_FALSE(g.match->IsAuthenticated);
    EXPECT_EQ(g.Count("OnChangeServerToMe"), 0);
    EXPECT_EQ(g.Count("OnPhoDisconnected"), 1);
}

TEST_F(RelayMatchTest, NotificationsOfOneFrameRunNewestFirst) {
    NetPlayer& a = Host("a");
    NetPlayer& b = Guest("b", a);
    ASSERT_TRUE(world.StepUntil([&] { return a.Saw("OnUserJoin:" + std::to_string(b.id())); }));
    int bId = b.id();
    // b sends a message, then leaves; a does not step until both arrived.
    b.match->SendMess(7, Payload(1));
    // Only b is stepped here. Stepping the world would also step a, which could then handle the
    // message and the departure in separate frames.
    b.Step();
    b.client->LeaveRoom();
    b.Step();
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Sleeps without stepping a, so its queue can only grow; the deadline keeps a lost message
    // from hanging the test.
    while (a.transport->_Client->QueuedEvents() < 2 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(a.transport->_Client->QueuedEvents(), 2u);
    // Drops the earlier join notice, so the list holds just what the next single frame raises.
    a.events.clear();
    a.Step();
    ASSERT_EQ(a.events.size(), 2u);
    // The message was sent first, yet the departure is raised first. A game handler can therefore
    // get a message from a player it has just been told has left.
    EXPECT_EQ(a.events[0], "OnUserLeft:" + std::to_string(bId));
    EXPECT_EQ(a.events[1], "OnMessage:7:" + std::to_string(bId));
}

// Replaces the base SetUp, so just one relay is started, pinging every 20 ms.
class FastPingRelayTest : public RelayMatchTest {
protected:
    void SetUp() override { StartRelay(std::chrono::milliseconds(20)); }
};

TEST_F(FastPingRelayTest, AnsweredPingsKeepAPlayerInTheRoom) {
    NetPlayer& a = Host("a");
    // 50 s of game time: five ping checks. After each, wait (bounded) until
    // a ping from the relay, on its own clock, has reset the count.
    for (int check = 0; check < 5; ++check) {
        // 40 steps of 0.25 s make 10 s of game time, one ping check, in almost no real time. The
        // relay pings by the real clock, so it may not have pinged at all meanwhile.
        for (int i = 0; i < 40; ++i) a.engine->Step(0.25f);
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (a.client->PingCounter != 0 && std::chrono::steady_clock::now() < until) {
            // Tiny steps deliver a waiting ping while barely moving the game clock. At 1 ms each,
            // with a 1 ms sleep between them, even the full five seconds add at most about 5 s,
            // half a check interval.
            a.engine->Step(0.001f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(a.client->PingCounter, 0) << "no ping after check " << check;
    }
    EXPECT_TRUE(a.match->IsSocketConnected);
    EXPECT_FALSE(a.Saw("OnPhoDisconnected"));
}

// An hour between pings means none comes during a test, so the silence is complete and nothing but
// the test's own traffic fills the queues.
class QuietRelayTest : public RelayMatchTest {
protected:
    void SetUp() override { StartRelay(std::chrono::hours(1)); }
};

TEST_F(QuietRelayTest, NoPingForFourChecksDisconnectsAPlayerInARoom) {
    NetPlayer& a = Host("a");
    NetPlayer& outside = Join("outside");
    world.RunFor(29.0f);
    EXPECT_TRUE(a.match->IsSocketConnected);
    // 29 + 12 = 41 s, just beyond the fourth ten-second check. The player outside has had no ping
    // either, which shows that the limit belongs to being in a room.
    world.RunFor(12.0f);
    EXPECT_TRUE(a.Saw("OnPhoDisconnected"));
    EXPECT_FALSE(a.match->IsAuthenticated);
    EXPECT_TRUE(outside.match->IsAuthenticated) << "outside a room there is no such limit";
}

TEST_F(QuietRelayTest, AtMostAHundredEventsAFrame) {
    NetPlayer& a = Host("a");
    NetPlayer& b = Guest("b", a);
    // The host's announcement has to be handled first, or it would count as an extra event in b's
    // queue.
    ASSERT_TRUE(world.StepUntil([&] { return b.match->ServerUserID == a.id(); }));
    for (int i = 0; i < 150; ++i) a.match->SendMess(8, Payload(i));
    a.Step();
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (b.transport->_Client->QueuedEvents() < 150 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // An exact count is possible because the relay sends no pings here.
    ASSERT_EQ(b.transport->_Client->QueuedEvents(), 150u);
    b.Step();
    ASSERT_EQ(b.messages.size(), 100u);
    // One frame's notifications run newest first: payloads 99 down to 0.
    NetReadPackage r;
    // The first frame takes payloads 0 to 99 from the queue and runs them in reverse, so 99 is at
    // the front and 0 at the back.
    r.StartRead(b.messages.front().payload);
    EXPECT_EQ(r.ReadInt(), 99);
    r.StartRead(b.messages.back().payload);
    EXPECT_EQ(r.ReadInt(), 0);
    b.Step();
    // The second frame takes the 50 left over, 100 to 149, again in reverse. They are appended
    // after the first hundred, so 149 follows payload 0 and 100 ends the list.
    ASSERT_EQ(b.messages.size(), 150u);
    r.StartRead(b.messages.back().payload);
    EXPECT_EQ(r.ReadInt(), 100);
}

}  // namespace
}  // namespace karvoth::testing
