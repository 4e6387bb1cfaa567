/*
 * Handles the HTTP side of opening a WebSocket, for both ends. On the server's side HeadReader
 * gathers bytes up to the empty line, HttpHead::Parse splits them strictly, and AnswerUpgrade
 * checks the fields in turn, asks the OriginPolicy about the page and builds a 101 answer or a
 * refusal. On the client's side UpgradeRequest writes the request and CheckUpgradeResponse tests
 * the reply with the same parser and the same AcceptKey. No socket is touched: results are strings
 * for the caller to send, and only HeadReader carries state from one read to the next.
 */
#include "relay/websocket/WsHandshake.h"

#include <nettle/base64.h>
#include <nettle/sha1.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace karvoth::relay::ws {
namespace {

// Fixed by RFC 6455: both ends must hash exactly this text, or their accept keys differ.
constexpr std::string_view kGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
constexpr std::string_view kEndOfHead = "\r\n\r\n";

// The cast matters where char is signed: std::tolower is undefined for negative values other than
// EOF.
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

std::string ToLower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = Lower(c);
    return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because this form of std::equal reads as much of `b` as `a` is
    // long.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// HTTP's token characters (field names, methods).
bool IsTokenChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u)) return true;
    // strchr also finds the string's own terminator, so a NUL has to be ruled out separately.
    return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != '\0';
}

bool IsToken(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), IsTokenChar); }

// Visible characters, spaces and tabs: what a field value may hold.
bool IsFieldValue(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass, so UTF-8 text in a value is accepted; NUL, CR, LF and DEL are
        // not.
        return u == '\t' || (u >= 0x20 && u != 0x7F);
    });
}

// The host name of a Host header or of an origin's authority, without the
// port; brackets of an IPv6 literal kept.
std::string_view HostName(std::string_view authority) {
    // "[::1]:8080" gives "[::1]"; the plain rule below would cut it at the first colon inside the
    // address.
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        return close == std::string_view::npos ? authority : authority.substr(0, close + 1);
    }
    // "example.com:81" gives "example.com". Without a colon, find returns npos and substr keeps
    // the whole text.
    return authority.substr(0, authority.find(':'));
}

// "scheme://authority" with nothing after it, the serialised form browsers send.
bool SplitOrigin(std::string_view origin, std::string_view& scheme, std::string_view& authority) {
    const auto sep = origin.find("://");
    if (sep == std::string_view::npos || sep == 0) return false;
    scheme = origin.substr(0, sep);
    authority = origin.substr(sep + 3);
    if (authority.empty()) return false;
    if (!std::all_of(scheme.begin(), scheme.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
        })) {
        return false;
    }
    return std::none_of(authority.begin(), authority.end(), [](char c) {
        return c == '/' || c == '?' || c == '#' || c == '@' || static_cast<unsigned char>(c) <= 0x20 ||
               static_cast<unsigned char>(c) >= 0x7F;
    });
}

// A Sec-WebSocket-Key: base64 of exactly 16 bytes, in its canonical form.
bool IsValidKey(std::string_view key) {
    // 16 bytes encode to 24 characters, two of them padding. Testing the length first also keeps
    // the decoded bytes within `out`.
    if (key.size() != 24) return false;
    base64_decode_ctx ctx;
    base64_decode_init(&ctx);
    std::uint8_t out[BASE64_DECODE_LENGTH(24)];
    std::size_t n = sizeof out;
    if (!base64_decode_update(&ctx, &n, out, key.size(), key.data()) || !base64_decode_final(&ctx)) return false;
    // The text length alone does not prove this, since 17 or 18 bytes also encode to 24
    // characters.
    if (n != 16) return false;
    // Nettle skips white space and takes non-zero trailing bits; the
    // canonical form re-encodes to the same text.
    return EncodeClientKey(out) == key;
}

std::string StatusText(int status) {
    switch (status) {
        case 101: return "Switching Protocols";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 405: return "Method Not Allowed";
        case 426: return "Upgrade Required";
        case 431: return "Request Header Fields Too Large";
        case 503: return "Service Unavailable";
        case 505: return "HTTP Version Not Supported";
    }
    return "Error";
}

}  // namespace

std::size_t HeadReader::Feed(std::span<const std::uint8_t> bytes) {
    if (status_ != Status::NeedMore) return 0;
    // The end may straddle two reads: look again from just before the old end.
    const std::size_t from = head_.size() >= 3 ? head_.size() - 3 : 0;
    // While the status is NeedMore the head is never longer than max_, so this cannot wrap below
    // zero.
    const std::size_t room = max_ - head_.size();
    const std::size_t take = std::min(bytes.size(), room);
    head_.append(reinterpret_cast<const char*>(bytes.data()), take);
    // If the head so far ends in CR LF CR and this chunk starts with LF, starting three bytes back
    // finds the end.
    const auto end = head_.find(kEndOfHead, from);
    if (end != std::string::npos) {
        const std::size_t keep = end + kEndOfHead.size();
        // The surplus comes wholly from this chunk, since earlier calls found no end. With 100
        // bytes held, 50 taken and the head ending at 130, `extra` is 20 and the call returns 30.
        const std::size_t extra = head_.size() - keep;
        head_.resize(keep);
        status_ = Status::Complete;
        return take - extra;
    }
    // Tested after the search, so a head that ends exactly at the limit still counts as complete.
    if (head_.size() >= max_) status_ = Status::TooLarge;
    return take;
}

std::optional<HttpHead> HttpHead::Parse(std::string_view head, std::string& error) {
    if (head.size() < kEndOfHead.size() || head.substr(head.size() - kEndOfHead.size()) != kEndOfHead) {
        error = "incomplete head";
        return std::nullopt;
    }
    head.remove_suffix(2);  // each line now ends with CRLF
    HttpHead h;
    bool firstLine = true;
    while (!head.empty()) {
        // Always found: the head was checked to end in two CRLFs and lost just one, and each pass
        // removes a whole line with its CRLF.
        const auto eol = head.find("\r\n");
        const std::string_view line = head.substr(0, eol);
        head.remove_prefix(eol + 2);
        if (line.empty()) {
            error = "empty line inside the head";
            return std::nullopt;
        }
        // The line was cut at the first CRLF, so a CR or LF left in it stands alone. It is refused
        // rather than taken for a line break.
        if (line.find_first_of("\r\n") != std::string_view::npos) {
            error = "stray CR or LF in a line";
            return std::nullopt;
        }
        if (firstLine) {
            firstLine = false;
            const auto s1 = line.find(' ');
            const auto s2 = s1 == std::string_view::npos ? s1 : line.find(' ', s1 + 1);
            // Needs two spaces with a word before each. The third part is all that remains, spaces
            // included, so "HTTP/1.1 101 Switching Protocols" keeps its two-word reason.
            if (s2 == std::string_view::npos || s1 == 0 || s2 == s1 + 1) {
                error = "malformed start line";
                return std::nullopt;
            }
            h.first = line.substr(0, s1);
            h.second = line.substr(s1 + 1, s2 - s1 - 1);
            h.third = line.substr(s2 + 1);
            continue;
        }
        if (line.front() == ' ' || line.front() == '\t') {
            error = "folded header line";
            return std::nullopt;
        }
        const auto colon = line.find(':');
        // The name must be a token right up to the colon, so "Host : x" is refused for its space,
        // and an empty name too.
        if (colon == std::string_view::npos || !IsToken(line.substr(0, colon))) {
            error = "malformed header line";
            return std::nullopt;
        }
        const std::string_view value = Trim(line.substr(colon + 1));
        if (!IsFieldValue(value)) {
            error = "control character in a header value";
            return std::nullopt;
        }
        // Lower-casing names once here lets Count and Get compare exactly. The copies also free
        // the result from the lifetime of `head`.
        h.fields.emplace_back(ToLower(line.substr(0, colon)), std::string(value));
    }
    if (firstLine) {
        error = "empty head";
        return std::nullopt;
    }
    return h;
}

int HttpHead::Count(std::string_view name) const {
    return static_cast<int>(std::count_if(fields.begin(), fields.end(), [&](const auto& f) { return f.first == name; }));
}

// Two fields with values "a" and "b" give "a, b". A field that may appear only once therefore
// needs a Count check first, or a comparison that the joined text fails.
std::string HttpHead::Get(std::string_view name) const {
    std::string out;
    for (const auto& [n, v] : fields) {
        if (n != name) continue;
        if (!out.empty()) out += ", ";
        out += v;
    }
    return out;
}

bool HttpHead::HasToken(std::string_view name, std::string_view token) const {
    const std::string list = Get(name);
    std::string_view rest = list;
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        // Whole elements are compared, so "keep-alive, Upgrade" holds "upgrade" but "upgrade-x"
        // does not. On the last element `comma` is npos and substr takes the rest.
        if (EqualsNoCase(Trim(rest.substr(0, comma)), token)) return true;
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return false;
}

std::optional<OriginPolicy> OriginPolicy::FromList(const std::vector<std::string>& entries, std::string& error) {
    OriginPolicy p;
    for (const std::string& raw : entries) {
        const std::string e = ToLower(Trim(raw));
        // "*" sets a flag that overrides the list in Allows, but the loop goes on, so a malformed
        // entry after it still fails the whole list.
        if (e == "*") {
            p.any_ = true;
            continue;
        }
        std::string_view scheme, authority;
        if (e != "null" && !SplitOrigin(e, scheme, authority)) {
            error = "\"" + raw + "\" is not an origin (scheme://host[:port], null or *)";
            return std::nullopt;
        }
        p.origins_.push_back(e);
    }
    return p;
}

bool OriginPolicy::Allows(std::string_view origin, std::string_view host) const {
    if (origin.empty()) return true;  // not a browser
    if (any_) return true;
    if (!origins_.empty()) {
        const std::string o = ToLower(origin);
        return std::find(origins_.begin(), origins_.end(), o) != origins_.end();
    }
    std::string_view scheme, authority;
    if (!SplitOrigin(origin, scheme, authority)) return false;
    const std::string_view door = HostName(host);
    return !door.empty() && EqualsNoCase(HostName(authority), door);
}

std::string OriginPolicy::Describe() const {
    if (any_) return "any origin";
    if (origins_.empty()) return "pages from the door's own host name";
    std::string out;
    for (const auto& o : origins_) out += (out.empty() ? "" : ", ") + o;
    return out;
}

std::string EncodeClientKey(const std::uint8_t nonce[16]) {
    char out[BASE64_ENCODE_RAW_LENGTH(16)];
    base64_encode_raw(out, 16, nonce);
    // base64_encode_raw writes no terminator, so the length (24 here) must be given.
    return std::string(out, sizeof out);
}

std::string AcceptKey(std::string_view clientKey) {
    sha1_ctx ctx;
    sha1_init(&ctx);
    // The key is hashed as the text received, not as the 16 bytes it decodes to. The 20-byte
    // digest then encodes to 28 characters.
    sha1_update(&ctx, clientKey.size(), reinterpret_cast<const std::uint8_t*>(clientKey.data()));
    sha1_update(&ctx, kGuid.size(), reinterpret_cast<const std::uint8_t*>(kGuid.data()));
    std::uint8_t digest[SHA1_DIGEST_SIZE];
    sha1_digest(&ctx, sizeof digest, digest);
    char out[BASE64_ENCODE_RAW_LENGTH(SHA1_DIGEST_SIZE)];
    base64_encode_raw(out, sizeof digest, digest);
    return std::string(out, sizeof out);
}

std::string RefusalResponse(int status, std::string_view why, std::string_view extraFields) {
    const std::string body = std::string(why) + "\n";
    std::string r = "HTTP/1.1 " + std::to_string(status) + " " + StatusText(status) + "\r\n";
    // Pasted in between header lines, so each extra field must bring its own CRLF.
    r += extraFields;
    // The length includes the newline added to the body: a `why` of "abc" gives 4.
    r += "Connection: close\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
    return r;
}

HandshakeAnswer AnswerUpgrade(std::string_view head, const OriginPolicy& origins) {
    HandshakeAnswer a;
    // Fills the shared answer and returns a copy of it, so an origin already stored stays in the
    // refusal. The response is built from a.why because `why` has been moved from by then.
    auto refuse = [&](int status, std::string why, std::string_view extra = {}) {
        a.accepted = false;
        a.status = status;
        a.why = std::move(why);
        a.response = RefusalResponse(status, a.why, extra);
        return a;
    };
    std::string error;
    const std::optional<HttpHead> h = HttpHead::Parse(head, error);
    if (!h) return refuse(400, "malformed request: " + error);
    if (h->first != "GET") return refuse(405, "only GET opens a WebSocket", "Allow: GET\r\n");
    if (h->third != "HTTP/1.1") return refuse(505, "a WebSocket opens over HTTP/1.1");
    if (h->second.empty() || h->second.front() != '/') return refuse(400, "request target must be a path");
    if (h->Count("host") != 1) return refuse(400, "expected one Host header");
    // An ordinary page request without an Upgrade field ends here, with a 426 that names the
    // protocol to use. The order of the checks decides which status a request with several faults
    // gets.
    if (!h->HasToken("upgrade", "websocket")) {
        return refuse(426, "this port speaks WebSocket only (ws://)", "Upgrade: websocket\r\n");
    }
    if (!h->HasToken("connection", "upgrade")) return refuse(400, "Connection header lacks \"Upgrade\"");
    // A repeated version field joins to "13, 13" and fails this comparison, so it needs no count
    // of its own.
    if (h->Get("sec-websocket-version") != "13") {
        return refuse(426, "unsupported WebSocket version (13 only)", "Sec-WebSocket-Version: 13\r\n");
    }
    if (h->Count("sec-websocket-key") != 1) return refuse(400, "expected one Sec-WebSocket-Key header");
    const std::string key = h->Get("sec-websocket-key");
    if (!IsValidKey(key)) return refuse(400, "Sec-WebSocket-Key is not base64 of 16 bytes");
    // None is fine, but two would be joined into one text that names no single page.
    if (h->Count("origin") > 1) return refuse(400, "more than one Origin header");
    // Stored before the policy is asked, so a 403 also carries the origin for the log.
    a.origin = h->Get("origin");
    if (!origins.Allows(a.origin, h->Get("host"))) {
        return refuse(403, "origin \"" + a.origin + "\" is not allowed here");
    }
    // No subprotocol or extension is chosen: the messages are the relay's
    // own frames, and compression would cost more CPU than small game
    // messages save.
    a.accepted = true;
    a.status = 101;
    a.response = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                 "Sec-WebSocket-Accept: " +
                 AcceptKey(key) + "\r\n\r\n";
    return a;
}

std::string UpgradeRequest(std::string_view host, std::string_view path, std::string_view key,
                           std::string_view origin) {
    // The arguments go in as given, so each must already have its header's form. AnswerUpgrade,
    // for one, accepts only a path that starts with "/".
    std::string r = "GET " + std::string(path) + " HTTP/1.1\r\nHost: " + std::string(host) +
                    "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + std::string(key) +
                    "\r\nSec-WebSocket-Version: 13\r\n";
    if (!origin.empty()) r += "Origin: " + std::string(origin) + "\r\n";
    r += "\r\n";
    return r;
}

bool CheckUpgradeResponse(std::string_view head, std::string_view key, std::string& error) {
    const std::optional<HttpHead> h = HttpHead::Parse(head, error);
    if (!h) return false;
    // In a response the start line's words are version, status and reason, and the status is
    // compared as text.
    if (h->first != "HTTP/1.1" || h->second != "101") {
        error = "server answered " + h->second + " " + h->third;
        return false;
    }
    if (!h->HasToken("upgrade", "websocket") || !h->HasToken("connection", "upgrade")) {
        error = "101 without the Upgrade and Connection fields";
        return false;
    }
    // Shows that the server worked from this very key, not from another request's. A missing field
    // reads as empty and fails as well.
    if (h->Get("sec-websocket-accept") != AcceptKey(key)) {
        error = "wrong Sec-WebSocket-Accept";
        return false;
    }
    return true;
}

}  // namespace karvoth::relay::ws
