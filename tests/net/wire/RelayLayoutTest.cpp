// The relay message layouts shared by the game and the relay: each tag's
// bytes, as both sides write them, and read back by both sides' readers.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "net/wire/Frame.h"
#include "net/wire/Message.h"
#include "net/wire/RelayMessages.h"

namespace karvoth::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Turns hex text into bytes. Spaces may stand between pairs of digits but not inside a pair, and a
// lone digit at the end is dropped because the loop needs two characters.
Bytes Hex(const std::string& text) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return out;
}

// One message with its expected bytes and the ways to write and read it on both sides. The members
// are std::function because the lambdas made in Case capture the value.
struct LayoutCase {
    const char* what;
    std::uint16_t tag;
    // Writes the case's value with either writer.
    std::function<void(Message&)> writeGame;
    std::function<void(wire::FrameBuilder&)> writeRelay;
    // Reads it back with either reader and says whether it is the value.
    std::function<bool(Message&)> readGame;
    std::function<bool(wire::MessageReader&)> readRelay;
    const char* bytes;  // the whole message, header included
};

// GameLayout: the same layout as the game reads it (its own copy of bytes).
template <class Layout, class GameLayout = Layout>
LayoutCase Case(const char* what, std::uint16_t tag, Layout value, const char* bytes) {
    // Compares by writing both values again and matching the bytes. The layouts therefore need no
    // operator==, and the value read may be of another type than the one written, as with
    // GameMessageAskOf<ByteVector>. Tag 1 is arbitrary; it only has to be the same for both.
    auto same = [value](const auto& got) {
        Bytes a, b;
        {
            wire::FrameBuilder x(a, 1);
            wire::WriteFields(x, value);
            x.Finish();
            wire::FrameBuilder y(b, 1);
            wire::WriteFields(y, got);
            y.Finish();
        }
        return a == b;
    };
    // Each lambda holds its own copy of the value, so the row stays usable after the argument is
    // gone.
    return LayoutCase{what,
                      tag,
                      [value](Message& m) { wire::WriteFields(m, value); },
                      [value](wire::FrameBuilder& b) { wire::WriteFields(b, value); },
                      [same](Message& m) { return same(wire::ReadFields<GameLayout>(m)); },
                      [same](wire::MessageReader& r) { return same(wire::ReadFields<Layout>(r)); },
                      bytes};
}

// Kept at namespace scope because the ByteView in the game message case refers to these bytes and
// is used long after Cases returns.
const Bytes kPayload = {0xAA, 0xBB};

std::vector<LayoutCase> Cases() {
    using namespace wire;
    // Each text reads: check number, size, tag, fields, low byte first. In the first row 1400 is
    // 20, the size with the header included: 6 + 2 + 12. 1027 is 0x2710, or 10000, and 0C00 is the
    // string length 12. Lists start with a four-byte count, strings and payloads with a two-byte
    // length. Tags 10003 and 10006 appear with two layouts each, so a tag alone does not tell
    // which one to read.
    return {
        Case("10000 game id", RelayTag::Identify, IdentifyAnswer{"KarvothCoop1"},
             "CE56 1400 1027 0C00 4B617276 6F7468436F6F7031"),
        Case("10002 create", RelayTag::CreateRoom, CreateRoomAsk{"12345", "1.0", "Lobby", 4, true},
             "CE56 1E00 1227 0500 3132333435 0300 312E30 0500 4C6F626279 04000000 01"),
        Case("10003 join", RelayTag::ConnectRoom, ConnectRoomAsk{"12345", "1.0"},
             "CE56 1200 1327 0500 3132333435 0300 312E30"),
        Case<GameMessageAsk, GameMessageAskOf<ByteVector>>("10006 game message to the others",
                                                           RelayTag::GameMessage,
             GameMessageAsk{3, RelayTag::AllOthers, 7, ByteView(kPayload)},
             "CE56 1400 1627 0300 E8FD0000 07000000 0200 AABB"),
        Case("10007 leave", RelayTag::LeaveRoom, LeaveRoomAsk{5}, "CE56 0800 1727 0500"),
        Case("10009 visibility", RelayTag::ChangeRoomVisible, ChangeVisibleAsk{5, false},
             "CE56 0900 1927 0500 00"),
        Case("10010 game mode", RelayTag::ChangeGameMode, ChangeModeAsk{5, "Level2"},
             "CE56 1000 1A27 0500 0600 4C6576656C32"),
        Case("10011 openness", RelayTag::ChangeRoomOpen, ChangeOpenAsk{5, true}, "CE56 0900 1B27 0500 01"),
        Case("10003 room entered, host first", RelayTag::RoomEntered,
             RoomEnteredNotice{"12345", "1.0", "Lobby", 4, true, 5, 9, {3, 9}},
             "CE56 3000 1327 0500 3132333435 0300 312E30 0500 4C6F626279 04000000 01 0500 09000000 "
             "02000000 03000000 09000000"),
        Case("10004 player entered", RelayTag::PlayerEntered, PlayerNotice{9}, "CE56 0A00 1427 09000000"),
        Case("10005 player left", RelayTag::PlayerLeft, PlayerNotice{-2}, "CE56 0A00 1527 FEFFFFFF"),
        Case("10006 game message delivered", RelayTag::GameMessage,
             GameMessageNoticeOf<ByteVector>{7, {0xAA}, 9}, "CE56 1100 1627 07000000 0100 AA 09000000"),
        Case("10008 room list", RelayTag::RoomList,
             RoomListNotice{{RoomListEntry{true, false, "1.0", "Lobby", "12345", 4, 2}}},
             "CE56 2700 1827 01000000 01 00 0300 312E30 0500 4C6F626279 0500 3132333435 04000000 02000000"),
        Case("10008 empty room list", RelayTag::RoomList, RoomListNotice{}, "CE56 0A00 1827 00000000"),
    };
}

class RelayLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(RelayLayout, BothSidesWriteTheSameBytesAndReadThemBack) {
    const LayoutCase& c = GetParam();
    const Bytes expected = Hex(c.bytes);

    Message game(c.tag, 20000);
    c.writeGame(game);
    game.EndWriting();
    // The game's Message holds the bare message, without the length prefix of a frame.
    EXPECT_EQ(game.Bytes, expected) << c.what;

    Bytes framed;
    wire::FrameBuilder b(framed, c.tag);
    c.writeRelay(b);
    b.Finish();
    // FrameBuilder writes the prefix and the message in one go, so the expected bytes must be
    // framed before they can match.
    EXPECT_EQ(framed, wire::EncodeFrame(expected)) << c.what;

    Message incoming(expected);
    EXPECT_TRUE(c.readGame(incoming)) << c.what;
    wire::MessageReader reader(expected);
    EXPECT_TRUE(c.readRelay(reader)) << c.what;
    // A reader that forgot a trailing field could still return without an error; the leftover
    // count shows it.
    EXPECT_EQ(reader.remaining(), 0u) << c.what;

    // One byte short fails on both sides instead of reading past the end.
    Bytes cut(expected.begin(), expected.end() - 1);
    // With fewer than six bytes the Message constructor itself would throw, outside the
    // EXPECT_THROW. The shortest case has eight bytes, so each one is tested. The size word still
    // states the full length, so the limit has to come from the bytes at hand.
    if (cut.size() > 6) {
        Message shortGame(cut);
        EXPECT_THROW(c.readGame(shortGame), WireReadPastEnd) << c.what;
        wire::MessageReader shortRelay(cut);
        EXPECT_THROW(c.readRelay(shortRelay), WireReadPastEnd) << c.what;
    }
}

// Test names must be unique and hold no spaces or commas, so the labels can't serve. The index
// separates cases that share a tag, such as the two with 10003.
INSTANTIATE_TEST_SUITE_P(Wire, RelayLayout, ::testing::ValuesIn(Cases()),
                         [](const auto& p) { return "Tag" + std::to_string(p.param.tag) + "_" + std::to_string(p.index); });

TEST(RelayLayout, PingIsTheHeaderAlone) {
    Message m(RelayTag::Ping, 20000);
    m.EndWriting();
    EXPECT_EQ(m.Bytes, Hex("CE56 0600 51C3"));
}

TEST(RelayLayout, AListCountLargerThanTheMessageFailsWithoutAHugeAllocation) {
    // The header is in order and its size of 10 is true, but the room count says 2147483647 with
    // no entry behind it. Reserving space for that count first would fail in the allocator instead
    // of with WireReadPastEnd.
    const Bytes lying = Hex("CE56 0A00 1827 FFFFFF7F");
    wire::MessageReader r(lying);
    EXPECT_THROW(wire::ReadFields<wire::RoomListNotice>(r), WireReadPastEnd);
}

}  // namespace
}  // namespace karvoth::testing
