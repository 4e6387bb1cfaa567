// The game messages: the case table, and for every case the exact bytes its
// payload struct writes and that reading them gives the struct back.
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <string>
#include <vector>

#include "protocol/GameMessages.h"

namespace karvoth::testing {
using namespace karvoth::protocol;
namespace {

using Bytes = std::vector<uint8_t>;

// Expected bytes, spelled out field by field (little-endian).
struct B {
    Bytes b;
    B& i32(int32_t v) {
        // Lowest byte first: 0x01020304 is stored as 04 03 02 01, and -1 as four FF bytes.
        for (int k = 0; k < 4; ++k) b.push_back(uint8_t(uint32_t(v) >> (8 * k)));
        return *this;
    }
    // Keeps the float's exact bit pattern, so -0.0f differs from 0.0f here although the two
    // compare equal.
    B& f32(float v) { return i32(std::bit_cast<int32_t>(v)); }
    B& u8(uint8_t v) {
        b.push_back(v);
        return *this;
    }
    B& u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
    B& str(const std::string& s) {
        // The length takes one byte and counts bytes, not letters; the text follows without a
        // terminator.
        b.push_back(uint8_t(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    // Spells out the padding that follows the fields in many payloads.
    B& zeros(size_t n) {
        b.insert(b.end(), n, 0);
        return *this;
    }
    Bytes done() const { return b; }
};

// The fractions are exact in binary, so they survive the round trip unchanged and can be compared
// with ==.
HeroState Hero(const std::string& nick) {
    HeroState h;
    h.PlayerID = 7;
    h.X = 1.5f;
    h.Y = -2.0f;
    h.Z = 3.25f;
    h.RotY = 270.0f;
    h.AnimHash = -123456;
    h.IsDie = 0;
    h.IsInShkaf = 1;
    h.IsLight = 1;
    h.IsSit = 0;
    h.AnimationDuration = 0.25f;
    h.FlashlightQw = 1.0f;
    h.FlashlightQx = 0.0f;
    h.FlashlightQy = -0.5f;
    h.FlashlightQz = 0.125f;
    h.Noise = 2.0f;
    h.Nickname = nick;
    h.Lives = 3;
    return h;
}

// Must list the values of Hero() in wire order. The fixed fields take 56 bytes and the nickname
// one more than its length: 60 for "Bob", 57 for an empty one.
Bytes HeroBytes(const std::string& nick) {
    return B()
        .i32(7).f32(1.5f).f32(-2.0f).f32(3.25f).f32(270.0f).i32(-123456)
        .u8(0).u8(1).u8(1).u8(0)
        .f32(0.25f).f32(1.0f).f32(0.0f).f32(-0.5f).f32(0.125f).f32(2.0f)
        .str(nick).i32(3)
        .done();
}

// One item of each shape: the key card's record is 9 bytes, the door's 14 because it adds an int
// and a byte of state. With the count that makes 27 bytes.
ItemState TwoItems() {
    ItemState m;
    m.Items.push_back({4, 1, true, 0, 0});                 // key card: no state fields
    m.Items.push_back({9, 10, false, 0x01020304, 1});     // open door
    return m;
}

// Only the first monster has target 99999 and only the second has its last flag set. The first
// one's third coordinate is -1.0f * 0, which is negative zero, and the expected bytes say so.
MonsterState Monsters(int n) {
    MonsterState m;
    for (int i = 0; i < n; ++i)
        m.Monsters.push_back({i + 1, 1.0f * i, 0.0f, -1.0f * i, 90.0f, 55, i == 0 ? 99999 : 12,
                              i == 1});
    return m;
}

// Hides the message type behind functions, so that payloads of different structs fit in one list.
struct Vector {
    const char* name;
    Case number;
    std::function<Bytes()> encode;      // through the payload struct
    Bytes expected;
    std::function<bool(const Bytes&)> roundTrips;  // decoding gives the struct back
};

template <class M>
Vector V(const char* name, M m, Bytes expected) {
    // The number comes from the struct itself, and both lambdas keep their own copy of the message
    // because they run after V has returned.
    return {name, M::kCase, [m] { return Encode(m); }, std::move(expected),
            [m](const Bytes& b) { return Decode<M>(b) == m; }};
}

std::vector<Vector> Vectors() {
    // Padding is written as a plain count or as the full size less the fields: two items give 64 -
    // 4 - 9 - 14 = 37 zeros. The chat line has 7 letters but 9 bytes, 10 with its length, which
    // leaves 90 of 100.
    return {
        V("1 scene change", SceneChange{3, 0}, B().i32(3).i32(0).done()),
        V("1 restart", SceneChange{2, 1}, B().i32(2).i32(1).done()),
        V("2 hero state", Hero("Bob"), HeroBytes("Bob")),
        V("2 hero state, empty nickname", Hero(""), HeroBytes("")),
        V("3 item state", TwoItems(),
          B().i32(2).i32(4).i32(1).u8(1).i32(9).i32(10).u8(0).i32(0x01020304).u8(1)
              .zeros(64 - 4 - 9 - 14).done()),
        V("4 use item", UseItem{7, 22}, B().i32(7).i32(22).zeros(24).done()),
        V("5 key flies", FlyKey{7, 1, 12}, B().i32(7).i32(1).i32(12).zeros(20).done()),
        V("6 monster state", Monsters(1),
          B().i32(1).i32(1).f32(0).f32(0).f32(-0.0f).f32(90).i32(55).i32(99999).u8(0)
              .zeros(42 - 33).done()),
        V("7 kill hero", KillHero{12, 2}, B().i32(12).i32(2).zeros(4).done()),
        V("8 inventory", Inventory{{{1, 3}, {2, 5}}},
          B().i32(2).i32(1).i32(3).i32(2).i32(5).zeros(4).done()),
        V("8 empty inventory", Inventory{}, B().zeros(8).done()),
        V("9 ask wardrobe", AskShkaf{17}, B().i32(17).zeros(4).done()),
        V("10 wardrobe granted", OkShkaf{17}, B().i32(17).zeros(4).done()),
        V("11 left wardrobe", ExitShkaf{17}, B().i32(17).zeros(4).done()),
        V("12 a player died", MeDie{"Bob"}, B().str("Bob").zeros(36).done()),
        V("13 host parameters", ServerParams{4, 2}, B().i32(4).i32(2).zeros(8).done()),
        V("14 a life was used", LiveUse{}, B().zeros(4).done()),
        V("15 ask next level", AskNextLevel{2}, B().i32(2).zeros(4).done()),
        V("16 chat line, UTF-8", ChatText{"J\xC3\xB6rg: \xD0\x96"},
          B().str("J\xC3\xB6rg: \xD0\x96").zeros(100 - 10).done()),
        V("17 sign", Sign{1.0f, 2.0f, -3.0f}, B().f32(1).f32(2).f32(-3).zeros(2).done()),
        V("18 sound at a position", SoundAtPos{11, 1.5f, 2.0f, -3.0f},
          B().i32(11).f32(1.5f).f32(2.0f).f32(-3.0f).done()),
        V("19 player name", MyName{"Bob"}, B().str("Bob").done()),
        V("100 voice frame", VoiceFrame{7, VoiceFrame::kLastOfSpurt, {0xF8, 0x01, 0x02}},
          B().i32(7).u8(1).u16(3).u8(0xF8).u8(1).u8(2).done()),
    };
}

TEST(GameMessages, EveryCaseWritesItsBytesAndReadsThemBack) {
    // Indexed by case number, hence one longer than the last case.
    std::vector<bool> covered(size_t(kLastCase) + 1, false);
    for (const Vector& v : Vectors()) {
        const Bytes got = v.encode();
        // The bytes are compared as well as the round trip, since a mistake made alike in writing
        // and reading would still give the struct back.
        EXPECT_EQ(got, v.expected) << v.name;
        EXPECT_TRUE(v.roundTrips(got)) << v.name;
        covered[size_t(v.number)] = true;
    }
    // A case added to the table without a vector above fails here.
    for (const CaseInfo& c : kCases) EXPECT_TRUE(covered[size_t(c.number)]) << "case " << int(c.number);
}

// A payload cut short fails to read rather than yielding half a message.
TEST(GameMessages, EveryPayloadCutBeforeItsLastFieldFailsToRead) {
    struct Cut {
        const char* name;
        Bytes full;
        size_t fieldsEnd;  // bytes the fields take (the rest is padding)
        std::function<void(const Bytes&)> read;
    };
    // The third value is the sum of the field sizes: three monsters take 4 + 3 * 29 = 91 bytes,
    // and the voice frame 4 + 1 + 2 + 3 = 10.
    const std::vector<Cut> cuts = {
        {"scene", Encode(SceneChange{3, 0}), 8, [](const Bytes& b) { Decode<SceneChange>(b); }},
        {"hero", HeroBytes("Bob"), 60, [](const Bytes& b) { Decode<HeroState>(b); }},
        {"items", Encode(TwoItems()), 27, [](const Bytes& b) { Decode<ItemState>(b); }},
        {"monsters", Encode(Monsters(3)), 4 + 3 * 29, [](const Bytes& b) { Decode<MonsterState>(b); }},
        {"inventory", Encode(Inventory{{{1, 3}}}), 12, [](const Bytes& b) { Decode<Inventory>(b); }},
        {"fly key", Encode(FlyKey{1, 1, 1}), 12, [](const Bytes& b) { Decode<FlyKey>(b); }},
        {"chat", Encode(ChatText{"hello"}), 6, [](const Bytes& b) { Decode<ChatText>(b); }},
        {"sound", Encode(SoundAtPos{1, 0, 0, 0}), 16, [](const Bytes& b) { Decode<SoundAtPos>(b); }},
        {"name", Encode(MyName{"Bob"}), 4, [](const Bytes& b) { Decode<MyName>(b); }},
        {"voice", Encode(VoiceFrame{1, 0, {9, 9, 9}}), 10, [](const Bytes& b) { Decode<VoiceFrame>(b); }},
    };
    // Tries every length from the empty payload up to one byte short of the last field. Cuts
    // inside the padding are left out, because all the fields are still there.
    for (const Cut& c : cuts)
        for (size_t n = 0; n < c.fieldsEnd; ++n)
            EXPECT_THROW(c.read(Bytes(c.full.begin(), c.full.begin() + long(n))), WireReadPastEnd)
                << c.name << " cut to " << n;
}

TEST(GameMessages, ACountThePayloadCannotHoldIsRefusedBeforeAllocating) {
    // A huge count, a negative one, and one that is merely too high: three entries announced with
    // the 8 bytes of a single one behind them.
    EXPECT_THROW(Decode<ItemState>(B().i32(0x7FFFFFFF).zeros(40).done()), WireReadPastEnd);
    EXPECT_THROW(Decode<MonsterState>(B().i32(-1).done()), WireReadPastEnd);
    EXPECT_THROW(Decode<Inventory>(B().i32(3).i32(1).i32(1).done()), WireReadPastEnd);
}

TEST(GameMessages, StateMessagesAreSizedByTheirCount) {
    ItemState items;
    for (int i = 0; i < 40; ++i) items.Items.push_back({i + 1, i % 2 ? 23 : 3, i % 2 == 0, 0, 0});
    // 32 bytes are set aside for each item, whatever its type: 40 * 32 = 1280. A monster takes 42,
    // so three make 126.
    EXPECT_EQ(Encode(items).size(), 1280u);
    EXPECT_EQ(Encode(Monsters(3)).size(), 126u);
    // An empty inventory is a count of zero and four bytes of padding.
    EXPECT_EQ(Encode(Inventory{}).size(), 8u);
    EXPECT_EQ(Encode(Hero("")).size(), 57u);
}

TEST(GameMessages, TextsOverTheirPackageAreNotWritten) {
    struct Limit {
        const char* name;
        std::function<Bytes(const std::string&)> write;
        // One less than the package, because the length byte takes a place: 99 letters fill the
        // 100 bytes of a chat line.
        size_t longestFitting;
    };
    const std::vector<Limit> limits = {
        {"hero nickname", [](const std::string& s) { return Encode(Hero(s)); }, 27},
        {"death nickname", [](const std::string& s) { return Encode(MeDie{s}); }, 39},
        {"chat line", [](const std::string& s) { return Encode(ChatText{s}); }, 99},
        {"player name", [](const std::string& s) { return Encode(MyName{s}); }, 39},
    };
    // Both sides of each limit are tried; a text one byte too long must throw, not be shortened.
    for (const Limit& l : limits) {
        EXPECT_NO_THROW(l.write(std::string(l.longestFitting, 'a'))) << l.name;
        EXPECT_THROW(l.write(std::string(l.longestFitting + 1, 'a')), WireWriteOverflow) << l.name;
    }
}

TEST(GameMessages, TheTableListsEveryCaseOnceWithItsHandler) {
    EXPECT_EQ(FindCase(0), nullptr);
    EXPECT_EQ(FindCase(20), nullptr);
    EXPECT_EQ(FindCase(99), nullptr);
    EXPECT_EQ(FindCase(101), nullptr);
    EXPECT_EQ(FindCase(9999), nullptr);  // the match layer's own
    EXPECT_EQ(FindCase(99999), nullptr);
    std::vector<int> hostSent, hostHandled;
    // Taken by reference, because the lookup must return the address of this very entry. If two
    // entries shared a number, one of them would fail.
    for (const CaseInfo& c : kCases) {
        EXPECT_EQ(FindCase(int32_t(c.number)), &c);
        EXPECT_NE(std::string(c.name), "");
        if (c.sender == From::Host) hostSent.push_back(int(c.number));
        if (c.handledByHostOnly) hostHandled.push_back(int(c.number));
    }
    // These lists are gathered in table order, so the comparison also depends on the order of the
    // entries.
    EXPECT_EQ(hostSent, (std::vector<int>{1, 3, 5, 6, 7, 8, 10, 13}));
    EXPECT_EQ(hostHandled, (std::vector<int>{4, 9, 14, 15}));
    EXPECT_TRUE(FindCase(1)->anyScene);
    EXPECT_STREQ(FindCase(2)->name, "hero state");
}

}  // namespace
}  // namespace karvoth::testing

namespace karvoth::testing {
namespace {

// A voice payload is one frame exactly: a packet length outside 1..400, one
// longer than what follows, or bytes after the packet make it fail to read.
TEST(GameMessages, AVoicePayloadOfTheWrongLengthFailsToRead) {
    struct Bad {
        const char* what;
        Bytes bytes;
    };
    // The lambda returns a copy of B, not the reference that u16 gives, which would point to a
    // temporary already gone. Callers can go on appending the packet bytes.
    auto head = [](uint16_t len) { return B().i32(5).u8(0).u16(len); };
    // Each entry breaks one rule: the 401 bytes announced are all there, so only the limit can
    // refuse them.
    const Bad bad[] = {
        {"no packet", head(0).done()},
        {"a packet length over 400", head(401).zeros(401).done()},
        {"a length past the end", head(10).zeros(9).done()},
        {"bytes after the packet", head(2).zeros(3).done()},
        {"only the header", B().i32(5).u8(0).done()},
    };
    for (const Bad& b : bad) EXPECT_THROW(Decode<VoiceFrame>(b.bytes), WireError) << b.what;
    // The upper limit itself is accepted.
    EXPECT_EQ(Decode<VoiceFrame>(head(400).zeros(400).done()).Packet.size(), 400u);
    // Writing refuses an empty packet too, with the same exception as a text that is too long.
    EXPECT_THROW(Encode(VoiceFrame{1, 0, {}}), WireWriteOverflow) << "an empty packet is not sent";
}

}  // namespace
}  // namespace karvoth::testing
