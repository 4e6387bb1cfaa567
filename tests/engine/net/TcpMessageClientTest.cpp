// The engine's length-framed TCP client against a raw loopback peer.
#include "engine/net/TcpMessageClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/LoopbackPeer.h"
#include "engine/core/Log.h"

namespace karvoth::testing {
namespace {


struct Recorded {
    std::vector<std::string> events;  // "connected", "failed", "msg:<first byte>", "disconnected"
    std::vector<std::vector<uint8_t>> messages;
    std::string lastReason;
};

// Each test calls Make() first, since client is null until then, and then usually ConnectToPeer().
// Client callbacks write into rec, and the tests read it without a lock. That works because events
// wait in the client's queue until ProcessEvents() runs on the test's own thread.
class TcpClientTest : public ::testing::Test {
protected:
    // Settings go in at construction, so a test that needs a small queue or a short timeout passes
    // them here. The recorder subscribes before any listener a test adds later, and so runs ahead
    // of it.
    void Make(TcpMessageClientSettings s = {}) {
        log.SetPrintLevel(LogLevel::Error);
        log.SetCapture(true);
        client = std::make_unique<TcpMessageClient>(log, s);
        client->Connected.Subscribe([this] { rec.events.push_back("connected"); });
        client->ConnectFailed.Subscribe([this](const std::string& r) {
            rec.events.push_back("failed");
            rec.lastReason = r;
        });
        client->MessageReceived.Subscribe([this](std::span<const uint8_t> b) {
            rec.events.push_back("msg");
            // The span does not own its bytes, so the message is copied to outlive the callback.
            rec.messages.emplace_back(b.begin(), b.end());
        });
        client->Disconnected.Subscribe([this](const std::string& r) {
            rec.events.push_back("disconnected");
            rec.lastReason = r;
        });
    }
    // Steps "frames" of event delivery until pred holds (bounded to 5 s).
    bool PumpUntil(const std::function<bool()>& pred) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // The condition is checked before any event is delivered: if it already holds, nothing is
        // taken from the queue. Otherwise each round delivers up to 100 events, so the condition
        // may find several new ones at once.
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end) return false;
            client->ProcessEvents(100);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Unlike PumpUntil, this delivers nothing. It waits until at least n events have arrived and
    // leaves them queued, so a test can act at a moment when the backlog is known.
    bool WaitQueued(size_t n) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (client->QueuedEvents() < n) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    void ConnectToPeer() {
        ASSERT_TRUE(client->Connect("127.0.0.1", peer.port()));
        ASSERT_TRUE(peer.Accept());
        ASSERT_TRUE(PumpUntil([&] { return !rec.events.empty(); }));
        ASSERT_EQ(rec.events.front(), "connected");
        ASSERT_TRUE(client->IsConnected());
        // The "connected" event is dropped here, so the event lists that tests compare start after
        // the handshake. A failed ASSERT in this helper ends only the helper, not the calling
        // test.
        rec = {};
    }
    bool Has(const std::string& e) const {
        return std::find(rec.events.begin(), rec.events.end(), e) != rec.events.end();
    }

    Log log{"tcp-test"};
    // Members are destroyed in reverse order, so the client goes before the peer and before the
    // log it was given.
    LoopbackPeer peer;
    std::unique_ptr<TcpMessageClient> client;
    Recorded rec;
};

TEST_F(TcpClientTest, RefusedConnectGivesOneFailureAndNoConnected) {
    Make();
    RefusingPort refusing;
    ASSERT_TRUE(client->Connect("127.0.0.1", refusing.port()));
    ASSERT_TRUE(PumpUntil([&] { return !rec.events.empty(); }));
    // The failure is already recorded; these extra rounds give a second event, or a late
    // "connected", the chance to show up before the exact comparison.
    for (int i = 0; i < 20; ++i) client->ProcessEvents(100);
    EXPECT_EQ(rec.events, std::vector<std::string>{"failed"});
    EXPECT_FALSE(client->IsConnected());
    EXPECT_FALSE(client->IsConnecting());
    EXPECT_TRUE(log.Contains("failed"));
}

// Arguments that can never work throw from Connect itself, while a refused connection returns true
// first and reports through ConnectFailed later. 70000 lies above 65535, the highest port number.
TEST_F(TcpClientTest, BadArgumentsThrowAtOnce) {
    Make();
    EXPECT_THROW(client->Connect("", 2021), std::invalid_argument);
    EXPECT_THROW(client->Connect("127.0.0.1", 0), std::invalid_argument);
    EXPECT_THROW(client->Connect("127.0.0.1", 70000), std::invalid_argument);
}

TEST_F(TcpClientTest, SecondConnectWhileConnectedIsRefused) {
    Make();
    ConnectToPeer();
    EXPECT_FALSE(client->Connect("127.0.0.1", peer.port()));
    EXPECT_TRUE(log.Contains("already connecting or connected"));
    EXPECT_TRUE(client->IsConnected());
}

TEST_F(TcpClientTest, SendWritesBigEndianLengthThenBytes) {
    Make();
    ConnectToPeer();
    std::vector<uint8_t> msg = {0xCE, 0x56, 0x06, 0x00, 0x18, 0x27};
    ASSERT_TRUE(client->Send(msg));
    EXPECT_EQ(peer.ReadExact(10),
              (std::vector<uint8_t>{0, 0, 0, 6, 0xCE, 0x56, 0x06, 0x00, 0x18, 0x27}));

    // 20000 is 0x4E20, so the length word is 00 00 4E 20. A little-endian or 16-bit prefix would
    // fail the four checks below. The last index is 4 + 20000 - 1 = 20003.
    std::vector<uint8_t> big(20000, 0xAB);
    ASSERT_TRUE(client->Send(big));
    auto got = peer.ReadExact(4 + 20000);
    ASSERT_EQ(got.size(), 20004u);
    EXPECT_EQ(got[0], 0x00);
    EXPECT_EQ(got[1], 0x00);
    EXPECT_EQ(got[2], 0x4E);
    EXPECT_EQ(got[3], 0x20);
    EXPECT_EQ(got[20003], 0xAB);
}

// Three kinds of refusal: no connection yet, one byte above the 20000 limit, and an empty message.
// A refused message must leave no partial header behind, or the five bytes read at the end would
// not be the good frame.
TEST_F(TcpClientTest, RefusedSendsLeaveTheConnectionUp) {
    Make();
    EXPECT_FALSE(client->Send(std::vector<uint8_t>{1, 2, 3}));  // not connected
    ConnectToPeer();
    EXPECT_FALSE(client->Send(std::vector<uint8_t>(20001, 1)));
    EXPECT_FALSE(client->Send(std::vector<uint8_t>{}));
    EXPECT_TRUE(client->IsConnected());
    ASSERT_TRUE(client->Send(std::vector<uint8_t>{9}));
    // Only the good message reached the wire.
    EXPECT_EQ(peer.ReadExact(5), (std::vector<uint8_t>{0, 0, 0, 1, 9}));
}

// The length word is set apart from the number of body bytes sent, so a case can announce a length
// that no body backs up.
struct FrameCase {
    const char* name;
    int32_t lengthWord;
    size_t bodyBytes;
    bool accepted;
};

class TcpFrameLengthTest : public TcpClientTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(TcpFrameLengthTest, LengthWordOutsideLimitsDropsTheConnection) {
    const FrameCase& c = GetParam();
    Make();
    ConnectToPeer();
    peer.SendFrame(c.lengthWord, std::vector<uint8_t>(c.bodyBytes, 7));
    peer.SendFrame({1, 2, 3});  // after a bad frame this must never arrive
    // The wait depends on the case. A good length must give two messages, the case's own body and
    // the three-byte follow-up, which shows that the stream stayed aligned. A bad one must end in
    // "disconnected" with no message delivered.
    ASSERT_TRUE(
        PumpUntil([&] { return c.accepted ? rec.messages.size() == 2 : Has("disconnected"); }));
    if (c.accepted) {
        EXPECT_EQ(rec.messages[0].size(), c.bodyBytes);
        EXPECT_TRUE(client->IsConnected());
    } else {
        EXPECT_TRUE(rec.messages.empty());
        EXPECT_FALSE(client->IsConnected());
        EXPECT_NE(rec.lastReason.find("bad frame length"), std::string::npos);
        EXPECT_TRUE(peer.WaitClosed());
    }
}

// The limits are tested from both sides: 0 is refused and 1 accepted, 20000 accepted and 20001
// refused. The refused cases send no body, so the length word by itself must cause the drop; a
// client that waited for 0x7fffffff bytes first would run into the PumpUntil limit.
INSTANTIATE_TEST_SUITE_P(Frames, TcpFrameLengthTest,
                         ::testing::Values(FrameCase{"Zero", 0, 0, false},
                                           FrameCase{"Negative", -1, 0, false},
                                           FrameCase{"OverMax", 20001, 0, false},
                                           FrameCase{"Huge", 0x7fffffff, 0, false},
                                           FrameCase{"One", 1, 1, true},
                                           FrameCase{"Max", 20000, 20000, true}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(TcpClientTest, AtMostTheGivenNumberOfEventsPerCallInArrivalOrder) {
    Make();
    ConnectToPeer();
    for (int i = 0; i < 150; ++i) peer.SendFrame({uint8_t(i)});
    ASSERT_TRUE(WaitQueued(150));
    // The return value is the number of events still queued, not the number delivered: of 150, 100
    // are delivered and 50 remain. The next call delivers those and returns 0.
    EXPECT_EQ(client->ProcessEvents(100), 50u);
    ASSERT_EQ(rec.messages.size(), 100u);
    EXPECT_EQ(client->ProcessEvents(100), 0u);
    ASSERT_EQ(rec.messages.size(), 150u);
    for (int i = 0; i < 150; ++i) EXPECT_EQ(rec.messages[size_t(i)][0], uint8_t(i)) << i;
}

TEST_F(TcpClientTest, ThrowingListenerDoesNotBlockOrRepeatEvents) {
    Make();
    int calls = 0;
    // This listener runs after the recorder and throws on the first message only. Three calls in
    // total mean that messages 2 and 3 still came through and that message 1 was not delivered
    // again.
    client->MessageReceived.Subscribe([&](std::span<const uint8_t> b) {
        ++calls;
        if (b[0] == 1) throw std::runtime_error("bad message");
    });
    ConnectToPeer();
    peer.SendFrame({1});
    peer.SendFrame({2});
    peer.SendFrame({3});
    ASSERT_TRUE(WaitQueued(3));
    client->ProcessEvents(100);
    client->ProcessEvents(100);
    EXPECT_EQ(calls, 3);
    // The recorder subscribed first, so it saw each message exactly once.
    ASSERT_EQ(rec.messages.size(), 3u);
    EXPECT_EQ(rec.messages[2][0], 3);
    EXPECT_TRUE(log.Contains("bad message"));
}

// The frame and the close may reach the client together; the message must still be delivered ahead
// of "disconnected".
TEST_F(TcpClientTest, RemoteCloseGivesDisconnected) {
    Make();
    ConnectToPeer();
    peer.SendFrame({5});
    peer.CloseConnection();
    ASSERT_TRUE(PumpUntil([&] { return Has("disconnected"); }));
    EXPECT_EQ(rec.events, (std::vector<std::string>{"msg", "disconnected"}));
    EXPECT_FALSE(client->IsConnected());
}

TEST_F(TcpClientTest, DisconnectStillDeliversWhatArrivedThenDisconnected) {
    Make();
    ConnectToPeer();
    for (uint8_t i = 0; i < 3; ++i) peer.SendFrame({i});
    // Disconnect() is called only once all three frames are queued, so the expected list does not
    // depend on how fast the socket is read.
    ASSERT_TRUE(WaitQueued(3));
    client->Disconnect();
    EXPECT_FALSE(client->IsConnected());
    ASSERT_TRUE(PumpUntil([&] { return Has("disconnected"); }));
    EXPECT_EQ(rec.events, (std::vector<std::string>{"msg", "msg", "msg", "disconnected"}));
    EXPECT_TRUE(peer.WaitClosed());
    EXPECT_FALSE(client->Send(std::vector<uint8_t>{1}));
}

// No events are processed between the first message and the second Connect, so the old "msg" and
// "disconnected" are still undelivered at that point. If the new connection kept them, they would
// stand before "connected" in the list.
TEST_F(TcpClientTest, ReconnectDropsEventsOfTheOldConnection) {
    Make();
    ConnectToPeer();
    peer.SendFrame({1});
    ASSERT_TRUE(WaitQueued(1));
    client->Disconnect();
    peer.CloseConnection();
    ASSERT_TRUE(client->Connect("127.0.0.1", peer.port()));
    ASSERT_TRUE(peer.Accept());
    ASSERT_TRUE(PumpUntil([&] { return Has("connected"); }));
    EXPECT_EQ(rec.events, std::vector<std::string>{"connected"});
    peer.SendFrame({2});
    ASSERT_TRUE(PumpUntil([&] { return rec.messages.size() == 1; }));
    EXPECT_EQ(rec.messages[0][0], 2);
}

TEST_F(TcpClientTest, FullReceiveQueueDropsTheConnection) {
    TcpMessageClientSettings s;
    s.receiveQueueLimit = 5;
    Make(s);
    ConnectToPeer();
    // One write, so the client cannot close between the frames.
    std::vector<uint8_t> frames;
    // Each frame is five bytes, the length 1 and one body byte. With a limit of 5, the first five
    // messages are kept and the sixth finds the queue full.
    for (uint8_t i = 0; i < 8; ++i) frames.insert(frames.end(), {0, 0, 0, 1, i});
    peer.SendRaw(frames);
    // Waiting for the close before pumping matters: ProcessEvents would make room in the queue,
    // and the limit might never be reached.
    ASSERT_TRUE(peer.WaitClosed());
    ASSERT_TRUE(PumpUntil([&] { return Has("disconnected"); }));
    EXPECT_EQ(rec.messages.size(), 5u);
    EXPECT_NE(rec.lastReason.find("receive queue full"), std::string::npos);
}

// The peer stops reading: the kernel buffers fill, the send thread blocks and
// the queue grows to its limit.
TEST_F(TcpClientTest, FullSendQueueClosesTheConnection) {
    TcpMessageClientSettings s;
    s.sendQueueLimit = 4;
    Make(s);
    ConnectToPeer();
    peer.SetReceiveBuffer(4096);
    std::vector<uint8_t> chunk(20000, 1);
    int sent = 0;
    // Send returns false once the queue is over its limit, which ends the loop. The cap of 5000
    // chunks, about 100 MB, keeps the test finite if that never happens.
    while (sent < 5000 && client->Send(chunk)) {
        ++sent;
        if (sent % 16 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_LT(sent, 5000);
    EXPECT_FALSE(client->IsConnected());
    ASSERT_TRUE(PumpUntil([&] { return Has("disconnected"); }));
    EXPECT_EQ(rec.lastReason, "send queue full");
}

TEST_F(TcpClientTest, BlockedWriteTimesOut) {
    TcpMessageClientSettings s;
    s.sendTimeoutMs = 100;
    Make(s);
    ConnectToPeer();
    peer.SetReceiveBuffer(4096);
    std::vector<uint8_t> chunk(20000, 1);
    // The pause lets roughly 100 chunks at most queue up during one 100 ms timeout. The test needs
    // the blocked write to end the connection before the send queue limit does, because the reason
    // is checked.
    for (int i = 0; i < 2000 && client->IsConnected(); ++i) {
        client->Send(chunk);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(PumpUntil([&] { return Has("disconnected"); }));
    EXPECT_NE(rec.lastReason.find("timed out"), std::string::npos);
}

// A listener whose accept queue is already full: the kernel drops further
// handshakes, so a connect to it stays in progress.
class FullListener {
public:
    FullListener() {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listen_, 0) != 0)
            throw std::runtime_error("full listener: cannot listen");
        // The address was bound with port 0, so the kernel picked a free port; it has to be read
        // back before the filler can connect to it.
        socklen_t len = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(filler_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            throw std::runtime_error("full listener: cannot fill the queue");
    }
    ~FullListener() {
        ::close(filler_);
        ::close(listen_);
    }
    int port() const { return port_; }

private:
    int listen_ = -1, filler_ = -1, port_ = 0;
};

TEST_F(TcpClientTest, DestroyingTheClientWhileConnectingDoesNotHang) {
    FullListener full;
    Make();
    ASSERT_TRUE(client->Connect("127.0.0.1", full.port()));
    // Still connecting after a moment: the handshake is really pending.
    for (int i = 0; i < 50; ++i) client->ProcessEvents(100);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    client->ProcessEvents(100);
    // This guards the test itself: had the connect already succeeded or failed, destroying the
    // client would no longer exercise a pending handshake.
    ASSERT_TRUE(client->IsConnecting());
    EXPECT_TRUE(rec.events.empty());
    client.reset();  // joins its threads; a hang here times the test out
}

}  // namespace
}  // namespace karvoth::testing
