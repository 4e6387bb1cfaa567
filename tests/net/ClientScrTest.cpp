// The relay client's parsing, queue and requests: relay messages injected
// as the transport would raise them, and outgoing bytes read by a raw
// loopback peer standing in for the relay.
#include <gtest/gtest.h>

#include <functional>

#include "support/LoopbackPeer.h"
#include "support/NetPlayers.h"
#include "net/wire/Message.h"
#include "net/wire/NetWritePackage.h"
#include "net/wire/RelayTags.h"

namespace karvoth::testing {
namespace {


// An incoming message as the transport hands it over.
Message Incoming(uint16_t tag, const std::function<void(Message&)>& fields = {}) {
    // The message is written like an outgoing one and then rebuilt from its bytes, so the client
    // reads from the start as it would after a real receive. EndWriting has to come before the
    // bytes are taken.
    Message out(tag, Message::kMaxSize);
    if (fields) fields(out);
    out.EndWriting();
    return Message(out.Bytes);
}

struct RoomEntry {
    bool visible, open;
    std::string version, mode, name;
    int maxPlayers, players;
};

// The count comes first and then the fields room by room. Nothing on the wire names them, so this
// order and these widths must match what the client reads.
Message RoomList(const std::vector<RoomEntry>& rooms) {
    return Incoming(RelayTag::RoomList, [&](Message& m) {
        m.Write(int32_t(rooms.size()));
        for (const auto& r : rooms) {
            m.Write(r.visible);
            m.Write(r.open);
            m.Write(r.version);
            m.Write(r.mode);
            m.Write(r.name);
            m.Write(int32_t(r.maxPlayers));
            m.Write(int32_t(r.players));
        }
    });
}

// The index is 16 bits wide while the player ids and their count are 32. The order of ids matters,
// because the client takes the first one as the room's host.
Message RoomEntered(uint16_t index, int own, const std::vector<int32_t>& ids) {
    return Incoming(RelayTag::RoomEntered, [&](Message& m) {
        m.Write(std::string("01234"));
        m.Write(std::string("0.1.0"));
        m.Write(std::string("Lobby"));
        m.Write(int32_t(4));
        m.Write(true);
        m.Write(index);
        m.Write(int32_t(own));
        m.Write(int32_t(ids.size()));
        for (int32_t id : ids) m.Write(id);
    });
}

// Carries the case number, the payload and the sender. The client's own outgoing game message is
// laid out differently, with the room index in front and no sender.
Message GameMessage(int caseNumber, const std::vector<uint8_t>& payload, int sender) {
    return Incoming(RelayTag::GameMessage, [&](Message& m) {
        m.Write(int32_t(caseNumber));
        m.Write(payload);
        m.Write(int32_t(sender));
    });
}

// Connected to a raw loopback peer standing in for the relay, so requests
// can be read byte for byte and the transport reports connected.
class ClientScrTest : public ::testing::Test {
protected:
    // The port has to be set before connecting, and the peer must accept before the transport can
    // report a connection. A fatal failure here keeps the test body from running.
    void SetUp() override {
        c.ServerPort = peer.port();
        c.ConnectToServer();
        ASSERT_TRUE(peer.Accept());
        ASSERT_TRUE(StepUntil([&] { return p.transport->IsConnected(); }));
    }
    // Real sockets need real time, so a short sleep follows each game step. The condition is asked
    // once more at the end, which lets success on the last step count.
    bool StepUntil(const std::function<bool()>& pred) {
        for (int i = 0; i < 2000 && !pred(); ++i) {
            p.Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return pred();
    }
    // The next frame from the client, header included; empty on timeout.
    std::vector<uint8_t> NextFrame() {
        // The game keeps stepping while it waits, since an answer to a relay message is sent from
        // the client's own frames.
        for (int i = 0; i < 2000 && !peer.Readable(1); ++i) p.Step();
        auto head = peer.ReadExact(4);
        if (head.size() != 4) return {};
        // The frame length is sent with its highest byte first, so 0, 0, 0, 6 announces six bytes.
        // The numbers inside the message run the other way, lowest byte first.
        size_t n =
            (size_t(head[0]) << 24) | (size_t(head[1]) << 16) | (size_t(head[2]) << 8) | head[3];
        auto body = peer.ReadExact(n);
        head.insert(head.end(), body.begin(), body.end());
        return head;
    }
    // Goes through the socket and so needs steps to arrive, whereas Inject calls the handler
    // directly and its effects can be checked before a frame has run.
    void Send(Message m) { peer.SendFrame(m.Bytes); }
    // Enters as player 5, alone in the room with index 3. That index is what later requests show
    // as the bytes 3, 0.
    void EnterRoom() {
        Send(RoomEntered(3, 5, {5}));
        ASSERT_TRUE(StepUntil([&] { return p.match->IsSocketConnected; }));
    }

    LoopbackPeer peer;
    NetPlayer p{"p", 2021};
    // Refers to the client owned by the member above, so the order of declaration matters. The
    // peer is declared first and therefore outlives the client at teardown.
    ClientScr& c = *p.client;
    void Inject(Message m) { c.OnMessageRecieved(m); }
};

TEST(ClientScrDefaults, FieldsAndGameId) {
    Engine engine(EngineConfig{.name = "defaults", .inMemorySettings = true});
    GameObject* obj = engine.CreateGameObject("GeneralObj");
    auto* t = obj->AddComponent<DarkRiftClient>();
    auto* c = obj->AddComponent<ClientScr>();
    auto* n = obj->AddComponent<NakamaNetwork>();
    // One step lets the components find each other and the match layer fill in the version, which
    // the checks below rely on.
    engine.Step(kDt);
    EXPECT_EQ(c->ServerIP, "127.0.0.1");
    EXPECT_EQ(c->ServerPort, 2021);
    EXPECT_EQ(c->GameId, "KarvothCoop1");
    EXPECT_EQ(c->GameId.size(), 12u);
    EXPECT_EQ(c->AppVersion, engine.platform().version) << "set by the match layer at start";
    EXPECT_EQ(c->_NakamaNetwork, n);
    EXPECT_EQ(c->_DarkRiftClient, t);
    EXPECT_EQ(t->MaxSize, 20000);
    EXPECT_EQ(n->PlayersNumber, 1) << "at least 1 with an empty player list";
}

TEST(ClientScrDefaults, StoredGameIdOverridesTheDefault) {
    Engine engine(EngineConfig{.name = "stored", .inMemorySettings = true});
    // The id is stored before the component exists, so it is already there when the client starts
    // and reads it.
    engine.settings().SetString("GameId", "OtherGame123");
    GameObject* obj = engine.CreateGameObject("Anything");
    obj->AddComponent<DarkRiftClient>();
    auto* c = obj->AddComponent<ClientScr>();
    engine.Step(kDt);
    EXPECT_EQ(c->GameId, "OtherGame123");
}

// A case gives the rooms the relay reports and how many must survive. The version "mine" is a
// marker that the test replaces with the client's real one, which is known only at run time.
struct FilterCase {
    const char* name;
    std::vector<RoomEntry> rooms;
    size_t kept;
};

class RoomListFilter : public ClientScrTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(RoomListFilter, KeepsOnlyVisibleOpenRoomsOfThisVersion) {
    const FilterCase& fc = GetParam();
    std::string mine = c.AppVersion;
    std::vector<RoomEntry> rooms = fc.rooms;
    for (auto& r : rooms)
        if (r.version == "mine") r.version = mine;
    Inject(RoomList(rooms));
    // RoomsCount holds the number of rooms the relay reported, while the list holds those left
    // after filtering.
    EXPECT_EQ(c.RoomsCount, int(rooms.size()));
    ASSERT_EQ(c.RoomsGotList.size(), fc.kept);
    // The match layer hears of the list in a later frame, and the event carries the filtered
    // count, not the reported one.
    ASSERT_TRUE(StepUntil([&] { return p.Saw("OnMatchFound:" + std::to_string(fc.kept)); }));
    for (const Room& r : p.lastRoomList) {
        EXPECT_EQ(r.AppVersion, mine);
        EXPECT_TRUE(r.IsOpen);
        EXPECT_TRUE(r.IsVisible);
    }
}

// In the first case each room breaks a single condition: hidden, closed or of another version. If
// one of the three checks were lost, its room would be kept and the count would no longer be 0.
INSTANTIATE_TEST_SUITE_P(
    Rooms, RoomListFilter,
    ::testing::Values(
        FilterCase{"HiddenClosedForeign",
                   {{false, true, "mine", "Lobby", "11111", 4, 1},
                    {true, false, "mine", "Lobby", "22222", 4, 1},
                    {true, true, "other", "Lobby", "33333", 4, 1}},
                   0},
        FilterCase{"VersionIsCaseSensitive", {{true, true, "MINE", "Lobby", "44444", 4, 1}}, 0},
        FilterCase{
            "Kept",
            {{true, true, "mine", "Level3", "55555", 4, 3}, {false, false, "mine", "x", "6", 2, 1}},
            1},
        FilterCase{"Empty", {}, 0}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(ClientScrTest, KeptRoomCarriesItsFields) {
    Inject(RoomList({{true, true, c.AppVersion, "Level3", "55555", 4, 3}}));
    ASSERT_EQ(c.RoomsGotList.size(), 1u);
    const Room& r = c.RoomsGotList[0];
    EXPECT_EQ(r.Name, "55555");
    EXPECT_EQ(r.GameMode, "Level3");
    EXPECT_EQ(r.MaxPlayers, 4);
    EXPECT_EQ(r.PlayersCount, 3);
}

TEST_F(ClientScrTest, RoomEnteredSetsTheRoomAtOnceAndNotifiesLater) {
    Inject(RoomEntered(7, 12, {5, 12, 9}));
    // The client's own room data is set inside the handler, before a frame runs. The match layer
    // learns of it from the queue at the next step, so its flag is still false below.
    ASSERT_TRUE(c.CurrentRoom.has_value());
    EXPECT_EQ(c.CurrentRoom->Name, "01234");
    EXPECT_EQ(c.CurrentRoom->GameMode, "Lobby");
    EXPECT_EQ(c.CurrentRoom->MaxPlayers, 4);
    EXPECT_EQ(c.CurrentRoom->IndexServerArray, 7);
    EXPECT_EQ(c.LocalPlayer, 12);
    EXPECT_EQ(c.NumberPlayers, 3);
    EXPECT_EQ(c.PlayerList, (std::vector<int32_t>{5, 12, 9}));
    EXPECT_FALSE(p.match->IsSocketConnected);
    p.Step();
    EXPECT_TRUE(p.match->IsSocketConnected);
    EXPECT_TRUE(c.InRoom);
    EXPECT_EQ(p.match->RoomName, "01234");
    EXPECT_EQ(p.match->PlayersNumber, 3);
    EXPECT_EQ(p.match->UserID, 12);
}

TEST_F(ClientScrTest, TruncatedRoomEnteredChangesNothing) {
    Message full = RoomEntered(7, 12, {5, 12, 9});
    // Cutting three bytes leaves one byte of the last 32-bit id. Everything before it reads well,
    // so the failure comes at the last possible moment, when a client that stored fields while
    // reading would already have changed its room.
    std::vector<uint8_t> cut(full.Bytes.begin(), full.Bytes.end() - 3);
    Message m(cut);
    EXPECT_THROW(c.OnMessageRecieved(m), WireReadPastEnd);
    EXPECT_FALSE(c.CurrentRoom.has_value());
    EXPECT_TRUE(c.PlayerList.empty());
    // Nothing may be queued either, or the match layer would be told of a room the client never
    // entered.
    EXPECT_TRUE(c.GotMessActionsList.empty());
}

TEST_F(ClientScrTest, PlayerEnteredAndLeftKeepTheListAndAlwaysNotify) {
    Inject(RoomEntered(1, 5, {5, 9}));
    p.Step();
    // Player 9 is already listed, so the list gets no second entry, but a join is still announced.
    Inject(Incoming(RelayTag::PlayerEntered, [](Message& m) { m.Write(int32_t(9)); }));
    EXPECT_EQ(c.PlayerList, (std::vector<int32_t>{5, 9}));
    // Player 77 was never in the room. The list stays as it is and the departure is announced all
    // the same.
    Inject(Incoming(RelayTag::PlayerLeft, [](Message& m) { m.Write(int32_t(77)); }));
    EXPECT_EQ(c.PlayerList, (std::vector<int32_t>{5, 9}));
    Inject(Incoming(RelayTag::PlayerEntered, [](Message& m) { m.Write(int32_t(3)); }));
    EXPECT_EQ(c.PlayerList, (std::vector<int32_t>{5, 9, 3}));
    Inject(Incoming(RelayTag::PlayerLeft, [](Message& m) { m.Write(int32_t(9)); }));
    EXPECT_EQ(c.PlayerList, (std::vector<int32_t>{5, 3}));
    p.Step();
    EXPECT_TRUE(p.Saw("OnUserLeft:77"));
    EXPECT_TRUE(p.Saw("OnUserLeft:9"));
    // Departures are announced at the next step, joins only some time later. That is why the join
    // of 9 has not shown up yet.
    EXPECT_FALSE(p.Saw("OnUserJoin:9"));
    p.engine->RunFor(0.5f, kDt);
    // The delayed join still comes exactly once, although player 9 has left the list in the
    // meantime.
    EXPECT_EQ(p.Count("OnUserJoin:9"), 1);
    EXPECT_EQ(p.Count("OnUserJoin:3"), 1);
}

TEST_F(ClientScrTest, QueuedNotificationsRunNewestFirstAndAFailingOneIsDropped) {
    Inject(RoomEntered(1, 5, {5, 9}));
    p.Step();
    p.events.clear();
    Inject(GameMessage(3, {1}, 9));
    Inject(GameMessage(99999, {}, 9));  // no string inside: its handler fails
    // Queued last, so it runs first. The failing message then sits in the middle, and the oldest
    // one shows that the queue goes on after a failure.
    Inject(Incoming(RelayTag::PlayerLeft, [](Message& m) { m.Write(int32_t(9)); }));
    ASSERT_EQ(c.GotMessActionsList.size(), 3u);
    p.Step();
    EXPECT_EQ(p.events, (std::vector<std::string>{"OnUserLeft:9", "OnMessage:3:9"}));
    EXPECT_TRUE(c.GotMessActionsList.empty());
    EXPECT_TRUE(p.engine->log().Contains("notification failed"));
    // A second step proves that the queue was emptied, the failed entry included.
    p.Step();
    EXPECT_EQ(p.events.size(), 2u) << "nothing runs twice";
}

TEST_F(ClientScrTest, UnknownTagsAreIgnored) {
    Inject(RoomEntered(1, 5, {5, 9}));
    p.Step();
    p.events.clear();
    // A tag the client does not know queues nothing and leaves both the room and the player list
    // as they were.
    Inject(Incoming(12345, [](Message& m) { m.Write(int32_t(1)); }));
    EXPECT_TRUE(c.GotMessActionsList.empty());
    p.Step();
    EXPECT_TRUE(p.events.empty());
    EXPECT_EQ(c.PlayerList, (std::vector<int32_t>{5, 9}));
    EXPECT_TRUE(p.match->IsSocketConnected);
    // A known message right after still gets through.
    Inject(GameMessage(3, {1}, 9));
    p.Step();
    EXPECT_EQ(p.events, std::vector<std::string>{"OnMessage:3:9"});
}

TEST_F(ClientScrTest, RefusalReachesTheMatchLayer) {
    Inject(Incoming(RelayTag::Refused));
    // The refusal is queued like the other notifications, so the match layer hears of it during
    // this step.
    p.Step();
    EXPECT_EQ(p.Count("OnConnectFailed"), 1);
}

TEST_F(ClientScrTest, AnswersTheIdentifyRequestWithTheGameId) {
    Send(Incoming(RelayTag::Identify));
    auto f = NextFrame();
    // Four bytes of frame length, a six-byte header, two bytes of text length and the 12
    // characters of the id make 24.
    ASSERT_EQ(f.size(), 4u + 6 + 2 + 12);
    // The frame length leaves out its own four bytes: 24 - 4 = 20.
    EXPECT_EQ(f[3], 20);
    // Bytes 8 and 9 hold the tag with its low byte first: 0x2710 is 10000.
    EXPECT_EQ(f[8], 0x10);
    EXPECT_EQ(f[9], 0x27);
    EXPECT_EQ(std::string(f.begin() + 12, f.end()), "KarvothCoop1");
    Send(Incoming(RelayTag::Accepted));
    ASSERT_TRUE(StepUntil([&] { return p.match->IsAuthenticated; }));
    EXPECT_TRUE(c.IsConnected);
    EXPECT_EQ(p.Count("OnConnected"), 1);
}

TEST_F(ClientScrTest, RoomRequestsOutsideARoomSendNothing) {
    // None of these calls may reach the wire. Frames arrive in the order they were sent, so a
    // stray one would be read ahead of the room-list request below.
    c.LeaveRoom();
    c.ChangeGameMode("x");
    c.ChangeRoomOpen(false);
    c.ChangeRoomVisible(false);
    c.SendMess(3, {1}, 65000);
    p.Step();
    // The first frame on the wire is the room-list request: the ten bytes.
    c.AskRooms();
    EXPECT_EQ(NextFrame(),
              (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x06, 0xCE, 0x56, 0x06, 0x00, 0x18, 0x27}));
}

TEST_F(ClientScrTest, RoomRequestsCarryTheRoomIndex) {
    EnterRoom();
    c.CreateRoom("99999", "v", "Lobby", 4, true);  // in a room: nothing is sent
    c.ChangeGameMode("Level1");
    auto f = NextFrame();
    // Frame length 4, header 6, room index 2, text length 2 and the six letters of "Level1" add up
    // to 20 bytes.
    ASSERT_EQ(f.size(), 4u + 6 + 2 + 2 + 6);
    EXPECT_EQ(f[8], 0x1A);  // 10010
    EXPECT_EQ(f[9], 0x27);
    EXPECT_EQ(f[10], 3);  // room index
    EXPECT_EQ(std::string(f.begin() + 14, f.end()), "Level1");
    // The client changes its own copy of the room at once and does not wait for an answer from the
    // relay.
    EXPECT_EQ(c.CurrentRoom->GameMode, "Level1");
    c.LeaveRoom();
    // The body is the six-byte header and the room index, eight bytes in all. The request still
    // carries index 3, although the client's room is empty once the call returns.
    EXPECT_EQ(NextFrame(), (std::vector<uint8_t>{0, 0, 0, 8, 0xCE, 0x56, 8, 0, 0x17, 0x27, 3, 0}));
    EXPECT_FALSE(c.CurrentRoom.has_value());
}

TEST_F(ClientScrTest, GameMessageLayoutAndTheSizeLimit) {
    EnterRoom();
    // A game message needs 18 bytes besides its payload: header 6, room index 2, the 65000 value
    // 4, case number 4 and payload length 2. So 19986 + 18 = 20004, which is over the limit.
    c.SendMess(4, std::vector<uint8_t>(19986, 0xEE), 65000);  // does not fit 20000
    EXPECT_TRUE(p.engine->log().Contains("Cant Send Message"));
    c.SendMess(4, {0xAA, 0xBB}, 65000);
    auto f = NextFrame();
    std::vector<uint8_t> expect = {0,    0,    0, 20, 0xCE, 0x56, 20, 0, 0x16, 0x27, 3,    0,
                                   0xE8, 0xFD, 0, 0,  4,    0,    0,  0, 2,    0,    0xAA, 0xBB};
    EXPECT_EQ(f, expect) << "the oversized message never reached the wire";
    // The largest payload that fits makes a message of exactly 20000 bytes.
    c.SendMess(4, std::vector<uint8_t>(19982, 0xEE), 65000);
    // 19982 + 18 is exactly 20000, and the four bytes of frame length bring the frame to 20004.
    f = NextFrame();
    ASSERT_EQ(f.size(), 20004u);
    // The message length inside the header is 0x4E20, which is 20000, with the low byte first.
    EXPECT_EQ(f[6], 0x20);
    EXPECT_EQ(f[7], 0x4E);
}

TEST_F(ClientScrTest, PingsAreAnsweredExceptWhilePaused) {
    EnterRoom();
    // An answered ping sets the counter back to 0, so a starting value of 2 shows whether an
    // answer was given.
    c.PingCounter = 2;
    c.OnApplicationPause(true);
    Send(Incoming(RelayTag::Ping));
    Send(Incoming(RelayTag::RoomList,
                  [](Message& m) { m.Write(int32_t(0)); }));  // marks the ping as handled
    ASSERT_TRUE(StepUntil([&] { return p.Saw("OnMatchFound:0"); }));
    EXPECT_EQ(c.PingCounter, 2);
    c.OnApplicationPause(false);
    Send(Incoming(RelayTag::Ping));
    ASSERT_TRUE(StepUntil([&] { return c.PingCounter == 0; }));
    // This is the first frame read since entering the room, so it also shows that the ping
    // received while paused was not answered late.
    EXPECT_EQ(NextFrame(), (std::vector<uint8_t>{0, 0, 0, 6, 0xCE, 0x56, 6, 0, 0x51, 0xC3}));
}

TEST_F(ClientScrTest, BadFrameLengthDisconnectsOnce) {
    Send(Incoming(RelayTag::Accepted));
    ASSERT_TRUE(StepUntil([&] { return p.match->IsAuthenticated; }));
    // A frame length of zero cannot hold a message, and the client ends the connection because of
    // it.
    peer.SendFrame(0, {});
    ASSERT_TRUE(StepUntil([&] { return p.Saw("OnPhoDisconnected"); }));
    // The extra steps give a second disconnect notice time to appear, so that the count below
    // means something.
    for (int i = 0; i < 10; ++i) p.Step();
    EXPECT_EQ(p.Count("OnPhoDisconnected"), 1);
    EXPECT_FALSE(c.IsConnected);
    EXPECT_FALSE(p.match->IsAuthenticated);
}

TEST_F(ClientScrTest, MessageTooShortForItsHeaderIsDroppedAlone) {
    // The frame itself is sound, but its three bytes cannot hold the six-byte header. The next
    // frame still begins where it should, so one message is lost and the connection goes on.
    peer.SendFrame({0xCE, 0x56, 0x03});
    Send(Incoming(RelayTag::Accepted));
    ASSERT_TRUE(StepUntil([&] { return p.match->IsAuthenticated; }));
    EXPECT_TRUE(p.transport->IsConnected());
    EXPECT_TRUE(p.engine->log().Contains("listener failed"));
}

TEST(ClientScrLocalTest, LocalTestConnectsToLocalhost) {
    LoopbackPeer peer;
    auto engine = std::make_unique<Engine>(EngineConfig{.name = "local", .inMemorySettings = true});
    GameObject* obj = engine->CreateGameObject("GeneralObj");
    obj->AddComponent<DarkRiftClient>();
    ClientScr* c = obj->AddComponent<ClientScr>();
    obj->AddComponent<NakamaNetwork>();
    c->IsLocalTest = true;
    // This name cannot be resolved, so the accepted connection at the end proves that the local
    // address was used.
    c->ServerIP = "relay.invalid";
    c->ServerPort = peer.port();
    // The flag and the address are set before the first step, because the switch to localhost
    // happens when the client starts.
    engine->Step(kDt);
    EXPECT_EQ(c->ServerIP, "localhost");
    c->ConnectToServer();
    EXPECT_TRUE(peer.Accept());
}

// Case 9999 reaches the match layer only from the room's host: the first id
// of the room-entered answer, then after it leaves the smallest id left.
TEST(ClientScrHost, HostAnnouncementOnlyFromTheRulesHost) {
    // No peer is needed here: messages are handed straight to the client, and the queue is
    // inspected without running a frame.
    NetPlayer p{"hostrule", 2021};
    ClientScr& c = *p.client;
    auto inject = [&](Message m) { c.OnMessageRecieved(m); };
    auto announcementsQueued = [&] { return c.GotMessActionsList.size(); };
    inject(RoomEntered(3, 12, {7, 3, 12}));  // host 7 listed first
    EXPECT_EQ(c.HostPlayer, 7);
    // Entering the room has queued an entry too, so the announcements are measured against a fresh
    // count.
    const std::size_t before = announcementsQueued();
    inject(GameMessage(RelayTag::HostAnnouncementCase, {1}, 3));
    EXPECT_EQ(announcementsQueued(), before) << "3 is not host";
    inject(GameMessage(RelayTag::HostAnnouncementCase, {1}, 7));
    EXPECT_EQ(announcementsQueued(), before + 1);
    // A non-host leaving changes nothing; the host leaving hands over to 3.
    inject(Incoming(RelayTag::PlayerLeft, [](Message& m) { m.Write(int32_t(12)); }));
    EXPECT_EQ(c.HostPlayer, 7);
    inject(Incoming(RelayTag::PlayerEntered, [](Message& m) { m.Write(int32_t(20)); }));
    // With 12 and 7 gone, players 3 and 20 remain. The smaller id takes over, whatever the order
    // of joining.
    inject(Incoming(RelayTag::PlayerLeft, [](Message& m) { m.Write(int32_t(7)); }));
    EXPECT_EQ(c.HostPlayer, 3);
    // Joins and departures add to the queue as well, so the count is taken again before the next
    // announcements.
    const std::size_t after = announcementsQueued();
    inject(GameMessage(RelayTag::HostAnnouncementCase, {1}, 20));
    EXPECT_EQ(announcementsQueued(), after);
    // Player 3 was turned down above while 7 was host. The same message gets through now that the
    // role has passed on.
    inject(GameMessage(RelayTag::HostAnnouncementCase, {1}, 3));
    EXPECT_EQ(announcementsQueued(), after + 1);
    // Other cases pass from anyone.
    inject(GameMessage(5, {1}, 20));
    EXPECT_EQ(announcementsQueued(), after + 2);
}

}  // namespace
}  // namespace karvoth::testing
