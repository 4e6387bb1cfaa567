#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "net/wire/GameIdentity.h"
#include "relay/directory/DirectoryConfig.h"

namespace karvoth::relay {

enum class LogLevel { Error = 0, Warn = 1, Info = 2, Debug = 3 };

// The level's word in log lines and in --log-level.
constexpr const char* LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Error: return "error";
        case LogLevel::Warn: return "warn";
        case LogLevel::Info: return "info";
        case LogLevel::Debug: return "debug";
    }
    return "?";
}

// Everything the relay can be told. Defaults suit an embedded server in a
// test (loopback, a free port); the karvoth-relay tool sets its own
// defaults (0.0.0.0:2021) from flags and environment.
struct RelayConfig {
    std::string host = "127.0.0.1";  // numeric IPv4 address to bind
    std::uint16_t port = 0;          // 0: pick a free port, see RelayServer::port()

    // The WebSocket door: a second listener for browsers (RFC 6455) into the
    // same rooms, under the same limits. Each binary message carries one
    // relay frame, its length word included. Off unless wsEnabled.
    bool wsEnabled = false;
    std::string wsHost = "127.0.0.1";
    std::uint16_t wsPort = 0;  // 0: pick a free port, see RelayServer::wsPort()
    // Origins whose pages may open the door: "*" (any), "null" (pages from
    // files), scheme://host[:port]. Empty: pages served from the door's own
    // host name, on any port. Clients that send no Origin are not browsers
    // and are let in.
    std::vector<std::string> wsOrigins;
    std::string gameId = kDefaultGameId;

    // Event loops, each owning its rooms and their players' sockets; a room
    // is made on the least-loaded loop and its players move there.
    int threads = 1;

    int maxConnections = 20000;    // accepted sockets at once; more are closed at once
    int maxRooms = 16384;          // rooms at once (indexes are 16 bits)
    int maxRoomPlayers = 64;       // largest MaxPlayers a creator may ask for (at most 1000,
                                   // so the member list of 10003 fits one message)
    std::size_t maxSendQueueBytes = 1u << 20;  // per connection; past it the client is dropped
    // Memory every connection's send queue holds together (its buffers,
    // not just the bytes in them); past it the connections holding the most
    // are dropped first, so clients that do not read cannot take the relay's
    // memory. A flood inside one round is cut off at 1.125 times it.
    std::size_t maxTotalQueueBytes = std::size_t{256} << 20;
    // Open connections from one address; loopback is exempt (local tests, a
    // host on this computer) unless limitLoopback is set.
    int maxConnectionsPerAddress = 64;
    bool limitLoopback = false;

    // Refused create/join requests (room codes are five digits, so refusals
    // are how a guesser learns): a connection refused this many times within
    // the window is closed; an address refused addressRoomRefusals times
    // within its window has every room request refused, unlooked-at, for
    // addressBlock, doubling on each repeat up to addressBlockMax.
    int connectionRoomRefusals = 5;
    std::chrono::milliseconds connectionRefusalWindow{10000};
    int addressRoomRefusals = 20;
    std::chrono::milliseconds addressRefusalWindow{60000};
    std::chrono::milliseconds addressBlock{60000};
    std::chrono::milliseconds addressBlockMax{3600000};

    std::chrono::milliseconds identifyTimeout{5000};  // from accept to an accepted game id
    std::chrono::milliseconds idleTimeout{45000};     // silence before a connection is dropped
    std::chrono::milliseconds pingInterval{10000};    // tag 50001 to identified players
    std::chrono::milliseconds statsInterval{10000};   // stats line; 0 = never

    // After traffic, a loop keeps polling without sleeping for this long.
    // On cores given to the relay this saves the sleep and wake-up per
    // message and holds more players per core at low latency; a loop then
    // uses its whole core while messages come more often than this. 0: off
    // (a relay inside the game must not spin).
    std::chrono::microseconds busyPoll{0};
    // Each round's sends go to the kernel in one io_uring_enter instead of
    // one send() per socket (where the build has liburing and the kernel
    // allows io_uring; otherwise send() and a warning line). The tool turns
    // it on; an embedded relay keeps plain send().
    bool ioUring = false;

    // TCP congestion control for accepted sockets ("cubic", "reno", ...);
    // empty keeps the system's. Pacing algorithms such as bbr can hold back
    // the small, sparse writes of game traffic by milliseconds.
    std::string tcpCongestion;

    // The fleet's room directory in Redis; off unless directory.redis is set.
    DirectoryConfig directory;

    LogLevel logLevel = LogLevel::Info;
    // Receives every line at or below logLevel; empty: lines go to stderr.
    // Called on the server's loop threads (one at a time per loop, so a sink
    // shared by several loops must lock).
    std::function<void(LogLevel, std::string_view)> logSink;
};

// Counters since Start (cumulative) plus the current sizes.
struct RelayStats {
    std::int64_t connections = 0;  // open sockets
    std::int64_t rooms = 0;
    std::int64_t playersInRooms = 0;
    std::int64_t accepted = 0;        // sockets accepted in total
    std::int64_t messagesIn = 0;      // well-formed messages received
    std::int64_t messagesOut = 0;     // messages queued to clients
    std::int64_t bytesIn = 0;
    std::int64_t bytesOut = 0;        // bytes written to sockets
    std::int64_t dropped = 0;         // requests dropped (membership, state, unknown tag)
    std::int64_t refused = 0;         // 10002 answers
    std::int64_t closedBadInput = 0;  // bad frame length or unparsable message
    std::int64_t closedSlow = 0;      // send queue limit
    std::int64_t closedTimeout = 0;   // no identification or silence
    std::int64_t closedOverBudget = 0;   // dropped to keep the total queue under its budget
    std::int64_t closedRefusalRate = 0;  // too many refused room requests
    std::int64_t rejectedPerAddress = 0; // connections closed at accept: address limit
    std::int64_t queuedBytes = 0;        // memory the send queues hold now (what the budget counts)
    std::int64_t unsentBytes = 0;        // bytes in them still to send
    std::int64_t movedIn = 0;            // connections that moved to this loop for a room
    std::int64_t sendCalls = 0;          // kernel crossings for output: send() calls, or io_uring_enter calls that carried sends
};

}  // namespace karvoth::relay
