// The relay server over real loopback TCP.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>
#include <system_error>

#include "support/RelayFixture.h"

namespace karvoth::testing {
namespace {

// ---------------------------------------------------------------- identify

TEST_F(RelayFixture, AcceptsItsGameIdAndRefusesOthersThenCloses) {
    StartServer();
    TestClient good(server_->port());
    EXPECT_EQ(good.Identify(), RelayTag::Accepted);

    // A refused client first gets the answer and then sees the connection close, so the tag has to
    // be read before WaitClosed.
    TestClient bad(server_->port());
    EXPECT_EQ(bad.Identify("SomeOtherGam"), RelayTag::Refused);
    EXPECT_TRUE(bad.WaitClosed());
    EXPECT_TRUE(LogContains("wrong game id"));
    // The accepted one is unaffected.
    EXPECT_TRUE(good.AskRooms().empty());
}

TEST_F(RelayFixture, ConfiguredGameIdIsTheOneAccepted) {
    RelayConfig config;
    config.gameId = "OtherGameId1";
    StartServer(config);
    TestClient a(server_->port());
    EXPECT_EQ(a.Identify("OtherGameId1"), RelayTag::Accepted);
    TestClient b(server_->port());
    // The configured id replaces the default one instead of being added to it, so the default that
    // Identify() sends is now refused.
    EXPECT_EQ(b.Identify(), RelayTag::Refused);
}

TEST_F(RelayFixture, RequestsBeforeIdentificationAreDropped) {
    StartServer();
    TestClient c(server_->port());
    // The relay speaks first. The handshake is done by hand here instead of with Identify(), so
    // that two requests can be slipped in between the relay's question and the answer.
    ASSERT_EQ(c.ReceiveTag(), RelayTag::Identify);
    c.RequestCreate("11111");
    c.SendTag(RelayTag::RoomList);
    Message id(RelayTag::Identify, 20000);
    id.Write(std::string(kDefaultGameId));
    c.Send(id);
    // Nothing was answered before the accept: the next message is 10001.
    EXPECT_EQ(c.ReceiveTag(), RelayTag::Accepted);
    // The two are the create and the room list. Dropped means counted but not answered, and the
    // connection stays open.
    EXPECT_EQ(server_->stats().dropped, 2);
    // An empty list shows that the early create wasn't kept and carried out after the accept.
    EXPECT_TRUE(c.AskRooms().empty());
}

TEST_F(RelayFixture, ConnectionThatNeverIdentifiesIsClosed) {
    RelayConfig config;
    config.identifyTimeout = 200ms;
    StartServer(config);
    TestClient c(server_->port());
    // The wait is far longer than the 200 ms timeout so that a slow machine doesn't fail the test;
    // it ends as soon as the relay closes.
    EXPECT_TRUE(c.WaitClosed(5000ms));
    EXPECT_EQ(server_->stats().closedTimeout, 1);
}

// ---------------------------------------------------------------- rooms

TEST_F(RelayFixture, CreateThenJoinAnnouncesEachSide) {
    // Player() is enough to get an identified client. Tests that need settings of their own call
    // StartServer(config) before their first Player().
    auto host = Player();
    auto guest = Player();
    const RoomEntered created = host->Create("12345", "1.0", "Lobby", 4, true);
    EXPECT_EQ(created.name, "12345");
    EXPECT_EQ(created.appVersion, "1.0");
    EXPECT_EQ(created.gameMode, "Lobby");
    EXPECT_EQ(created.maxPlayers, 4);
    EXPECT_TRUE(created.isVisible);
    EXPECT_EQ(created.players, std::vector<std::int32_t>{created.ownId});

    const RoomEntered joined = guest->Join("12345");
    EXPECT_EQ(joined.index, created.index);
    EXPECT_NE(joined.ownId, created.ownId);
    // The newcomer's list includes itself and comes after the member who was already there, so the
    // order is checked as well as the content.
    EXPECT_EQ(joined.players, (std::vector<std::int32_t>{created.ownId, joined.ownId}));
    EXPECT_EQ(ExpectPlayerEvent(*host, RelayTag::PlayerEntered), joined.ownId);
    // Player ids and AllOthers share the target field of a game message. A player with that id
    // could not be addressed alone, since a message to it would be a broadcast.
    EXPECT_NE(created.ownId, RelayTag::AllOthers);
    EXPECT_NE(joined.ownId, RelayTag::AllOthers);
}

TEST_F(RelayFixture, TwoPlayersExchangeGameMessagesWithEachOthersIds) {
    auto a = Player();
    auto b = Player();
    a->Create("20000");
    b->Join("20000");
    // Takes the join event off a's stream, so that the next thing a reads is b's game message.
    ExpectPlayerEvent(*a, RelayTag::PlayerEntered);

    a->SendGame(b->id, 4, B({1, 2, 3}));
    GameMsg got = ExpectGame(*b);
    EXPECT_EQ(got.caseNumber, 4);
    EXPECT_EQ(got.payload, B({1, 2, 3}));
    EXPECT_EQ(got.sender, a->id);

    b->SendGame(a->id, 7, B({9}));
    got = ExpectGame(*a);
    EXPECT_EQ(got.caseNumber, 7);
    EXPECT_EQ(got.payload, B({9}));
    EXPECT_EQ(got.sender, b->id);
}

TEST_F(RelayFixture, BroadcastReachesEveryOtherMemberButNotTheSender) {
    auto a = Player();
    auto b = Player();
    auto c = Player();
    a->Create("30000");
    b->Join("30000");
    c->Join("30000");
    // Each member hears only of those who join after it: a reads two events, b one for c, and c
    // none.
    ExpectPlayerEvent(*a, RelayTag::PlayerEntered);
    ExpectPlayerEvent(*a, RelayTag::PlayerEntered);
    ExpectPlayerEvent(*b, RelayTag::PlayerEntered);

    a->SendGame(RelayTag::AllOthers, 2, B({5, 6}));
    // Then a message to itself as a barrier: if the broadcast had come back,
    // it would arrive first.
    a->SendGame(a->id, 99, {});
    for (TestClient* p : {b.get(), c.get()}) {
        GameMsg g = ExpectGame(*p);
        EXPECT_EQ(g.caseNumber, 2);
        EXPECT_EQ(g.payload, B({5, 6}));
        EXPECT_EQ(g.sender, a->id);
    }
    EXPECT_EQ(ExpectGame(*a).caseNumber, 99);
}

TEST_F(RelayFixture, DroppedConnectionIsReportedToTheOthers) {
    auto a = Player();
    auto b = Player();
    auto c = Player();
    a->Create("40000");
    b->Join("40000");
    c->Join("40000");
    ExpectPlayerEvent(*a, RelayTag::PlayerEntered);
    ExpectPlayerEvent(*a, RelayTag::PlayerEntered);
    ExpectPlayerEvent(*b, RelayTag::PlayerEntered);
    const std::int32_t gone = a->id;
    // No LeaveRoom is sent. Losing the connection must have the same effect for the others as
    // leaving.
    a->Close();
    EXPECT_EQ(ExpectPlayerEvent(*b, RelayTag::PlayerLeft), gone);
    EXPECT_EQ(ExpectPlayerEvent(*c, RelayTag::PlayerLeft), gone);
    // The room lives on with the two others.
    auto rooms = b->AskRooms();
    ASSERT_EQ(rooms.size(), 1u);
    EXPECT_EQ(rooms[0].playersCount, 2);
}

TEST_F(RelayFixture, LeaveRoomReportsAndEmptyRoomIsRemovedAtOnce) {
    auto a = Player();
    auto b = Player();
    a->Create("50000");
    b->Join("50000");
    ExpectPlayerEvent(*a, RelayTag::PlayerEntered);

    Message leave(RelayTag::LeaveRoom, 20000);
    leave.Write(b->room);
    b->Send(leave);
    EXPECT_EQ(ExpectPlayerEvent(*a, RelayTag::PlayerLeft), b->id);

    Message leave2(RelayTag::LeaveRoom, 20000);
    leave2.Write(a->room);
    a->Send(leave2);
    // Requests on one connection are handled in order, so this list is made after the leave. It
    // checks that the room is gone without any waiting.
    EXPECT_TRUE(a->AskRooms().empty());
    // The name is free again.
    EXPECT_EQ(b->Create("50000").players.size(), 1u);
}

TEST_F(RelayFixture, RoomListShowsModeCapacityAndCountButNotPrivateRooms) {
    auto a = Player();
    auto b = Player();
    auto p = Player();
    auto q = Player();
    auto asker = Player();
    a->Create("10001", "1.0", "Lobby", 4, true);
    b->Join("10001");
    ExpectPlayerEvent(*a, RelayTag::PlayerEntered);
    // The capacity of 2 leaves exactly one place, which q takes at the end.
    p->Create("77777", "1.0", "Lobby", 2, false);  // private
    // The mode shown is the current one.
    Message mode(RelayTag::ChangeGameMode, 20000);
    mode.Write(a->room);
    mode.Write(std::string("Level2"));
    a->Send(mode);
    a->AskRooms();  // the change is handled before the asker asks

    auto rooms = asker->AskRooms();
    ASSERT_EQ(rooms.size(), 1u);
    EXPECT_EQ(rooms[0].name, "10001");
    EXPECT_EQ(rooms[0].gameMode, "Level2");
    EXPECT_EQ(rooms[0].maxPlayers, 4);
    EXPECT_EQ(rooms[0].playersCount, 2);
    EXPECT_EQ(rooms[0].appVersion, "1.0");
    EXPECT_TRUE(rooms[0].isVisible);
    EXPECT_TRUE(rooms[0].isOpen);

    // Private but joinable by its name.
    const RoomEntered joined = q->Join("77777");
    EXPECT_FALSE(joined.isVisible);
    EXPECT_EQ(joined.players.size(), 2u);
}

TEST_F(RelayFixture, VisibilityAndOpennessChangesAreStored) {
    auto a = Player();
    auto asker = Player();
    a->Create("60000");
    Message closeIt(RelayTag::ChangeRoomOpen, 20000);
    closeIt.Write(a->room);
    closeIt.Write(false);
    a->Send(closeIt);
    // The answer to this list tells that the relay has handled the change before it. Without it
    // the asker, on another connection, could be served first and still see the room open.
    a->AskRooms();
    auto rooms = asker->AskRooms();
    ASSERT_EQ(rooms.size(), 1u);
    EXPECT_FALSE(rooms[0].isOpen);

    Message hide(RelayTag::ChangeRoomVisible, 20000);
    hide.Write(a->room);
    hide.Write(false);
    a->Send(hide);
    a->AskRooms();
    // The room still exists and a is still in it; it's only left out of the list.
    EXPECT_TRUE(asker->AskRooms().empty());
}

TEST_F(RelayFixture, LongRoomListStaysWithinOneMessageJoinableRoomsFirst) {
    // 80 rooms with 255-byte names need more than 20000 bytes; the first ten
    // are closed, so they are the ones left out (after the open ones, as many
    // as fit).
    std::vector<std::unique_ptr<TestClient>> hosts;
    for (int i = 0; i < 80; ++i) {
        auto h = Player();
        // The names must differ, and i % 26 alone repeats after 26 rooms. The first three
        // characters are therefore replaced by a number from 100 to 179: rooms 0 and 26 share the
        // letter a but start with 100 and 126.
        std::string name(255, 'a' + static_cast<char>(i % 26));
        name.replace(0, 3, std::to_string(100 + i));
        h->Create(name);
        if (i < 10) {
            Message closeIt(RelayTag::ChangeRoomOpen, 20000);
            closeIt.Write(h->room);
            closeIt.Write(false);
            h->Send(closeIt);
            // Waits until the room is closed in the relay, so that all ten are closed before the
            // list is asked for.
            h->AskRooms();
        }
        // The clients must stay alive, since a room is removed as soon as its last player is gone.
        hosts.push_back(std::move(h));
    }
    auto asker = Player();
    asker->SendTag(RelayTag::RoomList);
    auto m = asker->Receive();
    ASSERT_TRUE(m);
    // All 80 names alone take 80 * 255 = 20400 bytes, so they can't fit. The 70 open rooms need 70
    // * 255 = 17850 for their names, which leaves 2150 bytes for their other fields and for a few
    // closed rooms.
    EXPECT_LE(m->Bytes.size(), 20000u);
    const std::int32_t count = m->ReadInt();
    EXPECT_LT(count, 80);
    int open = 0;
    bool closedSeen = false;
    for (std::int32_t i = 0; i < count; ++i) {
        // The entry is read field by field in wire order. The values not needed here must still be
        // read, or the next entry would start at the wrong place.
        m->ReadBoolean();
        const bool isOpen = m->ReadBoolean();
        EXPECT_FALSE(isOpen && closedSeen) << "an open room after a closed one";
        closedSeen = closedSeen || !isOpen;
        open += isOpen ? 1 : 0;
        m->ReadString();
        m->ReadString();
        m->ReadString();
        m->ReadInt();
        m->ReadInt();
    }
    EXPECT_EQ(open, 70);  // every joinable room made it
}

TEST_F(RelayFixture, TheTenBytesOfARoomListRequestAreAnswered) {
    auto a = Player();
    a->Create("13579");
    // The bytes are written out instead of built with Message, so a change made to the writer and
    // the parser alike would still fail here.
    a->SendRaw(B({0x00, 0x00, 0x00, 0x06, 0xCE, 0x56, 0x06, 0x00, 0x18, 0x27}));
    auto m = a->Receive();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Tag, RelayTag::RoomList);
    EXPECT_EQ(m->ReadInt(), 1);
}

// A request the relay must refuse. act is a plain function pointer, so the lambdas can't capture
// and work only through the three clients. The text in what is more than a label: the test
// searches it for "while in a room" to find out which client made the request, so rewording a row
// can change what is checked.
struct RefusalCase {
    const char* what;
    // Sets the scene up with `host` (already in room "R1", capacity 2) and
    // makes `other` (identified) send the request to be refused.
    void (*act)(TestClient& host, TestClient& other, TestClient& third);
};

const RefusalCase kRefusals[] = {
    {"create a name that exists", [](TestClient&, TestClient& o, TestClient&) { o.RequestCreate("R1"); }},
    {"join a missing room", [](TestClient&, TestClient& o, TestClient&) { o.RequestJoin("nope"); }},
    {"join a closed room",
     [](TestClient& h, TestClient& o, TestClient&) {
         Message m(RelayTag::ChangeRoomOpen, 20000);
         m.Write(h.room);
         m.Write(false);
         h.Send(m);
         h.AskRooms();  // processed before the join
         o.RequestJoin("R1");
     }},
    {"join a full room",
     [](TestClient&, TestClient& o, TestClient& t) {
         // The host and t fill both places. Join waits for its answer, so the room is full before
         // o asks.
         t.Join("R1");
         o.RequestJoin("R1");
     }},
    {"join with another version", [](TestClient&, TestClient& o, TestClient&) { o.RequestJoin("R1", "2.0"); }},
    {"create while in a room", [](TestClient& h, TestClient&, TestClient&) { h.RequestCreate("R2"); }},
    {"join while in a room", [](TestClient& h, TestClient&, TestClient&) { h.RequestJoin("R1"); }},
    {"create with no capacity", [](TestClient&, TestClient& o, TestClient&) { o.RequestCreate("R3", "1.0", "Lobby", 0); }},
    {"create with an empty name", [](TestClient&, TestClient& o, TestClient&) { o.RequestCreate(""); }},
};

class RelayRefusals : public RelayFixture, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RelayRefusals, AnswersTenThousandTwoAndChangesNothing) {
    auto host = Player();
    auto other = Player();
    auto third = Player();
    host->Create("R1", "1.0", "Lobby", 2, true);
    GetParam().act(*host, *other, *third);
    // In the "while in a room" cases it is the host, already in R1, that asks and must be refused;
    // in the others it is other. The refusal has to be read from the client that asked.
    const bool hostAsked = std::string(GetParam().what).find("while in a room") != std::string::npos;
    TestClient& refused = hostAsked ? *host : *other;
    EXPECT_EQ(refused.ReceiveTag(), RelayTag::Refused) << GetParam().what;
    // Still connected and usable; the existing room is unchanged.
    auto rooms = refused.AskRooms();
    ASSERT_FALSE(rooms.empty());
    EXPECT_EQ(rooms[0].name, "R1");
    // Exactly one room means that a refused create left nothing behind.
    EXPECT_EQ(server_->stats().rooms, 1);
}

// Cases are named by index because gtest allows only letters, digits and underscores in these
// names, and the texts in what contain spaces.
INSTANTIATE_TEST_SUITE_P(Relay, RelayRefusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& p) { return "Case" + std::to_string(p.index); });

TEST_F(RelayFixture, RoomCapacityIsItsMaxPlayers) {
    auto a = Player();
    a->Create("cap3", "1.0", "Lobby", 3);
    auto b = Player();
    auto c = Player();
    auto d = Player();
    b->Join("cap3");
    c->Join("cap3");
    // The creator counts towards the capacity: a, b and c fill the three places, and d is the
    // fourth.
    d->RequestJoin("cap3");
    EXPECT_EQ(d->ReceiveTag(), RelayTag::Refused);
}

// ---------------------------------------------------------------- membership

TEST_F(RelayFixture, MembershipViolationsAreDroppedAndLogged) {
    auto a = Player();
    auto b = Player();
    auto x = Player();
    auto y = Player();
    a->Create("A");
    b->Join("A");
    ExpectPlayerEvent(*a, RelayTag::PlayerEntered);
    x->Create("X");
    y->Join("X");
    ExpectPlayerEvent(*x, RelayTag::PlayerEntered);
    // If both rooms had the same index, the requests below would be legitimate and the test would
    // prove nothing, so it stops here.
    ASSERT_NE(a->room, x->room);

    // a (room A) names room X, targets a player of X, and tries to change,
    // and leave, room X.
    a->SendGameTo(x->room, RelayTag::AllOthers, 1, B({1}));
    a->SendGameTo(x->room, x->id, 1, B({1}));
    a->SendGame(y->id, 1, B({1}));  // own room index, foreign target
    Message vis(RelayTag::ChangeRoomVisible, 20000);
    vis.Write(x->room);
    vis.Write(false);
    a->Send(vis);
    Message mode(RelayTag::ChangeGameMode, 20000);
    mode.Write(x->room);
    mode.Write(std::string("Hacked"));
    a->Send(mode);
    Message open(RelayTag::ChangeRoomOpen, 20000);
    open.Write(x->room);
    open.Write(false);
    a->Send(open);
    Message leave(RelayTag::LeaveRoom, 20000);
    leave.Write(x->room);
    a->Send(leave);
    // a gets its list only after its seven requests have been handled, and it shows that a is
    // still connected: such requests are dropped, not punished.
    a->AskRooms();  // everything above has been handled

    // Barriers: the first thing x and y get is their own room's message.
    y->SendGame(RelayTag::AllOthers, 42, {});
    EXPECT_EQ(ExpectGame(*x).caseNumber, 42);
    x->SendGame(RelayTag::AllOthers, 43, {});
    EXPECT_EQ(ExpectGame(*y).caseNumber, 43);
    // a is still in A, and b got nothing from a's attempts.
    a->SendGame(b->id, 44, {});
    EXPECT_EQ(ExpectGame(*b).caseNumber, 44);

    auto rooms = y->AskRooms();
    // Both rooms are still listed, so the attempt to hide X had no effect. The loop checks the
    // same for its openness and mode.
    ASSERT_EQ(rooms.size(), 2u);
    for (const auto& r : rooms) {
        EXPECT_TRUE(r.isOpen);
        EXPECT_EQ(r.gameMode, "Lobby");
    }
    // Three game messages plus the visibility, mode, open and leave requests make seven.
    EXPECT_EQ(server_->stats().dropped, 7);
    // The first text belongs to requests naming another room's index, the second to a message with
    // a's own room index but a target outside it.
    EXPECT_TRUE(LogContains("not its own room"));
    EXPECT_TRUE(LogContains("not in its room"));
}

TEST_F(RelayFixture, RoomRequestsOutsideAnyRoomAreDropped) {
    auto a = Player();
    a->SendGameTo(0, RelayTag::AllOthers, 1, {});
    Message leave(RelayTag::LeaveRoom, 20000);
    leave.Write(std::uint16_t{0});
    a->Send(leave);
    // The list is answered as usual, so neither request closed the connection or got a reply that
    // would have come first.
    a->AskRooms();
    EXPECT_EQ(server_->stats().dropped, 2);
}

// ---------------------------------------------------------------- bad input

struct BadInputCase {
    const char* what;
    Bytes bytes;
};

// Puts a correct frame length in front, so that the frame is accepted and the fault lies in the
// message inside. The rows about the frame length itself send raw bytes instead.
Bytes Framed(Bytes message) { return wire::EncodeFrame(message); }

// The inputs come from a function because cut has to be patched before it is used.
std::vector<BadInputCase> BadInputs() {
    // A 10006 cut inside its byte array.
    Bytes cut = {0xCE, 0x56, 0, 0, 0x16, 0x27, 0, 0, 0xE8, 0xFD, 0, 0, 1, 0, 0, 0, 10, 0, 1, 2};
    // The size word is set to the real length, 20. Otherwise the header check would reject the
    // message and the shortened fields would never be reached.
    cut[2] = static_cast<std::uint8_t>(cut.size());
    Bytes wrongCheck = {0x00, 0x00, 6, 0, 0x18, 0x27};
    // The message has 6 bytes but its size word says 9.
    Bytes wrongSize = {0xCE, 0x56, 9, 0, 0x18, 0x27};
    return {
        {"frame length 0", {0, 0, 0, 0}},
        {"frame length 20001", {0, 0, 0x4E, 0x21}},
        {"negative frame length", {0xFF, 0xFF, 0xFF, 0xFF}},
        {"message shorter than its header", Framed({0xCE, 0x56, 3})},
        {"wrong check number", Framed(wrongCheck)},
        {"size word not the frame length", Framed(wrongSize)},
        {"fields cut short", Framed(cut)},
    };
}

class RelayBadInput : public RelayFixture, public ::testing::WithParamInterface<BadInputCase> {};

TEST_P(RelayBadInput, ClosesOnlyItsSender) {
    auto a = Player();
    auto b = Player();
    auto bad = Player();
    a->Create("B1");
    b->Join("B1");
    bad->Join("B1");
    ExpectPlayerEvent(*a, RelayTag::PlayerEntered);
    ExpectPlayerEvent(*a, RelayTag::PlayerEntered);
    ExpectPlayerEvent(*b, RelayTag::PlayerEntered);
    const std::int32_t badId = bad->id;

    // The bytes go out as they are, past the framing that Send would do. bad is in a room with two
    // others, so the test can see both that it's thrown out and that they stay.
    bad->SendRaw(GetParam().bytes);
    EXPECT_TRUE(bad->WaitClosed()) << GetParam().what;
    EXPECT_EQ(ExpectPlayerEvent(*a, RelayTag::PlayerLeft), badId);
    EXPECT_EQ(ExpectPlayerEvent(*b, RelayTag::PlayerLeft), badId);
    a->SendGame(b->id, 5, B({1}));
    EXPECT_EQ(ExpectGame(*b).sender, a->id);
    // The close is counted under its own cause, once.
    EXPECT_EQ(server_->stats().closedBadInput, 1);
}

INSTANTIATE_TEST_SUITE_P(Relay, RelayBadInput, ::testing::ValuesIn(BadInputs()),
                         [](const auto& p) { return "Case" + std::to_string(p.index); });

TEST_F(RelayFixture, LargestMessageIsForwardedIntact) {
    auto a = Player();
    auto b = Player();
    a->Create("big");
    b->Join("big");
    ExpectPlayerEvent(*a, RelayTag::PlayerEntered);
    // 6 header + 2 room + 4 target + 4 case + 2 length + payload = 20000.
    Bytes payload(20000 - 18);
    // The pattern repeats only after 256 bytes, so lost or shifted bytes would show up in the
    // comparison, which a constant fill could hide.
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i * 7);
    a->SendGame(b->id, 3, payload);
    GameMsg g = ExpectGame(*b);
    EXPECT_EQ(g.payload, payload);
    EXPECT_EQ(g.sender, a->id);
}

TEST_F(RelayFixture, StreamSplitIntoSingleBytesIsReassembled) {
    auto a = Player();
    auto b = Player();
    a->Create("split");
    b->Join("split");
    ExpectPlayerEvent(*a, RelayTag::PlayerEntered);
    Message m(RelayTag::GameMessage, 20000);
    m.Write(a->room);
    m.Write(b->id);
    m.Write(std::int32_t{11});
    m.Write(B({7, 8, 9}));
    // SendRaw takes finished bytes, so the message has to be ended and framed by hand here.
    m.EndWriting();
    Bytes wire = wire::EncodeFrame(m.Bytes);
    // The frame has 4 length bytes and a 21-byte message, so it goes out in 25 sends. The relay
    // has to keep a partial length and a partial message between reads.
    for (std::uint8_t byte : wire) a->SendRaw({byte});
    GameMsg g = ExpectGame(*b);
    EXPECT_EQ(g.caseNumber, 11);
    EXPECT_EQ(g.payload, B({7, 8, 9}));
}

// ---------------------------------------------------------------- limits

TEST_F(RelayFixture, ClientThatStopsReadingIsDroppedOthersUnaffected) {
    RelayConfig config;
    // 256 KiB is 262144 bytes, so a queue of 14 payloads of 19000 bytes is over the limit. What
    // the socket buffers take comes on top, so the drop happens some rounds later.
    config.maxSendQueueBytes = 256 * 1024;
    StartServer(config);
    auto host = Player();
    host->Create("slow");
    TestClient slow(server_->port(), 4096);
    ASSERT_EQ(slow.Identify(), RelayTag::Accepted);
    slow.Join("slow");
    auto fast = Player();
    fast->Join("slow");
    ExpectPlayerEvent(*host, RelayTag::PlayerEntered);
    ExpectPlayerEvent(*host, RelayTag::PlayerEntered);
    ExpectPlayerEvent(slow, RelayTag::PlayerEntered);

    // Flood: slow never reads, fast reads everything.
    const Bytes payload(19000, 0xAB);
    int delivered = 0;
    bool slowDropped = false;
    // fast reads each message before the next one is sent, so only slow falls behind. The bound of
    // 2000 rounds, 38 MB of payload, ends the test if slow is never dropped.
    for (int i = 0; i < 2000 && !slowDropped; ++i) {
        host->SendGame(RelayTag::AllOthers, i, payload);
        GameMsg g = ExpectGame(*fast);
        ASSERT_EQ(g.caseNumber, i);
        ++delivered;
        slowDropped = server_->stats().closedSlow > 0;
    }
    ASSERT_TRUE(slowDropped);
    // A broadcast doesn't come back to its sender, so the next thing on the host's stream is the
    // departure of slow.
    EXPECT_EQ(ExpectPlayerEvent(*host, RelayTag::PlayerLeft), slow.id);
    // fast may still have the 10005 in flight after the flood messages.
    EXPECT_EQ(ExpectPlayerEvent(*fast, RelayTag::PlayerLeft), slow.id);
    host->SendGame(fast->id, 1, B({1}));
    EXPECT_EQ(ExpectGame(*fast).payload, B({1}));
}

TEST_F(RelayFixture, ConnectionsPastTheLimitAreClosed) {
    RelayConfig config;
    config.maxConnections = 2;
    StartServer(config);
    auto a = Player();
    auto b = Player();
    TestClient c(server_->port());
    EXPECT_TRUE(c.WaitClosed());
    a.reset();
    // A slot is free again once the relay has seen the close.
    std::unique_ptr<TestClient> d;
    bool asked = false;
    // The relay notices a's close a little later, so an early attempt may still be turned away; it
    // then gets no Identify and the loop tries again. The pauses add up to about one second at
    // most.
    for (int i = 0; i < 200 && !asked; ++i) {
        d = std::make_unique<TestClient>(server_->port());
        auto m = d->Receive();
        asked = m && m->Tag == RelayTag::Identify;
        if (!asked) std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(asked);
    EXPECT_TRUE(b->AskRooms().empty());
}

TEST_F(RelayFixture, SilentPlayerIsDroppedAndReported) {
    RelayConfig config;
    config.pingInterval = 50ms;
    // 400 ms covers about eight pings at 50 ms, so a player that answers stays well inside the
    // timeout while a silent one runs into it.
    config.idleTimeout = 400ms;
    StartServer(config);
    auto live = Player();
    auto silent = Player();
    live->Create("idle");
    silent->Join("idle");
    // Switched off only after the join, so the player enters the room normally and then falls
    // silent with its connection still open.
    silent->autoPong = false;
    // live answers pings while it waits; silent says nothing.
    EXPECT_EQ(ExpectPlayerEvent(*live, RelayTag::PlayerEntered), silent->id);
    EXPECT_EQ(ExpectPlayerEvent(*live, RelayTag::PlayerLeft), silent->id);
    EXPECT_TRUE(silent->WaitClosed());
    EXPECT_GE(live->pingsSeen, 1);
    // One timeout in all: live sent no requests while waiting either, and its answers to the pings
    // kept it connected.
    EXPECT_EQ(server_->stats().closedTimeout, 1);
}

TEST_F(RelayFixture, PlayersInRoomsArePinged) {
    RelayConfig config;
    config.pingInterval = 50ms;
    StartServer(config);
    auto a = Player();
    a->Create("ping");
    // ReceiveAny hands over the ping itself, which this test wants to look at.
    auto m = a->ReceiveAny();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Tag, RelayTag::Ping);
    // A ping is just the 6-byte header, with no fields.
    EXPECT_EQ(m->Bytes.size(), 6u);
}

TEST_F(RelayFixture, IdsAreDistinctAndNeverReused) {
    StartServer();
    std::vector<std::int32_t> seen;
    for (int i = 0; i < 5; ++i) {
        auto p = Player();
        // The names alternate between ids0 and ids1, so from the third round on a name is used
        // again. The player's id must still be new.
        const RoomEntered r = p->Create("ids" + std::to_string(i % 2));
        seen.push_back(r.ownId);
        p->Close();
        // Wait until the relay has freed the room so the name can be reused.
        auto probe = Player();
        bool freed = false;
        // Each AskRooms waits for the relay's answer, so the loop needs no sleep. The bound keeps
        // a room that is never freed from hanging the test.
        for (int k = 0; k < 1000 && !freed; ++k) freed = probe->AskRooms().empty();
        ASSERT_TRUE(freed) << "room of player " << i << " never freed";
    }
    std::sort(seen.begin(), seen.end());
    // After sorting, equal ids would be neighbours, so finding no equal pair means that all five
    // differ.
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
}

// ---------------------------------------------------------------- lifecycle

TEST_F(RelayFixture, StopClosesClientsAndCanBeRepeated) {
    auto a = Player();
    server_->Stop();
    EXPECT_TRUE(a->WaitClosed());
    EXPECT_FALSE(server_->running());
    // Stopping a relay that is already stopped must simply return.
    server_->Stop();
}

TEST_F(RelayFixture, StartOnABusyPortThrows) {
    StartServer();
    RelayConfig config;
    // The port is read from the running relay, so the clash is certain whichever port it got.
    config.port = server_->port();
    config.logSink = [](relay::LogLevel, std::string_view) {};
    RelayServer second(config);
    // Constructing the second server opens nothing yet; the port is taken in Start, so the error
    // is expected there. After it the server must not count as running.
    EXPECT_THROW(second.Start(), std::system_error);
    EXPECT_FALSE(second.running());
}

}  // namespace
}  // namespace karvoth::testing
