// Parsing of client requests by the relay.
#include <gtest/gtest.h>

#include "net/wire/Message.h"
#include "net/wire/RelayTags.h"
#include "relay/RelayRequest.h"

namespace karvoth::testing {
namespace {
using namespace karvoth::relay;

using Bytes = std::vector<std::uint8_t>;

// Builds client messages with the Message writer, hands their bytes to ParseRequest and checks
// which request type comes out and with which fields. Build finishes the message with EndWriting
// before taking its bytes, and a null fields leaves just the header. The callback is a plain
// function pointer, so the lambdas can't capture. ParseRequest returns a variant; std::get throws
// on the wrong alternative, which fails the test.
Bytes Build(std::uint16_t tag, void (*fields)(Message&)) {
    Message m(tag, 20000);
    if (fields) fields(m);
    m.EndWriting();
    return m.Bytes;
}

TEST(RelayRequest, ParsesEachTagsFields) {
    {
        const Bytes b = Build(RelayTag::CreateRoom, [](Message& m) {
            m.Write("12345");
            m.Write("1.0");
            m.Write("Lobby");
            // The braces fix the type, and with it the overload of Write and the width on the
            // wire.
            m.Write(std::int32_t{4});
            m.Write(false);
        });
        const auto q = std::get<CreateRoomRequest>(ParseRequest(b));
        EXPECT_EQ(q.name, "12345");
        EXPECT_EQ(q.appVersion, "1.0");
        EXPECT_EQ(q.gameMode, "Lobby");
        EXPECT_EQ(q.maxPlayers, 4);
        EXPECT_FALSE(q.isVisible);
    }
    {
        const Bytes b = Build(RelayTag::GameMessage, [](Message& m) {
            m.Write(std::uint16_t{7});
            m.Write(std::int32_t{65000});
            m.Write(std::int32_t{3});
            m.Write(Bytes{1, 2});
        });
        const auto q = std::get<GameMessageRequest>(ParseRequest(b));
        EXPECT_EQ(q.room, 7);
        EXPECT_EQ(q.target, 65000);
        EXPECT_EQ(q.caseNumber, 3);
        EXPECT_EQ(Bytes(q.payload.begin(), q.payload.end()), (Bytes{1, 2}));
    }
    {
        const Bytes b = Build(RelayTag::ChangeGameMode, [](Message& m) {
            m.Write(std::uint16_t{2});
            m.Write("Level3");
        });
        const auto q = std::get<ChangeModeRequest>(ParseRequest(b));
        EXPECT_EQ(q.room, 2);
        EXPECT_EQ(q.gameMode, "Level3");
    }
    EXPECT_TRUE(std::holds_alternative<RoomListRequest>(ParseRequest(Build(RelayTag::RoomList, nullptr))));
    EXPECT_TRUE(std::holds_alternative<PingAnswer>(ParseRequest(Build(RelayTag::Ping, nullptr))));
    // A tag the relay doesn't know is no error: it becomes an UnknownRequest that carries the tag.
    EXPECT_EQ(std::get<UnknownRequest>(ParseRequest(Build(12345, nullptr))).tag, 12345);
}

TEST(RelayRequest, TrailingBytesAreIgnored) {
    const Bytes b = Build(RelayTag::LeaveRoom, [](Message& m) {
        m.Write(std::uint16_t{5});
        m.Write(std::int32_t{99});
    });
    EXPECT_EQ(std::get<LeaveRoomRequest>(ParseRequest(b)).room, 5);
}

TEST(RelayRequest, MalformedMessagesThrow) {
    // Build still finishes this message properly, so its header is valid and the parser only fails
    // when it reads the field after the room index.
    Bytes cut = Build(RelayTag::ChangeRoomOpen, [](Message& m) { m.Write(std::uint16_t{1}); });
    EXPECT_THROW(ParseRequest(cut), WireReadPastEnd);  // bool missing

    Bytes badCheck = Build(RelayTag::RoomList, nullptr);
    badCheck[0] = 0;
    EXPECT_THROW(ParseRequest(badCheck), WireError);

    Bytes badSize = Build(RelayTag::RoomList, nullptr);
    badSize.push_back(0);  // size word says 6, message has 7
    EXPECT_THROW(ParseRequest(badSize), WireError);

    // Two bytes hold just the check number, so the header itself runs out.
    EXPECT_THROW(ParseRequest(Bytes{0xCE, 0x56}), WireReadPastEnd);
}

}  // namespace
}  // namespace karvoth::testing
