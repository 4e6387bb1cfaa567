/*
 * Turns the text settings of a node's directory membership into checked values: host and port
 * pairs, the Redis URL, and the names that become parts of Redis keys. The URL parser splits off
 * the database number, fills in a missing port and leaves the address itself to ParseHostPort. It
 * writes to the caller's settings only after the last check, so a refused URL changes nothing.
 */
#include "relay/directory/DirectoryConfig.h"

#include <cctype>
#include <charconv>

namespace karvoth::relay {
namespace {

// The whole text has to be the number: 80x stops early and fails on p != end, a value too big for
// long fails on ec, and -1 parses but is below lo. out is written only on success.
bool ParsePort(std::string_view s, long lo, std::uint16_t& out) {
    long v = 0;
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, v);
    if (s.empty() || ec != std::errc() || p != end || v < lo || v > 65535) return false;
    out = static_cast<std::uint16_t>(v);
    return true;
}

bool HostChars(std::string_view host) {
    if (host.empty() || host.size() > 253) return false;
    for (char ch : host) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c >= 0x7F || c == '/' || c == '@' || c == '[' || c == ']') return false;
    }
    return true;
}

// Node names may not hold a colon because it separates the parts of a key: a node called a:rooms
// would get the same key as the room list of node a.
bool NameChars(std::string_view name, bool allowColon) {
    if (name.empty() || name.size() > 64) return false;
    for (char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (!std::isalnum(c) && c != '.' && c != '_' && c != '-' && !(allowColon && c == ':')) return false;
    }
    return true;
}

}  // namespace

std::string HostPort::ToString() const {
    if (host.find(':') != std::string::npos) return "[" + host + "]:" + std::to_string(port);
    return host + ":" + std::to_string(port);
}

std::optional<HostPort> ParseHostPort(std::string_view text) {
    HostPort out;
    std::string_view host, port;
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        // For [::1]:80 close is 4, so the host is the 3 characters from 1 and the port starts at
        // 6. The size test has to come before text[close + 1] is read.
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') return {};
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else {
        const auto colon = text.rfind(':');
        if (colon == std::string_view::npos) return {};
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
        // An unbracketed IPv6 address is ambiguous.
        if (host.find(':') != std::string_view::npos) return {};
    }
    if (!HostChars(host) || !ParsePort(port, 1, out.port)) return {};
    out.host = std::string(host);
    return out;
}

std::string ParseRedisUrl(std::string_view url, DirectoryConfig& out) {
    constexpr std::string_view scheme = "redis://";
    if (url.substr(0, scheme.size()) != scheme) return "expected redis://HOST:PORT";
    std::string_view rest = url.substr(scheme.size());
    if (rest.find('@') != std::string_view::npos) {
        return "a password in the URL would show in the process list; set KARVOTH_RELAY_REDIS_PASSWORD instead";
    }
    int db = 0;
    if (const auto slash = rest.find('/'); slash != std::string_view::npos) {
        const std::string_view dbText = rest.substr(slash + 1);
        rest = rest.substr(0, slash);
        if (!dbText.empty()) {
            auto [p, ec] = std::from_chars(dbText.data(), dbText.data() + dbText.size(), db);
            if (ec != std::errc() || p != dbText.data() + dbText.size() || db < 0 || db > 15) {
                return "expected a database number 0 to 15 after the /";
            }
        }
    }
    const bool bracketed = !rest.empty() && rest.front() == '[';
    // A bracketed address has colons of its own, so only ]: shows a port there. [::1] becomes
    // [::1]:6379, while a bare ::1 counts as having a port and is then refused by ParseHostPort.
    const bool hasPort = bracketed ? rest.find("]:") != std::string_view::npos
                                   : rest.find(':') != std::string_view::npos;
    const std::optional<HostPort> hp =
        rest.empty() ? std::nullopt : ParseHostPort(hasPort ? std::string(rest) : std::string(rest) + ":6379");
    if (!hp) return "expected redis://HOST:PORT with a port 1..65535";
    out.redis = *hp;
    out.redisDb = db;
    return {};
}

bool ValidNodeName(std::string_view name) { return NameChars(name, false); }
bool ValidKeyPrefix(std::string_view prefix) { return NameChars(prefix, true); }

}  // namespace karvoth::relay
