// The relay's WebSocket door over loopback: browser and desktop players in
// one room, handshakes refused with their HTTP status, rule-breaking frames
// closed with their close status, and the same limits as on TCP.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/RelayFixture.h"

namespace karvoth::testing {
namespace {

using relay::ws::Opcode;
namespace CloseCode = relay::ws::CloseCode;
using Clock = std::chrono::steady_clock;

// Everything but the door switch stays at the relay's defaults. Tests that need a short timeout, a
// small queue or an origin list change this copy before passing it to StartServer.
RelayConfig WithDoor() {
    RelayConfig c;
    c.wsEnabled = true;
    return c;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// One relay message as a whole frame (length word included).
Bytes FrameOf(std::uint16_t tag, const std::function<void(Message&)>& fields = {}) {
    // The 20000 matches the largest relay message the door takes. With the four-byte length word
    // in front, a whole frame can reach 20004 bytes, the figure the size cases further down step
    // over by one.
    Message m(tag, 20000);
    if (fields) fields(m);
    m.IsEnded = true;
    m.EndWriting();
    return wire::EncodeFrame(m.Bytes);
}

// The next message of `tag`, skipping others; nothing at the deadline.
std::optional<Message> Next(TestClient& c, std::uint16_t tag, std::chrono::milliseconds wait = 3000ms) {
    // The deadline is fixed once, so skipped messages eat into the same wait instead of restarting
    // it. A peer that keeps sending other tags can't hold the test here for longer than `wait`.
    const auto deadline = Clock::now() + wait;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // The cast drops fractions, so less than a whole millisecond left counts as zero and ends
        // the search.
        if (left.count() <= 0) return std::nullopt;
        auto m = c.Receive(left);
        if (!m) return std::nullopt;
        if (m->Tag == tag) return m;
    }
}

// ---------------------------------------------------------------- one room, two doors

TEST_F(RelayFixture, BrowserAndDesktopPlayersShareARoomThroughBothDoors) {
    StartServer(WithDoor());
    auto desktop = Player();
    auto browser = WsPlayer("http://127.0.0.1:8080");
    auto phone = WsPlayer();
    const RoomEntered made = desktop->Create("12345");
    const RoomEntered joined = browser->Join("12345");
    // The player list runs in order of entry, creator first. The comparison is between whole
    // vectors, so a swapped order or an extra id fails too.
    EXPECT_EQ(joined.players, (std::vector<std::int32_t>{made.ownId, joined.ownId}));
    EXPECT_EQ(ExpectPlayerEvent(*desktop, RelayTag::PlayerEntered), joined.ownId);
    const RoomEntered third = phone->Join("12345");
    EXPECT_EQ(ExpectPlayerEvent(*desktop, RelayTag::PlayerEntered), third.ownId);
    EXPECT_EQ(ExpectPlayerEvent(*browser, RelayTag::PlayerEntered), third.ownId);

    // A payload as long as a frame can carry goes both ways byte for byte.
    Bytes big(19000);
    // 31 is odd, so the bytes run through all 256 values before repeating. A lost, doubled or
    // shifted byte anywhere in the 19000 then breaks the comparison, which a constant fill would
    // not show.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 31);
    browser->SendGame(made.ownId, 7, big);
    GameMsg g = ExpectGame(*desktop);
    EXPECT_EQ(g.caseNumber, 7);
    EXPECT_EQ(g.sender, joined.ownId);
    EXPECT_EQ(g.payload, big);

    desktop->SendGame(RelayTag::AllOthers, 3, B({1, 2, 3}));
    // The two receivers are the ones behind the WebSocket door. A single send over TCP has to
    // reach both, with the sender id filled in by the relay.
    for (TestClient* c : {browser.get(), phone.get()}) {
        g = ExpectGame(*c);
        EXPECT_EQ(g.sender, made.ownId);
        EXPECT_EQ(g.payload, B({1, 2, 3}));
    }
    phone->SendGame(RelayTag::AllOthers, 2, B({9}));
    EXPECT_EQ(ExpectGame(*desktop).sender, third.ownId);
    EXPECT_EQ(ExpectGame(*browser).sender, third.ownId);

    // The room list reads the same through either door.
    const auto listed = browser->AskRooms();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].playersCount, 3);

    // Every byte queued for them was counted once: with all gone, nothing
    // is left in the relay's total.
    desktop.reset();
    browser.reset();
    phone.reset();
    // The relay notices the closed sockets in its own time, so the test polls its counter up to
    // 300 times at 10 ms, about three seconds. Running out of tries is no error here; the next
    // check reports it.
    for (int i = 0; i < 300 && server_->stats().connections > 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(server_->stats().connections, 0);
    EXPECT_EQ(server_->stats().queuedBytes, 0);
}

// Order matters: the client has to read Refused as a normal relay message first, and only then see
// the connection end. A door that closed at once would leave the player without a reason.
TEST_F(RelayFixture, BrowserWithAnotherGameIdHearsTheRefusalBeforeTheClose) {
    StartServer(WithDoor());
    TestClient ws(server_->wsPort(), TestClient::WebSocket{});
    EXPECT_EQ(ws.Identify("OtherGame123"), RelayTag::Refused);
    EXPECT_TRUE(ws.WaitClosed());
}

TEST_F(RelayFixture, FramesSentRightBehindTheHandshakeAreHandledInOrder) {
    StartServer(WithDoor());
    // A hand-made client that pipelines its identification and a create
    // behind the request, each message split into fragments with a ping
    // between them.
    TestClient raw(server_->wsPort());
    const std::string key = "dGhlIHNhbXBsZSBub25jZQ==";
    const std::string request = relay::ws::UpgradeRequest("127.0.0.1", "/", key);
    Bytes wire(request.begin(), request.end());
    const std::uint8_t mask[4] = {9, 8, 7, 6};
    const Bytes identify = FrameOf(RelayTag::Identify, [](Message& m) { m.Write(std::string(kDefaultGameId)); });
    // Three bytes end inside the four-byte length word, so neither fragment means anything to the
    // relay alone. It has to join the fragments before it reads the length.
    relay::ws::AppendFrame(wire, Opcode::Binary, std::span(identify).first(3), false, mask);
    // A control frame may stand between the fragments of a message. The relay must answer it
    // without losing the three bytes it already holds.
    relay::ws::AppendFrame(wire, Opcode::Ping, Text("are you there"), true, mask);
    relay::ws::AppendFrame(wire, Opcode::Continuation, std::span(identify).subspan(3), true, mask);
    // Request and frames leave in a single send, so the door may receive frame bytes together with
    // the end of the HTTP head. Whatever follows the blank line has to go on to the frame decoder,
    // or the identification is lost.
    raw.SendWire(wire);
    // Nothing sent here breaks a rule, so the test doesn't count on a close. The 500 ms limits how
    // long it collects what the relay sends.
    const std::string answer = raw.ReceiveUntilClosed(500ms);
    EXPECT_EQ(answer.rfind("HTTP/1.1 101 ", 0), 0u) << answer;
    EXPECT_NE(answer.find("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"), std::string::npos);
    // Behind the answer: 10000, the pong, then 10001.
    Bytes expect;
    const Bytes ask = FrameOf(RelayTag::Identify);
    // No mask is passed for the expected frames: a server sends its frames unmasked, while a
    // client must mask its own.
    relay::ws::AppendFrame(expect, Opcode::Binary, ask);
    relay::ws::AppendFrame(expect, Opcode::Pong, Text("are you there"));
    relay::ws::AppendFrame(expect, Opcode::Binary, FrameOf(RelayTag::Accepted));
    const std::string tail = answer.substr(answer.find("\r\n\r\n") + 4);
    // Comparing the whole tail checks contents and order together, and also that the relay sent
    // nothing beyond these three frames.
    EXPECT_EQ(Bytes(tail.begin(), tail.end()), expect);
}

// ---------------------------------------------------------------- handshakes

TEST_F(RelayFixture, BadHandshakesAreRefusedWithTheirHttpStatusAndClosed) {
    RelayConfig config = WithDoor();
    // With a list set, only its entries count as good origins, which makes the first case foreign.
    // The cases that send no Origin header still get as far as their own fault.
    config.wsOrigins = {"https://play.example"};
    StartServer(config);
    const std::string key = "dGhlIHNhbXBsZSBub25jZQ==";
    struct Case {
        const char* name;
        std::string request;
        const char* status;
    };
    // In the old-version case the first "13" in the request is the version number, so replacing
    // two characters there changes nothing else. The overlong head has no blank line and must be
    // refused on size alone. The last case gives its length, 14, because the string starts with
    // zero bytes and would otherwise be taken as empty; its blank line completes the head, so it
    // is judged at once.
    const std::vector<Case> cases = {
        {"foreign origin", relay::ws::UpgradeRequest("127.0.0.1", "/", key, "https://elsewhere.example"), "403"},
        {"plain HTTP", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "426"},
        {"POST", "POST / HTTP/1.1\r\nHost: x\r\n\r\n", "405"},
        {"old version", relay::ws::UpgradeRequest("127.0.0.1", "/", key).replace(
                            relay::ws::UpgradeRequest("127.0.0.1", "/", key).find("13"), 2, "8"),
         "426"},
        {"head past the limit", "GET / HTTP/1.1\r\nX: " + std::string(relay::ws::kMaxHandshakeBytes, 'a'), "431"},
        {"not HTTP at all", std::string("\x00\x00\x00\x06\xCE\x56\x10\x27\x00\x00\r\n\r\n", 14), "400"},
    };
    for (const Case& c : cases) {
        TestClient raw(server_->wsPort());
        raw.SendWire(Text(c.request));
        const std::string answer = raw.ReceiveUntilClosed();
        // rfind with position 0 can only match at the very start, so this is a "begins with" test.
        // The space after the status keeps a longer number from matching.
        EXPECT_EQ(answer.rfind(std::string("HTTP/1.1 ") + c.status + " ", 0), 0u) << c.name << ": " << answer;
        EXPECT_TRUE(raw.closed()) << c.name;
    }
    // One count for each case: a refused handshake is booked as bad input exactly once, whatever
    // its HTTP status.
    EXPECT_EQ(server_->stats().closedBadInput, static_cast<std::int64_t>(cases.size()));
    EXPECT_TRUE(LogContains("WebSocket handshake refused (403)"));
    // The listed origin gets in.
    auto ok = WsPlayer("https://play.example");
    EXPECT_EQ(ok->Create("11111").players.size(), 1u);
}

// The identify timeout also covers the time before the handshake is done. Without that, a client
// could hold a connection open by never finishing its request.
TEST_F(RelayFixture, HandshakeThatNeverEndsIsClosedAtTheIdentifyTimeout) {
    RelayConfig config = WithDoor();
    config.identifyTimeout = 300ms;
    StartServer(config);
    TestClient raw(server_->wsPort());
    // The head stops after a complete line but without the blank line that ends it, so the door
    // can neither answer nor refuse and keeps waiting.
    raw.SendWire(Text("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
    EXPECT_TRUE(raw.WaitClosed(3000ms));
    EXPECT_EQ(server_->stats().closedTimeout, 1);
}

// ---------------------------------------------------------------- frames

TEST_F(RelayFixture, RuleBreakingFramesAreClosedWithTheirStatus) {
    StartServer(WithDoor());
    struct Case {
        const char* name;
        // Runs on a client that has finished its handshake and sits in a room, so what closes the
        // connection is the frame and not its state.
        std::function<void(TestClient&)> send;
        std::uint16_t code;
    };
    const std::uint8_t mask[4] = {1, 2, 3, 4};
    // The hand-written headers read as follows. 0xC2 is a final binary frame with one reserved bit
    // set, and 0x80 is the mask bit with length 0. In 0x82 0xFE 0x4E 0x25 the 126 in the length
    // field says that two length bytes follow, and 0x4E25 is 20005, one more than the 20004
    // allowed. "abc" is shorter than the four-byte length word.
    const std::vector<Case> cases = {
        {"unmasked frame",
         [](TestClient& c) {
             Bytes f;
             relay::ws::AppendFrame(f, Opcode::Binary, FrameOf(RelayTag::RoomList));
             c.SendWire(f);
         },
         CloseCode::ProtocolError},
        {"text frame", [](TestClient& c) { c.SendWsFrame(Opcode::Text, Text("hello")); }, CloseCode::Unsupported},
        {"reserved bit", [](TestClient& c) { c.SendWire({0xC2, 0x80, 1, 2, 3, 4}); }, CloseCode::ProtocolError},
        // Only the header: the door refuses before any payload comes.
        {"message past one relay frame", [](TestClient& c) { c.SendWire({0x82, 0xFE, 0x4E, 0x25, 1, 2, 3, 4}); },
         CloseCode::TooBig},
        {"fragments past one relay frame",
         [](TestClient& c) {
             // Each fragment is within the limit, but 15000 + 5005 = 20005 is one byte too many.
             // The door therefore has to add up the whole message, not just look at single frames.
             c.SendWsFrame(Opcode::Binary, Bytes(15000), false);
             c.SendWsFrame(Opcode::Continuation, Bytes(5005), true);
         },
         CloseCode::TooBig},
        {"bytes that are not a relay frame", [](TestClient& c) { c.SendWsFrame(Opcode::Binary, Text("abc")); },
         CloseCode::InvalidData},
        {"two relay frames in one message",
         [](TestClient& c) {
             Bytes two = FrameOf(RelayTag::RoomList);
             const Bytes more = FrameOf(RelayTag::RoomList);
             // Over TCP, frames may follow each other freely in the stream. Here one WebSocket
             // message must hold exactly one relay frame, so even two valid ones are refused.
             two.insert(two.end(), more.begin(), more.end());
             c.SendWsFrame(Opcode::Binary, two);
         },
         CloseCode::InvalidData},
        {"length word of zero", [](TestClient& c) { c.SendWsFrame(Opcode::Binary, {0, 0, 0, 0}); },
         CloseCode::InvalidData},
        {"continuation with nothing to continue", [](TestClient& c) { c.SendWsFrame(Opcode::Continuation, {1}); },
         CloseCode::ProtocolError},
        {"close code nobody may send",
         [&](TestClient& c) {
             Bytes f;
             // 1006 stands for a connection lost without a close frame. It may be reported locally
             // but not sent, so receiving it is a protocol error.
             relay::ws::AppendClose(f, 1006, "", mask);
             c.SendWire(f);
         },
         CloseCode::ProtocolError},
    };
    for (const Case& c : cases) {
        auto mate = Player();
        // The index in the table gives each case its own room: 20000, 20001 and so on. A player
        // left over from an earlier case can't get into the events of the next.
        const std::string room = std::to_string(20000 + (&c - cases.data()));
        mate->Create(room);
        auto ws = WsPlayer();
        const std::int32_t id = ws->Join(room).ownId;
        // Takes the entry event off the mate's connection before the bad frame goes out, so the
        // PlayerLeft checked below is the next thing to wait for.
        ExpectPlayerEvent(*mate, RelayTag::PlayerEntered);
        c.send(*ws);
        EXPECT_TRUE(ws->WaitClosed()) << c.name;
        EXPECT_EQ(ws->closeCode(), c.code) << c.name << ": " << ws->closeReason();
        EXPECT_FALSE(ws->closeReason().empty()) << c.name;
        // The desktop mate hears it go and plays on.
        EXPECT_EQ(ExpectPlayerEvent(*mate, RelayTag::PlayerLeft), id) << c.name;
    }
    EXPECT_EQ(server_->stats().closedBadInput, static_cast<std::int64_t>(cases.size()));
    EXPECT_TRUE(LogContains("WebSocket: unmasked client frame (close 1002)"));
}

// A close sent by the client is a normal goodbye. It gets its own code back, the room is told as
// for any leaving player, and the bad-input counter stays at zero.
TEST_F(RelayFixture, ClientsCloseIsAnsweredWithTheSameCodeAndTheMatesHear) {
    StartServer(WithDoor());
    auto mate = Player();
    mate->Create("33333");
    auto ws = WsPlayer();
    const std::int32_t id = ws->Join("33333").ownId;
    ExpectPlayerEvent(*mate, RelayTag::PlayerEntered);
    Bytes close;
    const std::uint8_t mask[4] = {5, 6, 7, 8};
    relay::ws::AppendClose(close, CloseCode::GoingAway, "tab closed", mask);
    ws->SendWire(close);
    EXPECT_TRUE(ws->WaitClosed());
    EXPECT_EQ(ws->closeCode(), CloseCode::GoingAway);
    EXPECT_EQ(ExpectPlayerEvent(*mate, RelayTag::PlayerLeft), id);
    EXPECT_EQ(server_->stats().closedBadInput, 0);
}

TEST_F(RelayFixture, PlayerVanishingMidFrameIsReportedToItsMates) {
    StartServer(WithDoor());
    auto mate = Player();
    mate->Create("44444");
    // Both ways to vanish are tried in the same room: an orderly close first, then a reset. The
    // first player must be gone before the second joins, which the PlayerLeft check at the end of
    // the pass makes sure of.
    for (bool reset : {false, true}) {
        auto ws = WsPlayer();
        const std::int32_t id = ws->Join("44444").ownId;
        ExpectPlayerEvent(*mate, RelayTag::PlayerEntered);
        // Half of a masked frame, then gone.
        Bytes f;
        const std::uint8_t mask[4] = {1, 1, 1, 1};
        relay::ws::AppendFrame(f, Opcode::Binary, FrameOf(RelayTag::RoomList), true, mask);
        // Cutting the encoded frame in half leaves the relay waiting for bytes that never come.
        // The end of the connection has to clear that state and remove the player.
        f.resize(f.size() / 2);
        ws->SendWire(f);
        reset ? ws->Reset() : ws->Close();
        EXPECT_EQ(ExpectPlayerEvent(*mate, RelayTag::PlayerLeft), id) << (reset ? "reset" : "closed");
    }
    // A round trip on the mate's connection shows that the relay still serves it after both
    // losses.
    mate->SendTag(RelayTag::RoomList);
    EXPECT_TRUE(Next(*mate, RelayTag::RoomList));
}

TEST_F(RelayFixture, PingsAreAnsweredWithTheirPayload) {
    auto ws = WsPlayer();
    ws->SendWsFrame(Opcode::Ping, Text("t=12"));
    // The room list marks the end of the wait. The relay handles frames in order, so once this
    // answer is read the pong has been read as well and the counter can be checked without a
    // pause.
    ws->SendTag(RelayTag::RoomList);
    EXPECT_TRUE(Next(*ws, RelayTag::RoomList));
    EXPECT_EQ(ws->pongs, 1);
    EXPECT_EQ(ws->lastPong, Text("t=12"));
}

// ---------------------------------------------------------------- limits

// A browser in `room` whose socket takes almost nothing in (a 4 KiB
// receive buffer) and that never reads.
std::unique_ptr<TestClient> SlowBrowser(std::uint16_t wsPort, const std::string& room) {
    auto c = std::make_unique<TestClient>(wsPort, TestClient::WebSocket{}, 4096);
    EXPECT_EQ(c->Identify(), RelayTag::Accepted);
    // The last read this client does. The small receive buffer fills after that, and further bytes
    // have to pile up on the relay's side.
    c->Join(room);
    return c;
}

// The per-address cap over both doors is a case of PerAddressCap (RelayFaultTest).

TEST_F(RelayFixture, BrowserThatPingsAndNeverReadsIsDroppedAtTheQueueLimit) {
    RelayConfig config = WithDoor();
    // A limit of 64 KiB keeps the test short: 516 pongs of 127 bytes (two header, 125 payload)
    // come to 65532, so one more goes past it, on top of what the socket buffers absorb.
    config.maxSendQueueBytes = 64 * 1024;
    StartServer(config);
    auto mate = Player();
    mate->Create("55555");
    auto ws = SlowBrowser(server_->wsPort(), "55555");
    const std::int32_t id = ws->id;
    ExpectPlayerEvent(*mate, RelayTag::PlayerEntered);
    // Pings of 125 bytes, never reading a pong: the relay's queue for it
    // fills past the limit and it goes, as a TCP client that does not read.
    const Bytes payload(125, 0x55);
    try {
        // The loop normally ends when the relay counts the slow client. The bound of 200000 pings,
        // 25 million payload bytes, only keeps a relay that never drops it from hanging the test.
        for (int i = 0; i < 200000 && server_->stats().closedSlow == 0; ++i) ws->SendWsFrame(Opcode::Ping, payload);
    } catch (const std::runtime_error&) {
        // The relay closed it while pings were still going out.
    }
    EXPECT_EQ(ExpectPlayerEvent(*mate, RelayTag::PlayerLeft), id);
    EXPECT_EQ(server_->stats().closedSlow, 1);
}

TEST_F(RelayFixture, BrowserThatStopsReadingIsDroppedAndItsRoomPlaysOn) {
    RelayConfig config = WithDoor();
    config.maxSendQueueBytes = 64 * 1024;
    StartServer(config);
    auto host = Player();
    host->Create("66666");
    auto slow = SlowBrowser(server_->wsPort(), "66666");
    auto reader = WsPlayer();
    reader->Join("66666");
    // One event for the slow browser and one for the reader. Both are taken here so that the flood
    // starts with everyone in the room.
    ExpectPlayerEvent(*host, RelayTag::PlayerEntered);
    ExpectPlayerEvent(*host, RelayTag::PlayerEntered);

    // Flood: the slow browser never reads, the other one reads everything.
    const Bytes payload(19000, 0xAB);
    bool dropped = false;
    for (int i = 0; i < 2000 && !dropped; ++i) {
        host->SendGame(RelayTag::AllOthers, i, payload);
        // Reading each message before sending the next keeps the reader's queue short, so only the
        // silent browser can reach the limit. The case number shows that the reader missed nothing
        // and got it in order.
        ASSERT_EQ(ExpectGame(*reader).caseNumber, i);
        dropped = server_->stats().closedSlow > 0;
    }
    // Has to stop the test: if nobody was dropped, the PlayerLeft events awaited below would never
    // come.
    ASSERT_TRUE(dropped);
    EXPECT_EQ(ExpectPlayerEvent(*host, RelayTag::PlayerLeft), slow->id);
    EXPECT_EQ(ExpectPlayerEvent(*reader, RelayTag::PlayerLeft), slow->id);
    // Addressed to the reader's id instead of the whole room, so direct delivery is shown to work
    // after the drop too.
    host->SendGame(reader->id, 1, B({1}));
    EXPECT_EQ(ExpectGame(*reader).payload, B({1}));
}

}  // namespace
}  // namespace karvoth::testing
