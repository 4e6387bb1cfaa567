// The WebSocket frame codec of the relay's WebSocket door: decoding split
// at every byte, the rules that close a connection, and the encoder.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "relay/websocket/WsFrame.h"

namespace karvoth::testing {
namespace {
using namespace karvoth::relay::ws;

using Bytes = std::vector<std::uint8_t>;
using Kind = Decoder::Kind;

// Fixed rather than random so that encoded frames can be compared byte for byte. The masked
// example further down carries this same key.
constexpr std::uint8_t kKey[4] = {0x37, 0xFA, 0x21, 0x3D};
constexpr std::size_t kLimit = 20004;  // one relay frame: 4 + 20000

Bytes Payload(std::size_t n, std::uint8_t seed = 1) {
    Bytes b(n);
    // The step of 7 is odd, so the values repeat only after 256 bytes, and a misplaced piece
    // shows. Different seeds keep joined payloads apart: seed 1 starts 1, 8, 15, seed 9 starts 9,
    // 16, 23.
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7);
    return b;
}

// A client's (masked) frame.
Bytes Masked(Opcode op, const Bytes& payload, bool fin = true) {
    Bytes out;
    AppendFrame(out, op, payload, fin, kKey);
    return out;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// What the decoder made of a stream: one entry per event, payloads copied.
struct Seen {
    Kind kind;
    Bytes payload;
    // Expected messages, pings and pongs leave this out, so the comparison also demands that the
    // decoder reports code 0 for them.
    std::uint16_t code = 0;
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Seen& s) {
    // Prints the payload's size instead of its bytes, so a failure in the case of 20004 bytes
    // stays readable.
    return os << "{kind " << static_cast<int>(s.kind) << ", " << s.payload.size() << " bytes, code " << s.code << "}";
}

void Drain(Decoder& d, std::vector<Seen>& seen) {
    Decoder::Event e;
    // A single feed can complete several frames, so Next is called until it asks for more. This
    // ends only because Next also returns NeedMore once a close or an error has been reported.
    while (d.Next(e) != Kind::NeedMore) {
        seen.push_back({e.kind, Bytes(e.payload.begin(), e.payload.end()), e.closeCode});
    }
}

// Feeds the stream in chunks cut at `cuts` (sorted offsets) and drains after each.
std::vector<Seen> DecodeCut(const Bytes& stream, const std::vector<std::size_t>& cuts,
                            Decoder::Role role = Decoder::Role::Server, std::size_t limit = kLimit) {
    Decoder d(role, limit);
    std::vector<Seen> seen;
    std::size_t at = 0;
    for (std::size_t cut : cuts) {
        // Feeds the bytes between the last cut and this one: cuts 3 and 5 in a stream of 8 give
        // pieces of 3, 2 and 3. Unsorted cuts would make `cut - at` wrap around, as both are
        // unsigned.
        d.Feed(std::span(stream).subspan(at, cut - at));
        Drain(d, seen);
        at = cut;
    }
    // The rest after the last cut. With no cuts this is the whole stream in one piece.
    d.Feed(std::span(stream).subspan(at));
    Drain(d, seen);
    return seen;
}

struct StreamCase {
    const char* name;
    Bytes stream;
    std::vector<Seen> expect;
};

std::vector<StreamCase> GoodStreams() {
    const Bytes a = Payload(70), b = Payload(300, 9), c = Payload(5, 3);
    // The limit itself is allowed: 20004 bytes pass. Fragments come out as one message once the
    // final one is in, here 70 + 300 + 5 = 375 bytes, while a ping or pong between them is
    // reported at once and so comes first. The empty middle fragment adds nothing but must not end
    // the message. A close event carries its code but an empty payload, even when a reason was
    // sent.
    return {
        {"small binary", Masked(Opcode::Binary, a), {{Kind::Message, a}}},
        {"empty binary", Masked(Opcode::Binary, {}), {{Kind::Message, {}}}},
        {"16-bit length", Masked(Opcode::Binary, b), {{Kind::Message, b}}},
        {"largest message", Masked(Opcode::Binary, Payload(kLimit)), {{Kind::Message, Payload(kLimit)}}},
        {"two messages back to back",
         Cat({Masked(Opcode::Binary, a), Masked(Opcode::Binary, b)}),
         {{Kind::Message, a}, {Kind::Message, b}}},
        {"three fragments",
         Cat({Masked(Opcode::Binary, a, false), Masked(Opcode::Continuation, b, false),
              Masked(Opcode::Continuation, c)}),
         {{Kind::Message, Cat({a, b, c})}}},
        {"ping and pong between fragments",
         Cat({Masked(Opcode::Binary, a, false), Masked(Opcode::Ping, c), Masked(Opcode::Continuation, {}, false),
              Masked(Opcode::Pong, {}), Masked(Opcode::Continuation, b)}),
         {{Kind::Ping, c}, {Kind::Pong, {}}, {Kind::Message, Cat({a, b})}}},
        {"close with a code",
         [] {
             Bytes out;
             AppendClose(out, 1001, "bye", kKey);
             return out;
         }(),
         {{Kind::Close, {}, 1001}}},
        {"close without a body", Masked(Opcode::Close, {}), {{Kind::Close, {}, CloseCode::NoStatus}}},
    };
}

class WsDecodeSplit : public ::testing::TestWithParam<StreamCase> {};

// How the network splits the bytes must make no difference. Single cuts hit each part of header,
// key and payload, and the byte-by-byte run makes the decoder resume after every byte.
TEST_P(WsDecodeSplit, SameEventsWholeOrCutAtAnyByteOrByteByByte) {
    const StreamCase& c = GetParam();
    EXPECT_EQ(DecodeCut(c.stream, {}), c.expect) << "whole";
    // The largest case is long: cut every 97 bytes there, everywhere else.
    const std::size_t step = c.stream.size() > 4096 ? 97 : 1;
    for (std::size_t cut = 1; cut < c.stream.size(); cut += step) {
        ASSERT_EQ(DecodeCut(c.stream, {cut}), c.expect) << "cut at " << cut;
    }
    std::vector<std::size_t> every;
    for (std::size_t i = 1; i < c.stream.size(); ++i) every.push_back(i);
    EXPECT_EQ(DecodeCut(c.stream, every), c.expect) << "byte by byte";
}

INSTANTIATE_TEST_SUITE_P(Streams, WsDecodeSplit, ::testing::ValuesIn(GoodStreams()),
                         [](const ::testing::TestParamInfo<StreamCase>& p) {
                             std::string n = p.param.name;
                             for (char& ch : n) {
                                 // Test names may hold letters, digits and underscores only, so
                                 // "16-bit length" becomes 16_bit_length. The cast is needed
                                 // because isalnum is undefined for negative char values. Two
                                 // cases must not end up with the same name.
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return n;
                         });

struct BadCase {
    const char* name;
    Bytes stream;
    std::uint16_t code;
};

// For headers the encoder would not write, such as a reserved bit or a length in the wrong form,
// and for frames that stop before their payload.
Bytes Raw(std::initializer_list<std::uint8_t> head, const Bytes& body = {}) {
    Bytes out(head);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

TEST(WsDecode, RuleBreakersCloseWithTheirStatus) {
    const Bytes a = Payload(10);
    Bytes unmasked;
    AppendFrame(unmasked, Opcode::Binary, a);
    Bytes badCode;
    // 1005 means "no code was given" and must not be sent. AppendClose writes it all the same,
    // which gives the decoder something to refuse.
    AppendClose(badCode, 1005, "", kKey);
    // A second byte of 0xFE is the mask bit plus 126, so a 16-bit length follows: 0x007E is 126,
    // one over the limit for a ping; 0x4E25 is 20005; 0x138D is 5005, which with the 15000 before
    // it makes 20005 again. The length 5 would fit the short form and so may not use the long one.
    // These streams end before the mask key, so the verdict must come from the length alone. Text
    // is refused as unsupported even where a continuation was due.
    const std::vector<BadCase> cases = {
        {"unmasked client frame", unmasked, CloseCode::ProtocolError},
        {"text frame", Masked(Opcode::Text, a), CloseCode::Unsupported},
        {"reserved bit", Raw({0xC2, 0x80, 1, 2, 3, 4}), CloseCode::ProtocolError},
        {"unknown opcode", Raw({0x83, 0x80, 1, 2, 3, 4}), CloseCode::ProtocolError},
        {"fragmented ping", Masked(Opcode::Ping, a, false), CloseCode::ProtocolError},
        {"ping over 125 bytes", Raw({0x89, 0xFE, 0x00, 0x7E}), CloseCode::ProtocolError},
        {"continuation first", Masked(Opcode::Continuation, a), CloseCode::ProtocolError},
        {"binary inside a fragmented message", Cat({Masked(Opcode::Binary, a, false), Masked(Opcode::Binary, a)}),
         CloseCode::ProtocolError},
        {"text continuing a binary message", Cat({Masked(Opcode::Binary, a, false), Masked(Opcode::Text, a)}),
         CloseCode::Unsupported},
        // Only the header is sent: the limit is checked before any payload.
        {"message past the limit", Raw({0x82, 0xFE, 0x4E, 0x25}), CloseCode::TooBig},
        {"huge 64-bit length", Raw({0x82, 0xFF, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00}), CloseCode::TooBig},
        {"fragments summing past the limit",
         Cat({Masked(Opcode::Binary, Payload(15000), false), Raw({0x80, 0xFE, 0x13, 0x8D})}), CloseCode::TooBig},
        {"64-bit length with its top bit", Raw({0x82, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 1}), CloseCode::ProtocolError},
        {"length not in shortest form", Raw({0x82, 0xFE, 0x00, 0x05}), CloseCode::ProtocolError},
        {"close with a one-byte body", Raw({0x88, 0x81, 1, 2, 3, 4, 0x55}), CloseCode::ProtocolError},
        {"close with a reserved code", badCode, CloseCode::ProtocolError},
        {"close reason not UTF-8",
         [] {
             Bytes body = {0x03, 0xE8, 0xC0, 0xAF};  // 1000, then an overlong '/'
             return Masked(Opcode::Close, body);
         }(),
         CloseCode::InvalidData},
    };
    for (const BadCase& c : cases) {
        const std::vector<Seen> seen = DecodeCut(c.stream, {});
        ASSERT_FALSE(seen.empty()) << c.name;
        // Looks at the last event only, as the error has to be the end of what is decoded.
        EXPECT_EQ(seen.back().kind, Kind::Error) << c.name;
        EXPECT_EQ(seen.back().code, c.code) << c.name;
        // Cut at every byte, the same close comes out (a partial header
        // never decides too early).
        for (std::size_t cut = 1; cut < c.stream.size() && c.stream.size() < 64; ++cut) {
            const std::vector<Seen> cutSeen = DecodeCut(c.stream, {cut});
            ASSERT_FALSE(cutSeen.empty()) << c.name << " cut at " << cut;
            EXPECT_EQ(cutSeen.back().code, c.code) << c.name << " cut at " << cut;
        }
    }
}

// Once a close is out, later bytes are dropped whether they came in the same feed or in a new one.
// The empty buffer at the end shows that they are not kept either, so a peer that goes on sending
// uses no memory.
TEST(WsDecode, NothingAfterCloseOrErrorIsDecoded) {
    Decoder d(Decoder::Role::Server, kLimit);
    d.Feed(Cat({Masked(Opcode::Close, {}), Masked(Opcode::Binary, Payload(4))}));
    Decoder::Event e;
    EXPECT_EQ(d.Next(e), Kind::Close);
    EXPECT_EQ(d.Next(e), Kind::NeedMore);
    d.Feed(Masked(Opcode::Binary, Payload(4)));
    EXPECT_EQ(d.Next(e), Kind::NeedMore);
    EXPECT_TRUE(d.finished());
    EXPECT_EQ(d.buffered(), 0u);
}

// Masking depends on the direction: clients must mask and servers must not. The role decides which
// of the two the decoder treats as an error.
TEST(WsDecode, ClientRoleTakesUnmaskedServerFramesAndRefusesMaskedOnes) {
    // The unmasked examples of RFC 6455 (section 5.7), binary instead of text.
    const Bytes hello = {'H', 'e', 'l', 'l', 'o'};
    EXPECT_EQ(DecodeCut(Raw({0x82, 0x05}, hello), {}, Decoder::Role::Client),
              (std::vector<Seen>{{Kind::Message, hello}}));
    EXPECT_EQ(DecodeCut(Raw({0x89, 0x05}, hello), {}, Decoder::Role::Client),
              (std::vector<Seen>{{Kind::Ping, hello}}));
    const auto seen = DecodeCut(Masked(Opcode::Binary, hello), {}, Decoder::Role::Client);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].code, CloseCode::ProtocolError);
}

TEST(WsDecode, RfcMaskedExampleDecodes) {
    // The payload is XORed with the key, which repeats every four bytes: 'H' is 0x48 and 0x48 ^
    // 0x37 = 0x7F, while the fifth byte uses the first key byte again, 0x6F ^ 0x37 = 0x58. The
    // same bytes are then demanded of the encoder.
    const Bytes frame = {0x82, 0x85, 0x37, 0xFA, 0x21, 0x3D, 0x7F, 0x9F, 0x4D, 0x51, 0x58};
    EXPECT_EQ(DecodeCut(frame, {}), (std::vector<Seen>{{Kind::Message, {'H', 'e', 'l', 'l', 'o'}}}));
    EXPECT_EQ(Masked(Opcode::Binary, {'H', 'e', 'l', 'l', 'o'}), frame);
}

TEST(WsEncode, HeadersUseTheShortestLength) {
    struct Case {
        std::size_t length;
        Bytes header;
    };
    // The lengths sit on both sides of each change of form: up to 125 in the second byte, 126 to
    // 65535 in two more bytes, from 65536 in eight. 256 written as 0x01 0x00 shows that the high
    // byte goes first.
    const std::vector<Case> cases = {
        {0, {0x82, 0x00}},
        {125, {0x82, 0x7D}},
        {126, {0x82, 0x7E, 0x00, 0x7E}},
        {256, {0x82, 0x7E, 0x01, 0x00}},
        {65535, {0x82, 0x7E, 0xFF, 0xFF}},
        {65536, {0x82, 0x7F, 0, 0, 0, 0, 0, 0x01, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        Bytes out;
        // The return value is the number of bytes appended, which equals the whole buffer here
        // because it starts empty.
        EXPECT_EQ(AppendFrameHeader(out, Opcode::Binary, c.length), c.header.size()) << c.length;
        EXPECT_EQ(out, c.header) << c.length;
    }
    Bytes frag;
    AppendFrameHeader(frag, Opcode::Continuation, 3, false);
    // The first byte is 0x00 because a continuation has opcode 0 and the final bit is off.
    EXPECT_EQ(frag, (Bytes{0x00, 0x03}));
}

TEST(WsEncode, CloseReasonIsCutToFitOnACharacterBoundary) {
    // A close body holds 125 bytes, two of them the code, which leaves 123 for the reason. After
    // 122 x's only the first half of the two-byte letter would fit, so the cut has to fall before
    // it and 122 bytes remain.
    std::string reason(122, 'x');
    reason += "\xC3\xA9";  // e-acute across bytes 123 and 124 of the body
    reason += "tail";
    Bytes out;
    AppendClose(out, CloseCode::TooBig, reason);
    ASSERT_EQ(out[0], 0x88);
    ASSERT_LE(out[1], 125);
    // A length of at most 125 fits the second byte and no mask was given, so the body starts at
    // offset 2.
    const Bytes body(out.begin() + 2, out.end());
    EXPECT_EQ(body.size(), 2u + 122u);
    EXPECT_EQ((body[0] << 8) | body[1], CloseCode::TooBig);
    EXPECT_TRUE(IsValidUtf8(std::span(body).subspan(2)));
}

TEST(WsEncode, MaskingInPiecesEqualsMaskingAtOnce) {
    const Bytes data = Payload(37);
    Bytes whole = data, parts = data;
    ApplyMask(whole, kKey);
    ApplyMask(std::span(parts).first(13), kKey, 0);
    // The last argument tells how far into the payload the piece starts. 13 % 4 = 1, so this piece
    // goes on with the second key byte; starting again at the first would garble everything after
    // the cut.
    ApplyMask(std::span(parts).subspan(13), kKey, 13);
    EXPECT_EQ(whole, parts);
    // Masking is an XOR, so doing it twice with the same key gives back the original.
    ApplyMask(whole, kKey);
    EXPECT_EQ(whole, data);
}

TEST(WsUtf8, AcceptsUtf8AndRefusesBrokenForms) {
    struct Case {
        Bytes bytes;
        bool valid;
    };
    // Some of these look well formed by their lead and continuation bytes alone, and only the
    // resulting value is wrong: ED A0 80 gives U+D800, a surrogate, and F4 90 80 80 gives
    // U+110000, one past the last code point. The check therefore has to look at ranges, not just
    // at the pattern.
    const std::vector<Case> cases = {
        {{}, true},
        {{'o', 'k'}, true},
        {{0xC3, 0xA9}, true},                     // é
        {{0xE2, 0x82, 0xAC}, true},               // €
        {{0xF0, 0x9F, 0x98, 0x80}, true},         // U+1F600
        {{0xC3}, false},                          // cut short
        {{0xC0, 0xAF}, false},                    // overlong
        {{0xED, 0xA0, 0x80}, false},              // surrogate
        {{0xF4, 0x90, 0x80, 0x80}, false},        // past U+10FFFF
        {{0x80}, false},                          // lone continuation
        {{0xE2, 0x28, 0xA1}, false},              // bad continuation
    };
    for (const Case& c : cases) EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << ::testing::PrintToString(c.bytes);
}

TEST(WsCloseCodes, OnlyAssignedCodesAreValid) {
    // 3000 and 4999 are the two ends of the range left to libraries and applications; the second
    // list tests the values just outside it, 2999 and 5000.
    for (std::uint16_t code : {1000, 1001, 1002, 1003, 1007, 1008, 1009, 1010, 1011, 1012, 1014, 3000, 4999}) {
        EXPECT_TRUE(IsValidCloseCode(code)) << code;
    }
    for (std::uint16_t code : {0, 999, 1004, 1005, 1006, 1015, 1016, 2999, 5000}) {
        EXPECT_FALSE(IsValidCloseCode(code)) << code;
    }
}

}  // namespace
}  // namespace karvoth::testing
