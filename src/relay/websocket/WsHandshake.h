#pragma once

// The opening handshake of a WebSocket connection (RFC 6455): the client's
// HTTP upgrade request, checked, and the server's answer; and the client's
// side of it for tests and the load generator. SHA-1 and base64 come from
// Nettle (Debian's nettle-dev), the crypto library under GnuTLS.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace karvoth::relay::ws {

// Largest request head the door reads; past it the answer is 431. Browsers
// send well under 2 KiB; this leaves room for long cookies of a shared host.
inline constexpr std::size_t kMaxHandshakeBytes = 8192;

// Gathers one HTTP head (request or response, up to the empty line) from a
// byte stream.
class HeadReader {
public:
    enum class Status { NeedMore, Complete, TooLarge };

    explicit HeadReader(std::size_t maxBytes = kMaxHandshakeBytes) : max_(maxBytes) {}

    // Takes bytes until the head is complete and returns how many it took;
    // what follows the head (frames a client sent right behind it) is the
    // caller's.
    std::size_t Feed(std::span<const std::uint8_t> bytes);
    Status status() const { return status_; }
    // The whole head, its final empty line included.
    std::string_view head() const { return head_; }

private:
    std::size_t max_;
    std::string head_;
    Status status_ = Status::NeedMore;
};

// A parsed HTTP head: its start line's three words and its header fields,
// names lower-cased, in order.
struct HttpHead {
    std::string first, second, third;  // method, target, version; or version, status, reason
    std::vector<std::pair<std::string, std::string>> fields;

    // Empty when the head breaks HTTP's syntax; `error` says how.
    static std::optional<HttpHead> Parse(std::string_view head, std::string& error);
    // How many fields carry this (lower-case) name.
    int Count(std::string_view name) const;
    // Their values joined with ", " (list fields), or empty.
    std::string Get(std::string_view name) const;
    // Whether a comma-separated list field holds `token` (case-insensitive).
    bool HasToken(std::string_view name, std::string_view token) const;
};

// Which pages may open the door, by the Origin header that browsers send.
// Clients other than browsers send none and are let in: they could speak
// TCP to the relay just as well. The default lets in pages served from the
// door's own host name (any port), so a page elsewhere cannot turn its
// visitors' browsers into players of this relay; "*" lets in every origin.
class OriginPolicy {
public:
    OriginPolicy() = default;  // same host name as the door

    // Entries: "*", "null" (pages from files), or scheme://host[:port].
    // Empty list: the default. Nothing on a malformed entry; `error` says which.
    static std::optional<OriginPolicy> FromList(const std::vector<std::string>& entries, std::string& error);

    // `origin` empty: the request had no Origin. `host`: its Host header.
    bool Allows(std::string_view origin, std::string_view host) const;
    std::string Describe() const;

private:
    bool any_ = false;
    std::vector<std::string> origins_;  // lower-case
};

// The key a server proves the handshake with: base64(SHA-1(key + GUID)).
std::string AcceptKey(std::string_view clientKey);
// base64 of 16 bytes, the form of Sec-WebSocket-Key.
std::string EncodeClientKey(const std::uint8_t nonce[16]);

// The door's answer to a request head.
struct HandshakeAnswer {
    bool accepted = false;
    int status = 0;         // 101, or the HTTP status of the refusal
    std::string why;        // for the log and the refusal's body
    std::string response;   // the bytes to send
    std::string origin;     // the request's Origin, for the log
};
HandshakeAnswer AnswerUpgrade(std::string_view head, const OriginPolicy& origins);
// A refusal: the status line, Connection: close, a short text body.
std::string RefusalResponse(int status, std::string_view why, std::string_view extraFields = {});

// The client's request, with a key from EncodeClientKey; `origin` empty
// sends none.
std::string UpgradeRequest(std::string_view host, std::string_view path, std::string_view key,
                           std::string_view origin = {});
// Checks a server's response head against the key sent; `error` says why not.
bool CheckUpgradeResponse(std::string_view head, std::string_view key, std::string& error);

}  // namespace karvoth::relay::ws
