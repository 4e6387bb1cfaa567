// Relay message layout and the TCP frame codec.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "net/wire/Frame.h"
#include "net/wire/Message.h"
#include "net/wire/RelayTags.h"

namespace karvoth::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Message, TagWithNoFieldsIsSixBytesAndItsFrameTen) {
    Message m(RelayTag::RoomList, 20000);
    m.EndWriting();
    // The size word counts the header too, so a message without fields says 6. The frame prefix in
    // front counts the message but not its own four bytes, and unlike the other numbers it has its
    // high byte first.
    EXPECT_EQ(m.Bytes, (Bytes{0xCE, 0x56, 0x06, 0x00, 0x18, 0x27}));
    EXPECT_EQ(wire::EncodeFrame(m.Bytes),
              (Bytes{0x00, 0x00, 0x00, 0x06, 0xCE, 0x56, 0x06, 0x00, 0x18, 0x27}));
}

TEST(Message, FieldsUseTheirEncodings) {
    Message m(RelayTag::GameMessage, 64);
    m.Write(true);
    m.Write(std::uint8_t{7});
    m.Write(std::uint16_t{0x0102});
    m.Write(std::int32_t{-1});
    m.Write("hi");
    m.Write(Bytes{9, 8});
    m.EndWriting();
    // The size is 6 for the header, 1 + 1 + 2 + 4 for the plain fields, and 2 + 2 each for the
    // string and the byte array, whose lengths take two bytes: 22 in all.
    const Bytes expected = {0xCE, 0x56, 22, 0, 0x16, 0x27, 1, 7, 0x02, 0x01, 0xFF, 0xFF, 0xFF, 0xFF,
                            2,    0,    'h', 'i', 2,  0,    9, 8};
    EXPECT_EQ(m.Bytes, expected);
    EXPECT_EQ(m.Size, 22);
}

TEST(Message, StringOfThreeHundredCharactersHasATwoByteLength) {
    Message m(RelayTag::ChangeGameMode, 20000);
    m.Write(std::string(300, 'x'));
    m.EndWriting();
    ASSERT_EQ(m.Bytes.size(), 6u + 2 + 300);
    // 300 is 0x012C, so the bytes are 0x2C and then 0x01. The payload codec has one length byte
    // and would keep only the 0x2C.
    EXPECT_EQ(m.Bytes[6], 300 & 0xFF);
    EXPECT_EQ(m.Bytes[7], 300 >> 8);
    Message in(m.Bytes);
    EXPECT_EQ(in.ReadString(), std::string(300, 'x'));
}

TEST(Message, NonAsciiTextBecomesQuestionMarks) {
    Message m(RelayTag::ChangeGameMode, 64);
    // The literal is split because a hex escape takes in every hex digit that follows, and 'b' is
    // one. The two-byte and the four-byte character each become one '?', so the length is 4.
    m.Write("a\xC3\xA9" "b\xF0\x9F\x98\x80");  // one '?' per character
    m.EndWriting();
    EXPECT_EQ(Bytes(m.Bytes.begin() + 6, m.Bytes.end()), (Bytes{4, 0, 'a', '?', 'b', '?'}));
    const Bytes high = {0xCE, 0x56, 10, 0, 0x1A, 0x27, 2, 0, 'x', 0xE9};
    Message in(high);
    EXPECT_EQ(in.ReadString(), "x?");
}

TEST(Message, ExactlyTwentyThousandBytesFitsOneMoreDoesNot) {
    Message m(RelayTag::GameMessage, 20000);
    // The header takes 6 bytes and the length word 2, so this array brings the message to exactly
    // 20000.
    m.Write(Bytes(20000 - 8, 0x5A));
    m.EndWriting();
    EXPECT_EQ(m.Bytes.size(), 20000u);
    EXPECT_EQ(m.Bytes[2] | (m.Bytes[3] << 8), 20000);
    EXPECT_EQ(wire::EncodeFrame(m.Bytes).size(), 20004u);

    Message over(RelayTag::GameMessage, 20000);
    // One byte more is refused as a whole: Size stays at 6, so the length word doesn't count as
    // written either. The capacity check has to cover the word and the data together.
    EXPECT_THROW(over.Write(Bytes(20000 - 7, 0)), WireWriteOverflow);
    EXPECT_EQ(over.Size, 6);
    EXPECT_EQ(over.LocalBytes.size(), 20000u);
}

TEST(Message, EndWritingTwiceGivesTheSameBytes) {
    Message m(RelayTag::LeaveRoom, 20000);
    m.Write(std::uint16_t{3});
    m.EndWriting();
    const Bytes first = m.Bytes;
    // EndWriting must not move Size or add bytes, or a second call would produce a longer message.
    m.EndWriting();
    EXPECT_EQ(m.Bytes, first);
}

TEST(Message, IncomingKeepsCheckNumberAndTagWithoutVerifying) {
    const Bytes bytes = {0x01, 0x02, 0x63, 0x00, 0x51, 0xC3, 5};
    Message m(bytes);
    EXPECT_EQ(m.CheckNumb, 0x0201);
    EXPECT_EQ(m.Tag, RelayTag::Ping);
    // In an incoming message Size is the read position, so it starts at 6, after the header. It
    // does not take the 0x63 from the size word, which disagrees with the seven bytes present.
    EXPECT_EQ(m.Size, 6);
    EXPECT_EQ(m.ReadByte(), 5);
    // Three bytes can't hold the header, which is the one thing the constructor insists on.
    EXPECT_THROW(Message(Bytes{0xCE, 0x56, 5}), WireReadPastEnd);
}

TEST(Message, ReadsAreBoundedAndBoolIsOneOnly) {
    const Bytes bytes = {0xCE, 0x56, 12, 0, 0x16, 0x27, 2, 1, 5, 0, 'a', 'b'};
    Message m(bytes);
    EXPECT_FALSE(m.ReadBoolean());
    EXPECT_TRUE(m.ReadBoolean());
    EXPECT_THROW(m.ReadBytes(), WireReadPastEnd);  // claims 5, has 2
    // The failed ReadBytes had to look at the length word to learn of the 5, yet Size is back at
    // 8, so that word can be read again as a plain number.
    EXPECT_EQ(m.Size, 8);
    EXPECT_EQ(m.ReadUshort(), 5);
    EXPECT_THROW(m.ReadInt(), WireReadPastEnd);
}

TEST(Message, ReadBytesReturnsACopy) {
    Message out(RelayTag::GameMessage, 32);
    out.Write(Bytes{1, 2, 3});
    out.EndWriting();
    Message in(out.Bytes);
    Bytes got = in.ReadBytes();
    // Clearing the message after the read would show through if the result still pointed into it.
    in.Bytes.assign(in.Bytes.size(), 0);
    EXPECT_EQ(got, (Bytes{1, 2, 3}));
}

// ---------------------------------------------------------------- frames

TEST(Frame, LengthIsBigEndianAndBounded) {
    // 0x0102 has two different bytes, so a swapped prefix would show.
    const Bytes frame = wire::EncodeFrame(Bytes(0x0102, 7));
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 4), (Bytes{0, 0, 0x01, 0x02}));
    EXPECT_EQ(frame.size(), 4u + 0x0102);
    // A frame holds from 1 to 20000 bytes of message. The encoder refuses both an empty message
    // and one byte too many.
    EXPECT_THROW(wire::EncodeFrame(Bytes{}), WireFrameError);
    EXPECT_THROW(wire::EncodeFrame(Bytes(20001, 0)), WireFrameError);
    EXPECT_NO_THROW(wire::EncodeFrame(Bytes(20000, 0)));
}

// Splits a stream of several frames at every chunk size and checks that the
// same messages come out.
TEST(FrameDecoder, ReassemblesAnyChunking) {
    // The sizes include the smallest and the largest message allowed.
    std::vector<Bytes> messages = {Bytes{1}, Bytes(6, 2), Bytes(20000, 3), Bytes(77, 4)};
    Bytes stream;
    for (const auto& m : messages) wire::AppendFrame(stream, m);
    // Chunks of 1 and 3 split the four-byte prefix, 4 can end right after it, 5 carries it with
    // one byte of message, and the last size delivers the whole stream at once.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{4}, std::size_t{5},
                              std::size_t{4096}, stream.size()}) {
        wire::FrameDecoder d;
        std::vector<Bytes> got;
        for (std::size_t at = 0; at < stream.size(); at += chunk) {
            const std::size_t n = std::min(chunk, stream.size() - at);
            d.Feed({stream.data() + at, n});
            // One Feed may complete several frames or none, so Next is called until it has no
            // more. Each frame is copied out at once, because the span is only a view and the next
            // Feed may change the bytes behind it.
            std::span<const std::uint8_t> f;
            while (d.Next(f) == wire::FrameDecoder::Status::Frame) got.emplace_back(f.begin(), f.end());
        }
        EXPECT_EQ(got, messages) << "chunk " << chunk;
        // Anything still buffered here would mean that the decoder lost count of where a frame
        // ends.
        EXPECT_EQ(d.buffered(), 0u);
    }
}

TEST(FrameDecoder, BadLengthsStopTheStream) {
    struct Case {
        Bytes head;
        std::int32_t length;
    };
    // The prefix is read as a signed number, high byte first: 0x4E21 is 20001, one above the
    // limit, four 0xFF bytes are -1, and 0x80000000 is the lowest int32_t. Zero is refused as
    // well, since an empty frame can't be sent.
    const Case cases[] = {{{0, 0, 0, 0}, 0},
                          {{0, 0, 0x4E, 0x21}, 20001},
                          {{0xFF, 0xFF, 0xFF, 0xFF}, -1},
                          {{0x80, 0, 0, 0}, std::numeric_limits<std::int32_t>::min()}};
    for (const Case& c : cases) {
        wire::FrameDecoder d;
        d.Feed(c.head);
        std::span<const std::uint8_t> f;
        EXPECT_EQ(d.Next(f), wire::FrameDecoder::Status::BadLength);
        EXPECT_EQ(d.badLength(), c.length);
        // Stays failed even if good bytes follow.
        d.Feed(wire::EncodeFrame(Bytes{1}));
        EXPECT_EQ(d.Next(f), wire::FrameDecoder::Status::BadLength);
    }
}

TEST(FrameDecoder, ReleasesABurstBufferOnceEmpty) {
    wire::FrameDecoder d;
    d.Feed(wire::EncodeFrame(Bytes(20000, 1)));
    std::span<const std::uint8_t> f;
    ASSERT_EQ(d.Next(f), wire::FrameDecoder::Status::Frame);
    // The one frame has been taken, so the decoder is empty and may give up its storage. The old
    // span must not be read after this; f is filled anew by the next call to Next.
    d.ReleaseIfEmpty(1024);
    d.Feed(wire::EncodeFrame(Bytes{9}));
    ASSERT_EQ(d.Next(f), wire::FrameDecoder::Status::Frame);
    EXPECT_EQ(Bytes(f.begin(), f.end()), Bytes{9});
}

TEST(FrameBuilder, MatchesTheMessageClassByteForByte) {
    Message m(RelayTag::RoomEntered, 20000);
    m.Write("12345");
    m.Write("1.0");
    m.Write(std::int32_t{4});
    m.Write(true);
    m.Write(std::uint16_t{9});
    m.Write(Bytes{1, 2});
    m.EndWriting();

    Bytes out = {0xEE};  // existing content stays
    // The builder appends to a buffer that may already hold other data, so it must patch the
    // prefix and the size word relative to its own start, not to the front of the buffer.
    wire::FrameBuilder b(out, RelayTag::RoomEntered);
    b.Write("12345").Write("1.0").Write(std::int32_t{4}).Write(true).Write(std::uint16_t{9});
    // The temporary array is gone at the end of this statement, so Write has to copy the bytes
    // before it returns.
    b.Write(std::span<const std::uint8_t>(Bytes{1, 2}));
    // Finish returns the size of the message without the four-byte prefix.
    EXPECT_EQ(b.Finish(), m.Bytes.size());
    Bytes expected = {0xEE};
    wire::AppendFrame(expected, m.Bytes);
    EXPECT_EQ(out, expected);
}

TEST(FrameBuilder, RefusesToPassTwentyThousandBytesAndRemovesThePartialFrame) {
    Bytes out;
    {
        wire::FrameBuilder b(out, RelayTag::GameMessage);
        // Header, length word and data make exactly 20000, so the single bool after it is one byte
        // too many.
        b.Write(std::span<const std::uint8_t>(Bytes(20000 - 8, 0)));
        EXPECT_THROW(b.Write(true), WireWriteOverflow);
    }
    // Checked after the builder's scope has ended: neither the prefix nor the fields that did fit
    // may stay, or the receiver would get a broken frame.
    EXPECT_TRUE(out.empty());
}

TEST(MessageReader, ReadsFieldsWithoutCopying) {
    Message m(RelayTag::GameMessage, 64);
    m.Write(std::uint16_t{3});
    m.Write(std::int32_t{65000});
    m.Write(std::int32_t{12});
    m.Write(Bytes{4, 5, 6});
    m.EndWriting();
    wire::MessageReader r(m.Bytes);
    // 22222 is 0x56CE, sent as CE 56.
    EXPECT_EQ(r.checkNumber(), 22222);
    EXPECT_EQ(r.sizeWord(), m.Bytes.size());
    EXPECT_EQ(r.tag(), RelayTag::GameMessage);
    EXPECT_EQ(r.ReadUshort(), 3);
    EXPECT_EQ(r.ReadInt(), 65000);
    EXPECT_EQ(r.ReadInt(), 12);
    auto view = r.ReadBytesView();
    // The data starts at 18: header 6, fields 2 + 4 + 4, length word 2. The same address proves
    // that nothing was copied, which also means that the view is valid only while the message's
    // bytes stay in place.
    EXPECT_EQ(view.data(), m.Bytes.data() + 18);
    EXPECT_EQ(Bytes(view.begin(), view.end()), (Bytes{4, 5, 6}));
    EXPECT_THROW(r.ReadByte(), WireReadPastEnd);
    // Five bytes are one short of a header, so the constructor throws before there is anything to
    // read.
    EXPECT_THROW(wire::MessageReader(std::span<const std::uint8_t>(m.Bytes.data(), 5)), WireReadPastEnd);
}

}  // namespace
}  // namespace karvoth::testing
