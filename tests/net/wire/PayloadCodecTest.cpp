// Game payload codec: byte layouts, capacity and read limits.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "net/wire/NetReadPackage.h"
#include "net/wire/NetWritePackage.h"

namespace karvoth::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The write step is a plain function pointer, so the lambdas in the table can't capture anything.
struct WriteCase {
    const char* what;
    void (*write)(NetWritePackage&);
    Bytes expected;
};

// Numbers are stored low byte first: 1.0f has the bits 0x3F800000 and so ends in 0x3F. A string
// starts with one length byte that counts the bytes written. The two-byte letter in the ASCII row
// becomes a single '?', giving length 4 for "J?rg", while the UTF-8 row keeps both bytes and gets
// length 3 for two letters.
const WriteCase kWrites[] = {
    {"byte", [](NetWritePackage& w) { w.AddBytes(std::uint8_t{0xAB}); }, {0xAB}},
    {"bool true", [](NetWritePackage& w) { w.AddBytes(true); }, {1}},
    {"bool false", [](NetWritePackage& w) { w.AddBytes(false); }, {0}},
    {"ushort little-endian", [](NetWritePackage& w) { w.AddBytes(std::uint16_t{0x1234}); }, {0x34, 0x12}},
    {"int little-endian", [](NetWritePackage& w) { w.AddBytes(std::int32_t{0x01020304}); }, {4, 3, 2, 1}},
    {"negative int", [](NetWritePackage& w) { w.AddBytes(std::int32_t{-2}); }, {0xFE, 0xFF, 0xFF, 0xFF}},
    {"float 1.0", [](NetWritePackage& w) { w.AddBytes(1.0f); }, {0x00, 0x00, 0x80, 0x3F}},
    {"float -0.0", [](NetWritePackage& w) { w.AddBytes(-0.0f); }, {0, 0, 0, 0x80}},
    {"empty string", [](NetWritePackage& w) { w.AddBytes(std::string()); }, {0}},
    {"ascii string", [](NetWritePackage& w) { w.AddBytes("Bob"); }, {3, 'B', 'o', 'b'}},
    {"non-ascii letter becomes ?", [](NetWritePackage& w) { w.AddBytes("J\xC3\xB6rg"); },
     {4, 'J', '?', 'r', 'g'}},
    {"utf-8 string unchanged", [](NetWritePackage& w) { w.AddBytesRu("J\xC3\xB6"); },
     {3, 'J', 0xC3, 0xB6}},
};

TEST(NetWritePackage, WritesEachFieldExactly) {
    for (const WriteCase& c : kWrites) {
        NetWritePackage w;
        // Sixteen bytes hold the longest row, and EndPackage cuts the array to what was written,
        // so the comparison also catches stray extra bytes.
        w.StartPackage(16);
        c.write(w);
        w.EndPackage();
        EXPECT_EQ(w.Array, c.expected) << c.what;
    }
}

TEST(NetWritePackage, WithoutEndPackageThePayloadIsTheWholeCapacity) {
    NetWritePackage w;
    w.StartPackage(8);
    w.AddBytes(std::int32_t{7});
    // StartPackage sizes the array to the full capacity and fills it with zeros. Position alone
    // tells how much is real until EndPackage trims the array to it and sets it back to 0.
    EXPECT_EQ(w.Array, (Bytes{7, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(w.Position, 4);
    w.EndPackage();
    EXPECT_EQ(w.Array, (Bytes{7, 0, 0, 0}));
    EXPECT_EQ(w.Position, 0);
}

TEST(NetWritePackage, EndPackageRightAfterStartIsEmpty) {
    NetWritePackage w;
    w.StartPackage(10);
    w.EndPackage();
    EXPECT_TRUE(w.Array.empty());
}

TEST(NetWritePackage, StartPackageGivesAFreshBufferSoAHandedOffPayloadStaysIntact) {
    NetWritePackage w;
    w.StartPackage(4);
    w.AddBytes(std::int32_t{1});
    const Bytes handedOff = w.Array;
    w.StartPackage(4);
    // The 1 written earlier must be gone: a second StartPackage clears the contents as well as the
    // position.
    EXPECT_EQ(w.Array, Bytes(4, 0));
    EXPECT_EQ(handedOff, (Bytes{1, 0, 0, 0}));
}

TEST(NetWritePackage, FortyCyrillicLettersTakeEightyOneBytes) {
    std::string text;
    // Each letter takes two bytes in UTF-8, so the length byte holds 80, not 40, and the total is
    // 1 + 80.
    for (int i = 0; i < 40; ++i) text += "\xD0\x96";  // Ж
    NetWritePackage w;
    w.StartPackage(100);
    w.AddBytesRu(text);
    w.EndPackage();
    ASSERT_EQ(w.Array.size(), 81u);
    EXPECT_EQ(w.Array[0], 80);
}

TEST(NetWritePackage, WritePastCapacityFailsAndNeverGrows) {
    NetWritePackage w;
    w.StartPackage(16);
    // Four ints of four bytes fill the sixteen exactly, so even a single byte more has to fail.
    for (int i = 0; i < 4; ++i) w.AddBytes(std::int32_t{i});
    EXPECT_THROW(w.AddBytes(std::int32_t{5}), WireWriteOverflow);
    EXPECT_EQ(w.Array.size(), 16u);
    EXPECT_EQ(w.Position, 16);
    // The error is a WireError, which senders catch.
    EXPECT_THROW(w.AddBytes(std::uint8_t{1}), WireError);
}

TEST(NetWritePackage, StringThatDoesNotFitKeepsItsLengthByte) {
    NetWritePackage w;
    w.StartPackage(3);
    // The length byte goes in before the text is checked against the room left. Four characters
    // don't fit in the remaining two bytes, so the 4 stays at the front and no character follows
    // it.
    EXPECT_THROW(w.AddBytes("abcd"), WireWriteOverflow);
    EXPECT_EQ(w.Array, (Bytes{4, 0, 0}));
    EXPECT_EQ(w.Array.size(), 3u);
}

TEST(NetWritePackage, StringLengthIsCountModulo256) {
    NetWritePackage w;
    w.StartPackage(400);
    // All 300 characters are written, but the length byte keeps just the low eight bits of the
    // count: 300 - 256 = 44.
    w.AddBytes(std::string(300, 'x'));
    w.EndPackage();
    ASSERT_EQ(w.Array.size(), 301u);
    EXPECT_EQ(w.Array[0], 300 % 256);
}

TEST(NetWritePackage, ChangeBytesOverwritesWithoutMoving) {
    NetWritePackage w;
    w.StartPackage(8);
    w.AddBytes(std::int32_t{0});
    w.AddBytes(std::int32_t{0});
    // The second argument is a byte offset that need not fall on a field boundary. Offset 2
    // replaces bytes 2 to 5, and Position stays at 8.
    w.ChangeBytes(0x0A0B0C0D, 2);
    EXPECT_EQ(w.Position, 8);
    EXPECT_EQ(w.Array, (Bytes{0, 0, 0x0D, 0x0C, 0x0B, 0x0A, 0, 0}));
    // Four bytes from offset 5 would end at 9 in an array of 8, so 4 is the highest offset allowed
    // here.
    EXPECT_THROW(w.ChangeBytes(1, 5), WireWriteOverflow);
    EXPECT_THROW(w.ChangeBytes(1, -1), WireWriteOverflow);
}

TEST(NetReadPackage, ReadsBackWhatWasWritten) {
    NetWritePackage w;
    w.StartPackage(64);
    w.AddBytes(std::uint8_t{200});
    w.AddBytes(true);
    w.AddBytes(std::uint16_t{65535});
    w.AddBytes(std::int32_t{-123456});
    w.AddBytes(3.5f);
    w.AddBytes("Nick");
    w.AddBytesRu("\xD0\x9F\xD1\x80\xD0\xB8");  // При
    w.EndPackage();

    NetReadPackage r;
    // The payload carries no field types, so the reads below must follow the order and the types
    // of the writes above.
    r.StartRead(w.Array);
    EXPECT_EQ(r.ReadByte(), 200);
    EXPECT_TRUE(r.ReadBool());
    EXPECT_EQ(r.ReadUShort(), 65535);
    EXPECT_EQ(r.ReadInt(), -123456);
    EXPECT_EQ(r.ReadFloat(), 3.5f);
    EXPECT_EQ(r.ReadString(), "Nick");
    EXPECT_EQ(r.ReadStringRu(), "\xD0\x9F\xD1\x80\xD0\xB8");
    // Both strings add a length byte, so the sum is 1 + 1 + 2 + 4 + 4 + 5 + 7 = 24, and the reader
    // must stop exactly there.
    EXPECT_EQ(r.Position, static_cast<int>(w.Array.size()));
}

TEST(NetReadPackage, FloatsAreBitIdenticalIncludingNegativeZeroAndNaN) {
    // The bit_cast value is a NaN with its own payload bits, which a float conversion on the way
    // could change.
    const float values[] = {-0.0f, std::numeric_limits<float>::quiet_NaN(),
                            std::bit_cast<float>(0x7FA00001u), std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::denorm_min(), 123.456f};
    for (float v : values) {
        NetWritePackage w;
        w.StartPackage(4);
        // The float fills the capacity of four, so the array is right without EndPackage.
        w.AddBytes(v);
        NetReadPackage r;
        r.StartRead(w.Array);
        // Comparing as floats would not do: a NaN never equals itself, and -0.0 equals 0.0.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(r.ReadFloat()), std::bit_cast<std::uint32_t>(v));
    }
}

TEST(NetReadPackage, BoolIsTrueOnlyForOne) {
    const Bytes bytes = {0, 1, 2, 255};
    NetReadPackage r;
    r.StartRead(bytes);
    EXPECT_FALSE(r.ReadBool());
    EXPECT_TRUE(r.ReadBool());
    EXPECT_FALSE(r.ReadBool());
    EXPECT_FALSE(r.ReadBool());
}

TEST(NetReadPackage, DecodesBadTextSafely) {
    // In ASCII text each byte above 127 turns into one '?', whatever its neighbours are.
    const Bytes ascii = {3, 'a', 0xC3, 0xFF};
    // 0xC3 opens a two-byte sequence, but 0x28 can't continue it. So 0xC3 alone becomes the
    // replacement character U+FFFD (EF BF BD), 0x28 survives as '(', and 0xFF is replaced too.
    const Bytes utf8 = {4, 'a', 0xC3, 0x28, 0xFF};  // cut sequence, stray byte
    NetReadPackage r;
    r.StartRead(ascii);
    EXPECT_EQ(r.ReadString(), "a??");
    r.StartRead(utf8);
    EXPECT_EQ(r.ReadStringRu(), "a\xEF\xBF\xBD(\xEF\xBF\xBD");
}

TEST(NetReadPackage, ReadPastTheEndFailsAndStays) {
    const Bytes three = {1, 2, 3};
    NetReadPackage r;
    r.StartRead(three);
    EXPECT_THROW(r.ReadInt(), WireReadPastEnd);
    EXPECT_EQ(r.Position, 0);
    // The failed ReadInt used up nothing, so this read still starts at the first byte: 1 and 2
    // give 0x0201.
    EXPECT_EQ(r.ReadUShort(), 0x0201);
    EXPECT_THROW(r.ReadUShort(), WireReadPastEnd);
    EXPECT_EQ(r.ReadByte(), 3);
    EXPECT_THROW(r.ReadByte(), WireReadPastEnd);

    const Bytes shortString = {5, 'a', 'b'};
    r.StartRead(shortString);
    // The length byte claims five characters and two are there. The position goes back to 0,
    // before the length byte, so a failed string read takes nothing either.
    EXPECT_THROW(r.ReadString(), WireReadPastEnd);
    EXPECT_EQ(r.Position, 0);
    // Skips move without checking; the next read reports the overrun.
    r.SkipInt();
    r.SkipInt();
    EXPECT_THROW(r.ReadByte(), WireReadPastEnd);
}

TEST(NetReadPackage, LeftoverBytesAreIgnored) {
    // The four zeros at the end are what a package of capacity 8 carries when it is sent without
    // EndPackage, so a reader must accept them.
    const Bytes payload = {9, 0, 0, 0, 0, 0, 0, 0};
    NetReadPackage r;
    r.StartRead(payload);
    EXPECT_EQ(r.ReadInt(), 9);
}

}  // namespace
}  // namespace karvoth::testing
