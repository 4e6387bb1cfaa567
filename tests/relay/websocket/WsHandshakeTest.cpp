// The opening handshake of the relay's WebSocket door: what it accepts,
// what it refuses with which HTTP status, the Origin allow-list, and the
// reading of a head that arrives in pieces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "relay/websocket/WsHandshake.h"

namespace karvoth::testing {
namespace {
using namespace karvoth::relay::ws;

// The sample key of RFC 6455 (section 1.3).
constexpr const char* kKey = "dGhlIHNhbXBsZSBub25jZQ==";

// A browser's request to a door at 127.0.0.1:2022 from a page served at 127.0.0.1:8080.
std::string BrowserRequest() {
    // Has what a strict parser might trip over: "Upgrade" as the second item of the Connection
    // list, an Origin whose port differs from the Host's, and an offer of compression the door
    // does not take up.
    return "GET /relay HTTP/1.1\r\n"
           "Host: 127.0.0.1:2022\r\n"
           "Connection: keep-alive, Upgrade\r\n"
           "Pragma: no-cache\r\n"
           "User-Agent: test\r\n"
           "Upgrade: websocket\r\n"
           "Origin: http://127.0.0.1:8080\r\n"
           "Sec-WebSocket-Version: 13\r\n"
           "Sec-WebSocket-Key: " +
           std::string(kKey) +
           "\r\n"
           "Sec-WebSocket-Extensions: permessage-deflate; client_max_window_bits\r\n"
           "\r\n";
}

// The browser's request with one line replaced (or dropped, when `with` is
// empty); `line` is matched by its start.
std::string Edited(const std::string& line, const std::string& with) {
    std::string r = BrowserRequest();
    // Finds the first place the text occurs, so the colon matters: "Upgrade" alone would hit the
    // Connection line first, "Upgrade:" does not.
    const auto at = r.find(line);
    // With no match the request comes back unchanged and valid, so a mistyped line makes the
    // refusal test fail instead of passing unnoticed.
    if (at == std::string::npos) return r;
    const auto end = r.find("\r\n", at) + 2;
    // The old line goes together with its line end. `with` may hold several lines joined by \r\n,
    // which is how the cases with doubled headers are made.
    r.replace(at, end - at, with.empty() ? "" : with + "\r\n");
    return r;
}

TEST(WsHandshake, AcceptKeyMatchesTheRfcSample) {
    EXPECT_EQ(AcceptKey(kKey), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST(WsHandshake, BrowserRequestIsAnsweredWith101AndNoExtension) {
    const HandshakeAnswer a = AnswerUpgrade(BrowserRequest(), OriginPolicy{});
    ASSERT_TRUE(a.accepted) << a.why;
    EXPECT_EQ(a.status, 101);
    EXPECT_EQ(a.origin, "http://127.0.0.1:8080");
    // The text is compared in full, so no extension line can slip in. Agreeing to compression
    // would allow frames with a reserved bit, which the decoder refuses.
    EXPECT_EQ(a.response,
              "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n");
    std::string error;
    EXPECT_TRUE(CheckUpgradeResponse(a.response, kKey, error)) << error;
    // The same answer checked against another key must fail: the client has to compute the
    // expected value from its own key, not just find the header present.
    EXPECT_FALSE(CheckUpgradeResponse(a.response, "AAAAAAAAAAAAAAAAAAAAAA==", error));
}

TEST(WsHandshake, BadRequestsAreRefusedWithTheirStatus) {
    struct Case {
        const char* name;
        std::string request;
        int status;
        const char* field;  // a field the refusal must carry, or ""
    };
    // Each request differs from the good one in one place, so the status belongs to that fault. A
    // valid key is 16 bytes, 24 characters with the padding; the short one holds only 10. In the
    // key with stray bits, R replaces Q and sets a bit the padding leaves unused. The control
    // character's string is split in two because "\x01b" would be read as the single character
    // 0x1B. Two Origin lines are refused even when they are equal and allowed.
    const std::vector<Case> cases = {
        {"POST", Edited("GET /relay", "POST /relay HTTP/1.1"), 405, "Allow: GET"},
        {"HTTP/1.0", Edited("GET /relay", "GET /relay HTTP/1.0"), 505, ""},
        {"absolute target", Edited("GET /relay", "GET relay HTTP/1.1"), 400, ""},
        {"no Host", Edited("Host:", ""), 400, ""},
        {"two Hosts", Edited("Host:", "Host: a\r\nHost: b"), 400, ""},
        {"plain HTTP", Edited("Upgrade:", ""), 426, "Upgrade: websocket"},
        {"other upgrade", Edited("Upgrade:", "Upgrade: h2c"), 426, "Upgrade: websocket"},
        {"no Connection upgrade", Edited("Connection:", "Connection: keep-alive"), 400, ""},
        {"old version", Edited("Sec-WebSocket-Version:", "Sec-WebSocket-Version: 8"), 426,
         "Sec-WebSocket-Version: 13"},
        {"no version", Edited("Sec-WebSocket-Version:", ""), 426, "Sec-WebSocket-Version: 13"},
        {"no key", Edited("Sec-WebSocket-Key:", ""), 400, ""},
        {"short key", Edited("Sec-WebSocket-Key:", "Sec-WebSocket-Key: dGhlIHNhbXBsZQ=="), 400, ""},
        {"key not base64", Edited("Sec-WebSocket-Key:", "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZ!=="), 400, ""},
        {"key with stray bits", Edited("Sec-WebSocket-Key:", "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZR=="), 400, ""},
        {"two keys", Edited("Sec-WebSocket-Key:", std::string("Sec-WebSocket-Key: ") + kKey + "\r\nSec-WebSocket-Key: " + kKey),
         400, ""},
        {"folded line", Edited("Pragma:", "Pragma: no-cache\r\n  folded"), 400, ""},
        {"header name with a space", Edited("Pragma:", "Pra gma: no-cache"), 400, ""},
        {"control character", Edited("Pragma:", std::string("Pragma: a\x01") + "b"), 400, ""},
        {"foreign origin", Edited("Origin:", "Origin: https://elsewhere.example"), 403, ""},
        {"two origins", Edited("Origin:", "Origin: http://127.0.0.1:8080\r\nOrigin: http://127.0.0.1:8080"), 400, ""},
    };
    for (const Case& c : cases) {
        const HandshakeAnswer a = AnswerUpgrade(c.request, OriginPolicy{});
        EXPECT_FALSE(a.accepted) << c.name;
        EXPECT_EQ(a.status, c.status) << c.name << ": " << a.why;
        EXPECT_EQ(a.response.rfind("HTTP/1.1 " + std::to_string(c.status) + " ", 0), 0u) << c.name;
        EXPECT_NE(a.response.find("Connection: close\r\n"), std::string::npos) << c.name;
        // The reason in `why`, which the caller can log, is also what the client gets to read.
        EXPECT_NE(a.response.find(a.why), std::string::npos) << c.name << ": the body says why";
        // True when the field isn't the empty string, so cases without a required header skip the
        // check.
        if (*c.field) {
            EXPECT_NE(a.response.find(std::string(c.field) + "\r\n"), std::string::npos) << c.name;
        }
    }
}

// Header names, the word websocket and the Connection token are all written in other cases than in
// the browser's request. There is also no Origin line, which the default policy lets through.
TEST(WsHandshake, FieldNamesAndTokensAreCaseInsensitive) {
    const std::string r = "GET / HTTP/1.1\r\nhost: relay.example\r\nUPGRADE: WebSocket\r\nconnection: upgrade\r\n"
                          "sec-websocket-version: 13\r\nsec-websocket-key: " +
                          std::string(kKey) + "\r\n\r\n";
    EXPECT_TRUE(AnswerUpgrade(r, OriginPolicy{}).accepted);
}

TEST(WsOrigins, DefaultAllowsTheDoorsOwnHostAndClientsWithoutOrigin) {
    struct Case {
        std::vector<std::string> list;
        const char* origin;
        const char* host;
        bool allowed;
    };
    // By default the origin's host must equal the door's host, with ports and scheme left out. The
    // brackets keep the colons of [::1] from being taken for a port, and relay.example.evil shows
    // that a matching start is not enough. With a list the scheme counts as well, host letters
    // still match in either case, and "null" gets in only when listed.
    const std::vector<Case> cases = {
        {{}, "", "relay.example:2022", true},  // not a browser
        {{}, "http://relay.example:8080", "relay.example:2022", true},
        {{}, "https://RELAY.example", "relay.example", true},
        {{}, "http://[::1]:8080", "[::1]:2022", true},
        {{}, "http://evil.example", "relay.example:2022", false},
        {{}, "http://relay.example.evil", "relay.example", false},
        {{}, "null", "relay.example", false},
        {{}, "garbage", "relay.example", false},
        {{"https://play.example"}, "https://play.example", "relay.example", true},
        {{"https://play.example"}, "https://PLAY.example", "relay.example", true},
        {{"https://play.example"}, "http://play.example", "relay.example", false},
        {{"https://play.example"}, "https://relay.example", "relay.example", false},  // a list replaces the default
        {{"null"}, "null", "relay.example", true},
        {{"*"}, "https://anything.example", "relay.example", true},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto policy = OriginPolicy::FromList(c.list, error);
        // Stops before the policy is used: FromList yields nothing when an entry is malformed.
        ASSERT_TRUE(policy) << error;
        EXPECT_EQ(policy->Allows(c.origin, c.host), c.allowed) << c.origin << " at " << c.host;
    }
}

TEST(WsOrigins, MalformedEntriesAreRefused) {
    // In turn: no scheme, a path after the host, no host, an empty scheme, and a space in the
    // host. The error has to quote the entry, so that whoever wrote the list can find it.
    for (const char* bad : {"play.example", "https://play.example/game", "https://", "://x", "https://a b"}) {
        std::string error;
        EXPECT_FALSE(OriginPolicy::FromList({bad}, error)) << bad;
        EXPECT_NE(error.find(bad), std::string::npos) << error;
    }
}

TEST(WsHeadReader, HeadInPiecesIsFoundAndWhatFollowsIsLeft) {
    const std::string head = BrowserRequest();
    // The bytes after the head are the start of a frame. They must stay unread, because the caller
    // passes on whatever Feed did not count as used.
    const std::string stream = head + "\x82\x80rest";
    for (std::size_t cut = 1; cut < stream.size(); ++cut) {
        HeadReader r;
        const auto* p = reinterpret_cast<const std::uint8_t*>(stream.data());
        std::size_t used = r.Feed({p, cut});
        // When the cut lies at or beyond the end of the head, the first feed has finished it and
        // there is nothing more to feed. Either way the used bytes must add up to the length of
        // the head, so a cut inside the closing \r\n\r\n has to be handled as well.
        if (r.status() == HeadReader::Status::NeedMore) used += r.Feed({p + cut, stream.size() - cut});
        ASSERT_EQ(r.status(), HeadReader::Status::Complete) << cut;
        ASSERT_EQ(r.head(), head) << cut;
        ASSERT_EQ(used, head.size()) << cut;
    }
}

TEST(WsHeadReader, HeadWithoutEndStopsAtTheLimit) {
    HeadReader r(64);
    const std::string junk(50, 'a');
    const auto* p = reinterpret_cast<const std::uint8_t*>(junk.data());
    EXPECT_EQ(r.Feed({p, junk.size()}), 50u);
    EXPECT_EQ(r.status(), HeadReader::Status::NeedMore);
    // Only 64 - 50 = 14 bytes are still taken. The reader then reports TooLarge for good and takes
    // nothing from later feeds, so its memory stays bounded.
    EXPECT_EQ(r.Feed({p, junk.size()}), 14u);
    EXPECT_EQ(r.status(), HeadReader::Status::TooLarge);
    EXPECT_EQ(r.Feed({p, junk.size()}), 0u);
}

TEST(WsClientSide, RequestIsAcceptedAndRefusalsAreReported) {
    const std::uint8_t nonce[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const std::string key = EncodeClientKey(nonce);
    // 16 bytes make 24 base64 characters including the padding, the only length the door accepts
    // for a key.
    EXPECT_EQ(key.size(), 24u);
    // Runs the client's own request through the server's check, so the two halves are tested
    // against each other. The second half of the test does the same with a refusal.
    const HandshakeAnswer a = AnswerUpgrade(UpgradeRequest("127.0.0.1:9", "/", key), OriginPolicy{});
    ASSERT_TRUE(a.accepted) << a.why;
    std::string error;
    EXPECT_TRUE(CheckUpgradeResponse(a.response, key, error)) << error;
    const std::string refusal = RefusalResponse(403, "no");
    // Cut just behind the blank line, as the refusal also has a body and the check is given the
    // head only. The error must name the status, so the user learns that the relay refused and
    // why.
    EXPECT_FALSE(CheckUpgradeResponse(refusal.substr(0, refusal.find("\r\n\r\n") + 4), key, error));
    EXPECT_NE(error.find("403"), std::string::npos) << error;
}

}  // namespace
}  // namespace karvoth::testing
