#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace karvoth::relay {

// A host name or address and a TCP port, as nodes advertise themselves.
struct HostPort {
    std::string host;
    std::uint16_t port = 0;
    std::string ToString() const;  // host:port, [v6]:port
};

// HOST:PORT or [V6]:PORT with a port 1..65535 and a host of printable
// characters without spaces; nothing otherwise.
std::optional<HostPort> ParseHostPort(std::string_view text);

// How a relay joins a fleet through a shared room directory in Redis.
// Nothing here is used while `redis` is empty: the relay then serves only
// its own rooms, as a single node always did.
struct DirectoryConfig {
    HostPort redis;       // where the directory lives; empty host: no directory
    int redisDb = 0;      // SELECT this database after connecting
    std::string password;  // AUTH with it when set; never logged
    std::string nodeName;     // unique in the fleet: [A-Za-z0-9._-], 1 to 64
    HostPort publicAddress;   // what clients are sent to reach this node
    std::string keyPrefix = "karvoth";  // every key starts with it and ':'

    // A node that stops refreshing its keys is gone from every other node's
    // room list within this time: the keys live for three quarters of it
    // and every node refreshes and reads the directory each quarter.
    std::chrono::milliseconds heartbeat{4000};
    // Players this node is meant to hold; loads are compared as shares of it.
    std::int64_t capacity = 0;  // 0: the relay's connection limit
    // A new room is sent to another node only when that node holds at least
    // this many players fewer (scaled to this node's capacity), so nodes
    // whose views are a moment old do not bounce creators between them.
    std::int64_t placementSlack = 4;

    bool enabled() const { return !redis.host.empty(); }
    std::chrono::milliseconds keyLifetime() const { return heartbeat * 3 / 4; }
    std::chrono::milliseconds refreshPeriod() const { return heartbeat / 4; }
};

// redis://HOST:PORT[/DB] (port 6379 when left out). Credentials in the URL
// are refused: a password on a command line is readable by every local
// user, so it comes from the environment instead. Empty on success,
// otherwise what is wrong.
std::string ParseRedisUrl(std::string_view url, DirectoryConfig& out);

// Node names go into Redis keys and log lines.
bool ValidNodeName(std::string_view name);
// Key prefixes likewise: [A-Za-z0-9._:-], 1 to 64.
bool ValidKeyPrefix(std::string_view prefix);

}  // namespace karvoth::relay
