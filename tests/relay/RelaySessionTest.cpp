// The relay's rules without sockets: requests go into a session, and what
// it decides comes out of a recording outbox.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/wire/Frame.h"
#include "net/wire/RelayMessages.h"
#include "net/wire/RelayTags.h"
#include "relay/RelaySession.h"

namespace karvoth::testing {
namespace {
using namespace karvoth::relay;

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// A frame as the relay writes it, for tests: its tag and its fields.
struct Sent {
    // The id of the client the frame was addressed to, so one recording can hold frames for
    // several clients and still be sorted by receiver.
    std::int32_t to;
    std::uint16_t tag;
    // Bytes 0 and 1 hold the check number, 2 and 3 the size, 4 and 5 the tag; the fields start at
    // byte 6.
    Bytes message;  // without the length word

    // Decodes the stored bytes as the layout the caller names. The recorded tag is not compared
    // with that layout here, so a test asserts the tag first when it matters.
    template <class Layout>
    Layout As() const {
        wire::MessageReader r(message);
        return wire::ReadFields<Layout>(r);
    }
};

class RecordingOutbox final : public Outbox {
public:
    // Copies the bytes out of the span, so a test can read them long after the session has reused
    // or dropped its own buffer.
    void Send(SessionClient& to, std::span<const std::uint8_t> frame) override {
        // Ten bytes are the 4-byte length word plus check, size and tag at two bytes each. A
        // shorter frame would make the tag read below run past the end; the fatal assert returns
        // from Send before that.
        ASSERT_GE(frame.size(), 10u);
        Bytes message(frame.begin() + 4, frame.end());
        // The low byte comes first: 0x74 then 0x27 gives 0x2774, which is 10100. It has to be read
        // before the message is moved into the record.
        const std::uint16_t tag = static_cast<std::uint16_t>(message[4] | message[5] << 8);
        sent.push_back({to.id, tag, std::move(message)});
    }
    // Only notes the request. Nothing here calls back into the session, so a test that wants the
    // client gone from its room calls Closed itself.
    void Close(SessionClient& c, const std::string& reason, CloseCause cause) override {
        closed.push_back({c.id, reason, cause});
    }
    // Keeps the carried request itself, so a test can play the other loop by moving it out of the
    // record and into that session's Arrived.
    void Move(SessionClient& c, int loop, Carried what) override {
        moved.push_back({c.id, loop, std::move(what)});
    }

    // The tags sent to one client, in order.
    std::vector<std::uint16_t> TagsTo(std::int32_t id) const {
        std::vector<std::uint16_t> tags;
        for (const Sent& s : sent) {
            if (s.to == id) tags.push_back(s.tag);
        }
        return tags;
    }
    // Empties the recordings alone. Rooms, clients, counters and loads keep their values, which is
    // why tests compare counters as differences or expect running totals.
    void Clear() {
        sent.clear();
        closed.clear();
        moved.clear();
    }

    struct Closed {
        std::int32_t id;
        std::string reason;
        CloseCause cause;
    };
    struct Moved {
        std::int32_t id;
        int loop;
        Carried what;
    };
    // Frames to different clients stay interleaved in sending order, so tests can check who was
    // told first as well as what they were told.
    std::vector<Sent> sent;
    std::vector<Closed> closed;
    std::vector<Moved> moved;
};

class FakeLoops final : public LoopPlacement {
public:
    explicit FakeLoops(int loops) : load(static_cast<std::size_t>(loops), 0) {}
    // Starts from the caller's own loop and replaces it only with a strictly lighter one, so a tie
    // keeps the client where it is. With loads {5, 0} and self 0 the answer is 1; with {0, 0} it
    // is 0.
    int LeastLoaded(int self) const override {
        int best = self;
        for (int i = 0; i < static_cast<int>(load.size()); ++i) {
            if (load[static_cast<std::size_t>(i)] < load[static_cast<std::size_t>(best)]) best = i;
        }
        return best;
    }
    // Takes negative amounts too: a player who leaves is taken off again, and tests expect the
    // load to return to exactly 0.
    void AddLoad(int loop, std::int64_t n) override { load[static_cast<std::size_t>(loop)] += n; }
    std::vector<std::int64_t> load;
};

// A directory that remembers what it was told and knows one remote room.
class RecordingDirectory final : public RoomDirectory {
public:
    // Events are kept as short strings such as "opened 12345 1/4", players before capacity, so a
    // whole history can be compared in one expectation.
    void RoomOpened(const RoomSnapshot& r) override {
        events.push_back("opened " + r.name + " " + Count(r));
    }
    void RoomChanged(const RoomSnapshot& r) override {
        events.push_back("changed " + r.name + " " + Count(r));
    }
    void RoomClosed(const RoomSnapshot& r) override { events.push_back("closed " + r.name); }
    // `room` is the number of bytes left in the list, not a game room. Each entry added is
    // subtracted from it, and the first entry that does not fit ends the list, even if a later one
    // would be small enough.
    void AppendRemoteRooms(std::vector<wire::RoomListEntry>& rooms, std::size_t& room) override {
        for (const auto& e : remote) {
            if (e.EncodedSize() > room) return;
            room -= e.EncodedSize();
            rooms.push_back(e);
        }
    }
    // Tells the session whether its cached room list is out of date. A test that edits `remote`
    // must also raise `version`, or the old list may be served again.
    std::uint64_t remoteVersion() const override { return version; }
    std::optional<Redirect> LocateRoom(const ConnectRoomRequest& q) override {
        if (q.name != remoteCode) return std::nullopt;
        return Redirect{redirectFrame, "node b"};
    }
    // Records the question before deciding, so `placedFor` shows the creates that were kept here
    // as well as those sent elsewhere.
    std::optional<Redirect> PlaceRoom(const CreateRoomRequest& q, bool follows) override {
        placedFor.push_back(q.name + (follows ? " follows" : " stays"));
        if (!placeElsewhere) return std::nullopt;
        return Redirect{redirectFrame, "node c"};
    }
    bool asksFollowsRedirects() const override { return fleet; }

    static std::string Count(const RoomSnapshot& r) {
        return std::to_string(r.players) + "/" + std::to_string(r.maxPlayers);
    }
    std::vector<std::string> events;
    std::vector<wire::RoomListEntry> remote;
    std::uint64_t version = 0;
    // The one name LocateRoom redirects; for other names it returns nothing, and the session falls
    // back on its own table.
    std::string remoteCode = "77777";
    bool placeElsewhere = false;
    bool fleet = false;
    std::vector<std::string> placedFor;
    // Built once per directory by a lambda called on the spot. The length word stays in, unlike in
    // Ask, because this goes out through Send, which strips it when recording.
    Bytes redirectFrame = [] {
        Bytes f;
        wire::FrameBuilder b(f, 10100);
        b.Write(std::string_view("10.0.0.2:2021"));
        b.Finish();
        return f;
    }();
};

// Builds a request the way a client would, then drops the 4-byte length word, because OnMessage
// takes a message that has already been cut out of the stream.
template <class Layout>
Bytes Ask(const Layout& layout) {
    Bytes frame;
    wire::FrameBuilder b(frame, Layout::kTag);
    wire::WriteFields(b, layout);
    b.Finish();
    return Bytes(frame.begin() + 4, frame.end());
}
// For messages that are a tag and no fields, such as a room list request or a ping answer.
Bytes Ask(std::uint16_t tag) {
    Bytes frame;
    wire::FrameBuilder b(frame, tag);
    b.Finish();
    return Bytes(frame.begin() + 4, frame.end());
}

// The empty sink keeps expected refusals and bad input out of the test output.
RelayConfig TestConfig() {
    RelayConfig c;
    c.logLevel = LogLevel::Error;
    c.logSink = [](LogLevel, std::string_view) {};
    return c;
}

// One loop's session over a fresh room table (or loop `loop` of `loops`).
class SessionTest : public ::testing::Test {
protected:
    // The session works on the fixture's own objects rather than copies: a directory put into
    // shared_ or loads set on loops_ after construction take effect. It plays loop 0, however many
    // loops there are.
    explicit SessionTest(RelayConfig config = TestConfig(), int loops = 1)
        : shared_(std::move(config)),
          loops_(loops),
          session_(shared_, counters_, out_, loops_, 0) {}

    // Makes a connected client that has not identified yet. Clients are held by pointer, so the
    // returned reference stays valid when later calls make the vector grow.
    SessionClient& Client(std::string address = "203.0.113.5") {
        auto c = std::make_unique<SessionClient>();
        // Ids come from the shared table, so they stay distinct across sessions that share it. The
        // result is dereferenced unchecked, which relies on the table having an id left.
        c->id = *shared_.table.NewPlayerId();
        c->address = address;
        c->peer = address + ":1000";
        c->accepted = c->lastHeard = Clock::now();
        clients_.push_back(std::move(c));
        return *clients_.back();
    }
    // Goes through the real identification, so its Accepted frame lands in out_. Tests that count
    // frames call Clear after this.
    SessionClient& Identified(std::string address = "203.0.113.5") {
        SessionClient& c = Client(std::move(address));
        session_.OnMessage(c, Ask(wire::IdentifyAnswer{shared_.cfg.gameId}));
        EXPECT_EQ(c.state, SessionClient::State::Identified);
        return c;
    }
    // A room of `players` identified clients, made by the first.
    std::vector<SessionClient*> Room(const std::string& name, int players, int capacity = 4) {
        std::vector<SessionClient*> room;
        for (int i = 0; i < players; ++i) {
            SessionClient& c = Identified();
            // The first client creates the room and so becomes its host; the rest join by name in
            // order, which makes room[0] the host wherever this helper is used. `players` must not
            // exceed `capacity`, or a join is refused and the expectation below fails.
            if (i == 0) {
                session_.OnMessage(c,
                                   Ask(wire::CreateRoomAsk{name, "1.0", "Lobby", capacity, true}));
            } else {
                session_.OnMessage(c, Ask(wire::ConnectRoomAsk{name, "1.0"}));
            }
            EXPECT_NE(c.room, nullptr) << "player " << i << " of " << name;
            room.push_back(&c);
        }
        // Drops the frames from identifying, creating and joining, so a test starts with an empty
        // recording.
        out_.Clear();
        return room;
    }
    // The client must be in a room, since its pointer is followed unchecked. Call it before a
    // leave, not after.
    std::uint16_t IndexOf(const SessionClient& c) const { return c.room->index; }

    // Declared ahead of session_ along with the counters, outbox and loops, because members are
    // built in declaration order and the session's constructor is handed these four.
    RelayShared shared_;
    LoopCounters counters_;
    RecordingOutbox out_;
    FakeLoops loops_;
    RelaySession session_;
    std::vector<std::unique_ptr<SessionClient>> clients_;
};

// A client that has not identified gets no answer to other requests and stays connected. A create
// or room list counts as dropped, while an early ping answer is ignored without being counted.
TEST_F(SessionTest, IdentificationAcceptsOnlyTheGameIdAndIgnoresEverythingBeforeIt) {
    struct Case {
        const char* what;
        Bytes request;
        std::vector<std::uint16_t> answer;
        SessionClient::State state;
        // A refusal only marks the client as closing. No close reaches the outbox at this point;
        // that is left to the timers, so the refusal has time to go out.
        bool closing;
        std::int64_t dropped;
    };
    const Case cases[] = {
        {"the game id",
         Ask(wire::IdentifyAnswer{kDefaultGameId}),
         {RelayTag::Accepted},
         SessionClient::State::Identified,
         false,
         0},
        {"another game's id",
         Ask(wire::IdentifyAnswer{"SomeOtherGam"}),
         {RelayTag::Refused},
         SessionClient::State::AwaitingId,
         true,
         0},
        {"a create first",
         Ask(wire::CreateRoomAsk{"12345", "1.0", "Lobby", 4, true}),
         {},
         SessionClient::State::AwaitingId,
         false,
         1},
        {"a room list first",
         Ask(RelayTag::RoomList),
         {},
         SessionClient::State::AwaitingId,
         false,
         1},
        {"a ping answer first",
         Ask(RelayTag::Ping),
         {},
         SessionClient::State::AwaitingId,
         false,
         0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        out_.Clear();
        // The counter runs on through the whole table, so each case measures the difference from
        // here.
        const std::int64_t dropped = counters_.dropped.Get();
        SessionClient& c = Client();
        session_.OnMessage(c, k.request);
        EXPECT_EQ(out_.TagsTo(c.id), k.answer);
        EXPECT_EQ(c.state, k.state);
        EXPECT_EQ(c.closing, k.closing);
        EXPECT_EQ(counters_.dropped.Get() - dropped, k.dropped);
        EXPECT_TRUE(out_.closed.empty());
    }
}

TEST_F(SessionTest, MalformedMessagesCloseOnlyTheirSender) {
    const Bytes good = Ask(wire::IdentifyAnswer{kDefaultGameId});
    struct Case {
        const char* what;
        Bytes message;
    };
    Bytes badCheck = good;
    // Byte 0 belongs to the check number, so the size and the rest of the message stay right and
    // the check alone can fail.
    badCheck[0] ^= 0xFF;
    Bytes badSize = good;
    badSize[2] += 1;
    // A create whose fields stop inside the name (the size word agrees).
    Bytes cutShort = Ask(wire::CreateRoomAsk{"12345", "1.0", "Lobby", 4, true});
    // Nine bytes leave the six-byte header and three bytes of fields. The size word is set to 9 to
    // match, so the message passes the size check and fails only when its fields are read.
    cutShort.resize(9);
    cutShort[2] = 9;
    cutShort[3] = 0;
    const Case cases[] = {
        {"wrong check number", badCheck},
        {"size word unlike the length", badSize},
        {"a create cut short", cutShort},
    };
    // Two bystanders in a room, there to show that someone else's bad input does not disturb them.
    auto room = Room("12345", 2);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        out_.Clear();
        // A fresh client for each case, since the previous one has been told to close.
        SessionClient& c = Identified();
        session_.OnMessage(c, k.message);
        ASSERT_EQ(out_.closed.size(), 1u);
        EXPECT_EQ(out_.closed[0].id, c.id);
        EXPECT_EQ(out_.closed[0].cause, CloseCause::BadInput);
    }
    EXPECT_EQ(room[0]->room->members.size(), 2u);
}

// The joiner hears first, with the full member list including itself, and then the host gets a
// PlayerEntered. The room is private, which keeps it out of lists but does not stop a join by
// name.
TEST_F(SessionTest, CreateAndJoinAnswerWithTheRoomAndTellTheOthers) {
    SessionClient& host = Identified();
    session_.OnMessage(host, Ask(wire::CreateRoomAsk{"12345", "1.0", "Lobby", 3, false}));
    ASSERT_EQ(out_.TagsTo(host.id),
              (std::vector<std::uint16_t>{RelayTag::Accepted, RelayTag::RoomEntered}));
    const auto created = out_.sent.back().As<wire::RoomEnteredNotice>();
    EXPECT_EQ(created.name, "12345");
    EXPECT_EQ(created.maxPlayers, 3);
    EXPECT_FALSE(created.isVisible);
    EXPECT_EQ(created.ownId, host.id);
    EXPECT_EQ(created.players, std::vector<std::int32_t>{host.id});

    SessionClient& guest = Identified();
    out_.Clear();
    session_.OnMessage(guest, Ask(wire::ConnectRoomAsk{"12345", "1.0"}));
    ASSERT_EQ(out_.sent.size(), 2u);
    EXPECT_EQ(out_.sent[0].to, guest.id);
    const auto joined = out_.sent[0].As<wire::RoomEnteredNotice>();
    EXPECT_EQ(joined.ownId, guest.id);
    EXPECT_EQ(joined.players, (std::vector<std::int32_t>{host.id, guest.id}));
    EXPECT_EQ(out_.sent[1].to, host.id);
    EXPECT_EQ(out_.sent[1].tag, RelayTag::PlayerEntered);
    EXPECT_EQ(out_.sent[1].As<wire::PlayerNotice>().playerId, guest.id);
    // Both count once they are in a room: the counter for players and the load of loop 0 each
    // stand at 2.
    EXPECT_EQ(counters_.players.Get(), 2);
    EXPECT_EQ(loops_.load[0], 2);
}

// Two rooms are prepared: "12345" is full at 2 of 2, and "55555" has been closed to joins by its
// own host. The cases then cover names, sizes and joins that must be turned down.
TEST_F(SessionTest, RefusedRoomRequestsAnswerTenThousandTwoAndChangeNothing) {
    auto room = Room("12345", 2, 2);
    SessionClient& other = Identified();
    session_.OnMessage(other, Ask(wire::CreateRoomAsk{"55555", "1.0", "Lobby", 4, true}));
    session_.OnMessage(other, Ask(wire::ChangeOpenAsk{IndexOf(other), false}));
    struct Case {
        const char* what;
        Bytes request;
    };
    const Case cases[] = {
        {"create with a taken name", Ask(wire::CreateRoomAsk{"12345", "1.0", "Lobby", 4, true})},
        {"create with no name", Ask(wire::CreateRoomAsk{"", "1.0", "Lobby", 4, true})},
        {"create for no players", Ask(wire::CreateRoomAsk{"23456", "1.0", "Lobby", 0, true})},
        {"create past the room size", Ask(wire::CreateRoomAsk{"23456", "1.0", "Lobby", 65, true})},
        {"join of no such room", Ask(wire::ConnectRoomAsk{"99999", "1.0"})},
        {"join of a full room", Ask(wire::ConnectRoomAsk{"12345", "1.0"})},
        {"join of a closed room", Ask(wire::ConnectRoomAsk{"55555", "1.0"})},
        {"join with another version", Ask(wire::ConnectRoomAsk{"55555", "2.0"})},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // A new connection per case keeps the refusals counted against one connection from adding
        // up across the table.
        SessionClient& c = Identified();
        out_.Clear();
        session_.OnMessage(c, k.request);
        EXPECT_EQ(out_.TagsTo(c.id), std::vector<std::uint16_t>{RelayTag::Refused});
        EXPECT_EQ(out_.sent.size(), 1u) << "nobody else hears of it";
        EXPECT_EQ(c.room, nullptr);
    }
    // Still the two prepared rooms, so no refused create left one behind.
    EXPECT_EQ(shared_.table.rooms(), 2u);
    EXPECT_EQ(room[0]->room->members.size(), 2u);
}

// The room index in a message must be the sender's own room, and a single target must be a member
// of it. A message that fails either test reaches nobody and adds one to the dropped counter.
TEST_F(SessionTest, GameMessagesGoOnlyToMatesOfTheSendersOwnRoom) {
    auto a = Room("11111", 3);
    auto b = Room("22222", 2);
    // Identified but in no room, so it serves both as a target that cannot be reached and as a
    // sender with no right to any room.
    SessionClient& lone = Identified();
    out_.Clear();
    const Bytes payload{1, 2, 3};
    struct Case {
        const char* what;
        SessionClient* from;
        std::uint16_t room;
        std::int32_t target;
        // Passed through to receivers unchanged, but the host announcement number is accepted from
        // the host alone: the same message from a[1] is dropped.
        std::int32_t caseNumber;
        std::vector<std::int32_t> receivers;  // empty: dropped
    };
    const Case cases[] = {
        {"to every other member",
         a[0],
         IndexOf(*a[0]),
         RelayTag::AllOthers,
         5,
         {a[1]->id, a[2]->id}},
        {"to one mate", a[1], IndexOf(*a[1]), a[2]->id, 5, {a[2]->id}},
        {"to a player of another room", a[0], IndexOf(*a[0]), b[0]->id, 5, {}},
        {"to a player in no room", a[0], IndexOf(*a[0]), lone.id, 5, {}},
        {"naming another room", a[0], IndexOf(*b[0]), RelayTag::AllOthers, 5, {}},
        {"from a player in no room", &lone, IndexOf(*a[0]), RelayTag::AllOthers, 5, {}},
        {"host announcement from the host",
         a[0],
         IndexOf(*a[0]),
         RelayTag::AllOthers,
         RelayTag::HostAnnouncementCase,
         {a[1]->id, a[2]->id}},
        {"host announcement from another",
         a[1],
         IndexOf(*a[1]),
         RelayTag::AllOthers,
         RelayTag::HostAnnouncementCase,
         {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        out_.Clear();
        const std::int64_t dropped = counters_.dropped.Get();
        session_.OnMessage(*k.from,
                           Ask(wire::GameMessageAsk{k.room, k.target, k.caseNumber, payload}));
        std::vector<std::int32_t> receivers;
        for (const Sent& s : out_.sent) {
            ASSERT_EQ(s.tag, RelayTag::GameMessage);
            const auto g = s.As<wire::GameMessageNoticeOf<wire::ByteVector>>();
            EXPECT_EQ(g.caseNumber, k.caseNumber);
            EXPECT_EQ(g.payload, payload);
            // The request has no sender field. The relay fills it in from the connection, so a
            // client cannot speak under another's id.
            EXPECT_EQ(g.sender, k.from->id);
            receivers.push_back(s.to);
        }
        // Compared in order, which also fixes that a broadcast follows the order of joining and
        // leaves out the sender.
        EXPECT_EQ(receivers, k.receivers);
        EXPECT_EQ(counters_.dropped.Get() - dropped, k.receivers.empty() ? 1 : 0);
    }
}

TEST_F(SessionTest, RoomSettingsNeedTheSendersOwnRoom) {
    auto a = Room("11111", 2);
    auto b = Room("22222", 1);
    // a[1] sits in "11111" but names the room of b[0] in three requests. All three are dropped,
    // and the leave does not take a[1] out of its own room either.
    session_.OnMessage(*a[1], Ask(wire::ChangeModeAsk{IndexOf(*b[0]), "Hunt"}));
    session_.OnMessage(*a[1], Ask(wire::ChangeOpenAsk{IndexOf(*b[0]), false}));
    session_.OnMessage(*a[1], Ask(wire::LeaveRoomAsk{IndexOf(*b[0])}));
    EXPECT_EQ(counters_.dropped.Get(), 3);
    EXPECT_EQ(b[0]->room->gameMode, "Lobby");
    EXPECT_TRUE(b[0]->room->isOpen);
    EXPECT_NE(a[1]->room, nullptr);
    // a[1] is not the host, yet the change is taken: membership is what counts for settings, not
    // being host.
    session_.OnMessage(*a[1], Ask(wire::ChangeModeAsk{IndexOf(*a[1]), "Hunt"}));
    EXPECT_EQ(a[0]->room->gameMode, "Hunt");
    EXPECT_TRUE(out_.sent.empty()) << "settings are stored, not answered";
}

// An asked-for leave and a lost connection follow the same rules: remaining mates get PlayerLeft,
// and the room is removed with its last member.
TEST_F(SessionTest, LeavingOrClosingTellsTheMatesAndAnEmptyRoomGoes) {
    auto room = Room("12345", 3);
    session_.OnMessage(*room[1], Ask(wire::LeaveRoomAsk{IndexOf(*room[1])}));
    EXPECT_EQ(room[1]->room, nullptr);
    EXPECT_EQ(out_.TagsTo(room[0]->id), std::vector<std::uint16_t>{RelayTag::PlayerLeft});
    EXPECT_EQ(out_.TagsTo(room[2]->id), std::vector<std::uint16_t>{RelayTag::PlayerLeft});
    EXPECT_EQ(out_.sent[0].As<wire::PlayerNotice>().playerId, room[1]->id);
    out_.Clear();
    // Closed tells the session that a connection is gone. Of three players one has left already,
    // so this call notifies room[2], and the next finds nobody to notify; that makes one frame in
    // total.
    session_.Closed(*room[0]);
    session_.Closed(*room[2]);
    ASSERT_EQ(out_.sent.size(), 1u) << "the last one out hears nobody leave";
    EXPECT_EQ(out_.sent[0].to, room[2]->id);
    EXPECT_EQ(shared_.table.rooms(), 0u);
    // Back to zero after one leave and two closes, so each way out took its player off both the
    // counter and the loop's load once.
    EXPECT_EQ(counters_.players.Get(), 0);
    EXPECT_EQ(loops_.load[0], 0);
}

TEST_F(SessionTest, RoomListsAreBuiltOncePerChangeAndOmitPrivateRooms) {
    auto open = Room("11111", 1);
    SessionClient& hidden = Identified();
    session_.OnMessage(hidden, Ask(wire::CreateRoomAsk{"22222", "1.0", "Lobby", 4, false}));
    SessionClient& asker = Identified();
    out_.Clear();
    session_.OnMessage(asker, Ask(RelayTag::RoomList));
    session_.OnMessage(asker, Ask(RelayTag::RoomList));
    ASSERT_EQ(out_.sent.size(), 2u);
    // Equal byte for byte, as nothing changed between the two requests.
    EXPECT_EQ(out_.sent[0].message, out_.sent[1].message);
    const auto list = out_.sent[0].As<wire::RoomListNotice>();
    ASSERT_EQ(list.rooms.size(), 1u);
    EXPECT_EQ(list.rooms[0].name, "11111");
    EXPECT_EQ(list.rooms[0].playersCount, 1);
    // A change of mode alters neither the number of rooms nor of players, yet it must still make
    // the cached list stale.
    session_.OnMessage(*open[0], Ask(wire::ChangeModeAsk{IndexOf(*open[0]), "Hunt"}));
    out_.Clear();
    session_.OnMessage(asker, Ask(RelayTag::RoomList));
    EXPECT_EQ(out_.sent[0].As<wire::RoomListNotice>().rooms[0].gameMode, "Hunt");
}

TEST_F(SessionTest, TimersCloseSilentAndUnidentifiedClientsAndRefusedOnesAfterTheirGrace) {
    // One fixed instant is handed to Expired and the client's times are set back from it, so the
    // test covers long timeouts without waiting.
    const auto t0 = Clock::now();
    const RelayConfig& cfg = shared_.cfg;
    struct Case {
        const char* what;
        bool identified;
        bool closing;
        // How far back the times are set. sinceAccept also serves as the time since closing began,
        // which is the one that matters for refused clients.
        Clock::duration sinceAccept, sinceHeard;
        const char* reason;  // null: not yet
        CloseCause cause;
    };
    // The limits are inclusive: a wait of exactly idleTimeout expires, and one millisecond less
    // does not.
    const Case cases[] = {
        {"new", false, false, 0ms, 0ms, nullptr, CloseCause::Timeout},
        {"unidentified too long", false, false, cfg.identifyTimeout, 0ms,
         "did not identify in time", CloseCause::Timeout},
        {"identified, heard lately", true, false, cfg.identifyTimeout * 2, cfg.idleTimeout - 1ms,
         nullptr, CloseCause::Timeout},
        {"identified, silent", true, false, cfg.idleTimeout, cfg.idleTimeout,
         "silent past the idle timeout", CloseCause::Timeout},
        {"refused, within grace", true, true, 0ms, 0ms, nullptr, CloseCause::Quiet},
        {"refused, grace over", false, true, RelaySession::kRefusedCloseGrace, 0ms, "refused",
         CloseCause::Quiet},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        SessionClient c;
        c.state =
            k.identified ? SessionClient::State::Identified : SessionClient::State::AwaitingId;
        c.closing = k.closing;
        c.accepted = c.closingSince = t0 - k.sinceAccept;
        c.lastHeard = t0 - k.sinceHeard;
        CloseCause cause{};
        const char* why = session_.Expired(c, t0, cause);
        // Rows without a reason end here, so `cause` and WantsPing are looked at only for clients
        // that have expired.
        if (!k.reason) {
            EXPECT_EQ(why, nullptr);
            continue;
        }
        ASSERT_NE(why, nullptr);
        EXPECT_STREQ(why, k.reason);
        EXPECT_EQ(cause, k.cause);
        // Pings are for identified clients that are not closing. Among the expired rows that is
        // just the silent one.
        EXPECT_EQ(session_.WantsPing(c), k.identified && !k.closing);
    }
}

// Code guessing: a connection refused too often is closed (after its
// refusal goes out); an address refused too often is blocked.
class SessionLimitsTest : public SessionTest {
protected:
    // Static because it runs as an argument to the base constructor, before this object's own part
    // exists. The address limit is above the connection limit, so a test can reach the two one
    // after the other.
    static RelayConfig Config() {
        RelayConfig c = TestConfig();
        c.connectionRoomRefusals = 3;
        c.addressRoomRefusals = 5;
        return c;
    }
    SessionLimitsTest() : SessionTest(Config()) {}
};

// The two limits add up separately. Three failed joins close the first connection and put 3 on the
// address; two more from a second connection make 5 and block the address, while that connection
// stands at 2 of 3 and stays open.
TEST_F(SessionLimitsTest, GuessersAreClosedThenTheirAddressIsBlocked) {
    auto room = Room("12345", 1);
    SessionClient& guesser = Identified("198.51.100.7");
    for (int i = 0; i < 3; ++i)
        session_.OnMessage(guesser, Ask(wire::ConnectRoomAsk{std::to_string(10000 + i), "1.0"}));
    EXPECT_TRUE(guesser.closing);
    // Counts the connection closed for guessing, not its three refusals.
    EXPECT_EQ(counters_.refusalRate.Get(), 1);

    SessionClient& second = Identified("198.51.100.7");
    for (int i = 0; i < 2; ++i)
        session_.OnMessage(second, Ask(wire::ConnectRoomAsk{std::to_string(20000 + i), "1.0"}));
    EXPECT_FALSE(second.closing);
    EXPECT_TRUE(shared_.addresses.Blocked("198.51.100.7", Clock::now()));
    // Blocked: even a room that exists is refused, unlooked-at.
    SessionClient& third = Identified("198.51.100.7");
    out_.Clear();
    session_.OnMessage(third, Ask(wire::ConnectRoomAsk{"12345", "1.0"}));
    EXPECT_EQ(out_.TagsTo(third.id), std::vector<std::uint16_t>{RelayTag::Refused});
    EXPECT_EQ(third.room, nullptr);
    // Other addresses are unaffected.
    SessionClient& neighbour = Identified("198.51.100.8");
    session_.OnMessage(neighbour, Ask(wire::ConnectRoomAsk{"12345", "1.0"}));
    EXPECT_NE(neighbour.room, nullptr);
}

// Two loops: rooms go to the lighter loop, joiners to the room's loop.
class SessionLoopsTest : public SessionTest {
protected:
    // session_ is still loop 0. A test that needs loop 1 builds a second session over the same
    // shared state.
    SessionLoopsTest() : SessionTest(TestConfig(), 2) {}
};

TEST_F(SessionLoopsTest, CreatesMoveToTheLighterLoopAndJoinsToTheRoomsLoop) {
    // Set by hand so that loop 0, where the creator is, is clearly the heavier one and the create
    // has to move to loop 1.
    loops_.load = {5, 0};
    SessionClient& creator = Identified();
    out_.Clear();
    session_.OnMessage(creator, Ask(wire::CreateRoomAsk{"12345", "1.0", "Lobby", 4, true}));
    ASSERT_EQ(out_.moved.size(), 1u);
    EXPECT_EQ(out_.moved[0].loop, 1);
    EXPECT_TRUE(std::holds_alternative<CreateRoomRequest>(out_.moved[0].what));
    EXPECT_EQ(creator.room, nullptr) << "made on arrival, not here";
    EXPECT_EQ(creator.moves, 1);
    // Adding the load before arrival lets further creates made in the meantime see it. Arrived
    // must not add it again, so the load is still 1 once the room exists.
    EXPECT_EQ(loops_.load[1], 1) << "counted on the target at once";

    // Loop 1 makes it (same table, another session).
    RecordingOutbox out1;
    // Shares the table, counters and loads but has its own outbox, which shows which of the two
    // loops sent a frame.
    RelaySession loop1(shared_, counters_, out1, loops_, 1);
    loop1.Arrived(creator, std::move(out_.moved[0].what));
    ASSERT_NE(creator.room, nullptr);
    EXPECT_EQ(creator.room->owner, 1);
    EXPECT_EQ(out1.TagsTo(creator.id), std::vector<std::uint16_t>{RelayTag::RoomEntered});
    EXPECT_EQ(loops_.load[1], 1);

    // The joiner identified on loop 0, but the room belongs to loop 1, so loop 0 passes the
    // request on without answering and loop 1 admits the player.
    SessionClient& joiner = Identified();
    out_.Clear();
    session_.OnMessage(joiner, Ask(wire::ConnectRoomAsk{"12345", "1.0"}));
    ASSERT_EQ(out_.moved.size(), 1u);
    EXPECT_EQ(out_.moved[0].loop, 1);
    EXPECT_TRUE(out_.sent.empty());
    loop1.Arrived(joiner, std::move(out_.moved[0].what));
    EXPECT_EQ(creator.room->members.size(), 2u);
    EXPECT_EQ(out1.TagsTo(creator.id).back(), RelayTag::PlayerEntered);

    // A join that keeps chasing a room re-made elsewhere gives up.
    SessionClient& chaser = Identified();
    // With its moves used up, the client is refused where it is instead of being handed to loop 1,
    // although the room exists there.
    chaser.moves = RelaySession::kMaxMoves;
    out_.Clear();
    session_.OnMessage(chaser, Ask(wire::ConnectRoomAsk{"12345", "1.0"}));
    EXPECT_TRUE(out_.moved.empty());
    EXPECT_EQ(out_.TagsTo(chaser.id), std::vector<std::uint16_t>{RelayTag::Refused});
}

class SessionDirectoryTest : public SessionTest {
protected:
    // Setting the pointer after the session was built is enough, because the session looks the
    // directory up through shared_.
    SessionDirectoryTest() { shared_.directory = &directory_; }
    RecordingDirectory directory_;
};

// Opening reports 1/4 and the second player 2/4. The mode change reports 2/4 again because the
// settings changed even though the count did not, and the leave reports 1/4. The last player's
// exit gives "closed" alone, with no 0/4 before it.
TEST_F(SessionDirectoryTest, RoomChangesArePublished) {
    auto room = Room("12345", 2);
    session_.OnMessage(*room[0], Ask(wire::ChangeModeAsk{IndexOf(*room[0]), "Hunt"}));
    session_.OnMessage(*room[1], Ask(wire::LeaveRoomAsk{IndexOf(*room[1])}));
    session_.Closed(*room[0]);
    EXPECT_EQ(directory_.events,
              (std::vector<std::string>{"opened 12345 1/4", "changed 12345 2/4",
                                        "changed 12345 2/4", "changed 12345 1/4", "closed 12345"}));
}

TEST_F(SessionDirectoryTest, RoomsHeldElsewhereAreRedirectedAndListed) {
    // This client ends up in no room in either redirect below, so the same one can go on to create
    // and then ask for lists.
    SessionClient& c = Identified();
    out_.Clear();
    session_.OnMessage(c, Ask(wire::ConnectRoomAsk{"77777", "1.0"}));
    ASSERT_EQ(out_.sent.size(), 2u);
    EXPECT_EQ(out_.sent[0].tag, 10100) << "the redirect first";
    EXPECT_EQ(out_.sent[1].tag, RelayTag::Refused) << "then what a client without it acts on";
    EXPECT_TRUE(c.refusals.empty()) << "a room that exists is no guess";

    directory_.placeElsewhere = true;
    out_.Clear();
    session_.OnMessage(c, Ask(wire::CreateRoomAsk{"12345", "1.0", "Lobby", 4, true}));
    EXPECT_EQ(out_.TagsTo(c.id), (std::vector<std::uint16_t>{10100, RelayTag::Refused}));
    // A create placed on another node must not leave a room of the same name here.
    EXPECT_EQ(shared_.table.rooms(), 0u);
    // Needed before the next step, or the create for "11111" would be redirected too and Room
    // would get no local room.
    directory_.placeElsewhere = false;

    auto local = Room("11111", 1);
    directory_.remote.push_back({true, true, "1.0", "Lobby", "33333", 4, 2});
    ++directory_.version;
    out_.Clear();
    session_.OnMessage(c, Ask(RelayTag::RoomList));
    auto list = out_.sent.back().As<wire::RoomListNotice>();
    // Local rooms come first, and the directory then appends remote ones in whatever space is
    // left.
    ASSERT_EQ(list.rooms.size(), 2u);
    EXPECT_EQ(list.rooms[0].name, "11111");
    EXPECT_EQ(list.rooms[1].name, "33333");
    // The cached list is rebuilt when only the remote side changed.
    directory_.remote.clear();
    // No local room has changed since the last list, so this number is the only sign that the
    // cached one is stale.
    ++directory_.version;
    session_.OnMessage(c, Ask(RelayTag::RoomList));
    EXPECT_EQ(out_.sent.back().As<wire::RoomListNotice>().rooms.size(), 1u);
}

// The question goes out only when the directory asks for it, straight after Accepted. The client
// answers with the same tag and no fields, and the flag it sets is handed to PlaceRoom on a later
// create.
TEST_F(SessionDirectoryTest, OnlyAFleetAsksWhoFollowsRedirectsAndPlacementKnowsTheAnswer) {
    // A relay on its own says nothing new after accepting a game.
    SessionClient& single = Identified();
    EXPECT_EQ(out_.TagsTo(single.id).back(), RelayTag::Accepted);

    directory_.fleet = true;
    SessionClient& aware = Identified();
    EXPECT_EQ(out_.TagsTo(aware.id).back(), RelayTag::FollowsRedirects) << "asked right after 10001";
    session_.OnMessage(aware, Ask(RelayTag::FollowsRedirects));
    EXPECT_TRUE(aware.followsRedirects);
    SessionClient& old = Identified();  // never answers

    // placeElsewhere is off, so both rooms are made here; the recorded questions are what tells
    // the two clients apart.
    session_.OnMessage(aware, Ask(wire::CreateRoomAsk{"10001", "1.0", "Lobby", 4, true}));
    session_.OnMessage(old, Ask(wire::CreateRoomAsk{"10002", "1.0", "Lobby", 4, true}));
    EXPECT_EQ(directory_.placedFor, (std::vector<std::string>{"10001 follows", "10002 stays"}));
    // The answer before identification counts for nothing.
    SessionClient& early = Client();
    // Sent while still awaiting identification, so it is ignored like other early messages and the
    // flag stays false.
    session_.OnMessage(early, Ask(RelayTag::FollowsRedirects));
    EXPECT_FALSE(early.followsRedirects);
}

}  // namespace
}  // namespace karvoth::testing
