// The transport component over a raw loopback peer.
#include <gtest/gtest.h>

#include <thread>

#include "support/LoopbackPeer.h"
#include "engine/core/Engine.h"
#include "net/DarkRiftClient.h"
#include "net/wire/Message.h"

namespace karvoth::testing {
namespace {

// Drives one DarkRiftClient component against a raw loopback socket and checks which events it
// raises, in what order, and which bytes cross the wire. The fixture turns the three events into
// strings in one shared list, so a single comparison covers kind, count and order. An attempt that
// cannot start reports inside Connect; events of a live link wait in a queue until the engine
// steps. Tests therefore step until a condition holds, or hold the engine still on purpose to let
// the queue fill.
class DarkRiftClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine.log().SetPrintLevel(LogLevel::Error);
        engine.log().SetCapture(true);
        t = engine.CreateGameObject("Transport")->AddComponent<DarkRiftClient>();
        t->Connected.Subscribe([this] { events.push_back("connected"); });
        t->Disconnected.Subscribe([this] { events.push_back("disconnected"); });
        t->MessageReceived.Subscribe(
            [this](Message& m) { events.push_back("tag:" + std::to_string(m.Tag)); });
    }
    // Gives up after 2000 steps, each with a 1 ms sleep that leaves real time for the socket, so a
    // failure takes at least two seconds. The predicate runs again for the return value, which
    // counts an event raised by the last step; it must therefore be repeatable and free of side
    // effects.
    bool StepUntil(const std::function<bool()>& pred) {
        for (int i = 0; i < 2000 && !pred(); ++i) {
            engine.Step(1.0f / 60.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return pred();
    }
    // Clears the list after checking it, so tests that connect this way compare only what happens
    // afterwards. It returns void because the ASSERT macros need that.
    void ConnectToPeer() {
        t->Connect("127.0.0.1", peer.port());
        ASSERT_TRUE(peer.Accept());
        ASSERT_TRUE(StepUntil([&] { return !events.empty(); }));
        ASSERT_EQ(events, std::vector<std::string>{"connected"});
        events.clear();
    }

    Engine engine{EngineConfig{.name = "transport", .inMemorySettings = true}};
    LoopbackPeer peer;
    DarkRiftClient* t = nullptr;
    std::vector<std::string> events;
};

TEST_F(DarkRiftClientTest, AttemptThatCannotStartRaisesDisconnectedAtOnce) {
    t->Connect("", 2021);
    EXPECT_EQ(events, std::vector<std::string>{"disconnected"});
    t->Connect("127.0.0.1", -5);
    EXPECT_EQ(events, (std::vector<std::string>{"disconnected", "disconnected"}));
    engine.RunFrames(5);
    EXPECT_EQ(events.size(), 2u) << "nothing more is raised later";
    EXPECT_FALSE(t->IsConnected());
}

// Waiting stops at the first event, so ten more frames run before the comparison to let a second
// "disconnected" show itself.
TEST_F(DarkRiftClientTest, NothingListeningGivesExactlyOneDisconnected) {
    RefusingPort refusing;
    t->Connect("127.0.0.1", refusing.port());
    ASSERT_TRUE(StepUntil([&] { return !events.empty(); }));
    engine.RunFrames(10);
    EXPECT_EQ(events, std::vector<std::string>{"disconnected"});
    EXPECT_FALSE(t->IsConnected());
}

TEST_F(DarkRiftClientTest, AFinishedMessageIsSentAgainUnchanged) {
    ConnectToPeer();
    Message m(10008, 20000);
    t->Send(m);
    m.Write(int32_t(42));  // after finishing, more fields change nothing on the wire
    t->Send(m);
    // The first four bytes are the length 6, high byte first, counting only what follows. The rest
    // is low byte first: the check number, the size word 6, and the tag 10008 = 0x2718 as 0x18
    // 0x27.
    std::vector<uint8_t> frame = {0, 0, 0, 6, 0xCE, 0x56, 6, 0, 0x18, 0x27};
    EXPECT_EQ(peer.ReadExact(10), frame);
    EXPECT_EQ(peer.ReadExact(10), frame);
    EXPECT_TRUE(m.IsEnded);
}

// The unsent message stays open for writing, because only a Send that goes out finishes it.
TEST_F(DarkRiftClientTest, SendWhileNotConnectedDoesNothing) {
    Message m(10008, 20000);
    t->Send(m);
    EXPECT_FALSE(m.IsEnded);
    t->Disconnect();
    EXPECT_TRUE(events.empty());
}

TEST_F(DarkRiftClientTest, DisconnectStillDeliversWhatHadArrived) {
    ConnectToPeer();
    Message a(10001, 20000);
    a.EndWriting();
    Message b(10004, 20000);
    b.Write(int32_t(7));
    b.EndWriting();
    peer.SendFrame(a.Bytes);
    peer.SendFrame(b.Bytes);
    // Sleeps without stepping: frames are queued while the engine stands still, and a Step here
    // would already deliver them.
    for (int i = 0; i < 2000 && t->_Client->QueuedEvents() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Both must be waiting undelivered, or the test would not cover the close.
    ASSERT_EQ(t->_Client->QueuedEvents(), 2u);
    ASSERT_TRUE(events.empty());
    t->Disconnect();
    EXPECT_FALSE(t->IsConnected());
    // IsConnected turns false at once, but the event for it comes last, behind the two queued
    // messages.
    ASSERT_TRUE(StepUntil([&] { return events.size() == 3; }));
    EXPECT_EQ(events, (std::vector<std::string>{"tag:10001", "tag:10004", "disconnected"}));
}

TEST_F(DarkRiftClientTest, MessagesAreRaisedWithTheirBytesAndTag) {
    ConnectToPeer();
    std::vector<uint8_t> seen;
    t->MessageReceived.Subscribe([&](Message& m) {
        seen = m.Bytes;
        EXPECT_EQ(m.ReadInt(), 1234);
        EXPECT_THROW(m.ReadInt(), WireReadPastEnd);
    });
    Message out(10004, 20000);
    out.Write(int32_t(1234));
    out.EndWriting();
    peer.SendFrame(out.Bytes);
    ASSERT_TRUE(StepUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, out.Bytes);
}

TEST_F(DarkRiftClientTest, WrongCheckNumberAndSizeWordAreNotVerified) {
    ConnectToPeer();
    int32_t read = 0;
    t->MessageReceived.Subscribe([&](Message& m) { read = m.ReadInt(); });
    // Check number 0 and a size word of 999 in a 10-byte message.
    peer.SendFrame({0x00, 0x00, 0xE7, 0x03, 0x14, 0x27, 0x2A, 0, 0, 0});
    ASSERT_TRUE(StepUntil([&] { return !events.empty(); }));
    EXPECT_EQ(events, std::vector<std::string>{"tag:10004"});
    EXPECT_EQ(read, 42);
}

}  // namespace
}  // namespace karvoth::testing
