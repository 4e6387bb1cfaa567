/*
 * Turns environment variables and command-line arguments into a RelayConfig, driven by one option
 * table that also produces the help text. ParseRelayOptions starts from the tool's defaults,
 * applies the variables that are set, then the arguments from left to right, so a later value for
 * a field replaces an earlier one. Each table entry checks its own text and returns an error text
 * when it refuses it, and the first error ends the parsing. Rules that join several fields run
 * last, when no further flag can change what they read.
 */
#include "relay/RelayOptions.h"

#include "relay/websocket/WsHandshake.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <thread>
#include <algorithm>

#include <unistd.h>

namespace karvoth::relay {
namespace {

// One row of the option table. The same apply function serves the variable and the flag, so both
// take the same values and give the same errors.
struct Option {
    const char* flag;
    const char* env;
    const char* arg;
    const char* help;
    // Applies a value; returns an error text or empty.
    std::function<std::string(RelayConfig&, const std::string&)> apply;
};

// Accepts a value only if the whole text is a number within lo and hi. from_chars skips no leading
// space and takes no plus sign, and the test against end refuses trailing text, so "80x" and ""
// both fail. A number too large for long long fails through ec instead of wrapping. On failure out
// keeps its old value.
bool ParseInt(const std::string& s, long long lo, long long hi, long long& out) {
    long long v = 0;
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, v);
    if (ec != std::errc() || p != end || v < lo || v > hi) return false;
    out = v;
    return true;
}

bool ParseSeconds(const std::string& s, bool allowZero, std::chrono::milliseconds& out) {
    if (s.empty()) return false;
    std::size_t used = 0;
    double v = 0;
    try {
        v = std::stod(s, &used);
    } catch (...) {
        return false;
    }
    // stod stops at the first character it cannot use, so used must cover the whole text: "5s"
    // gives used 1 against a size of 2 and is refused. stod also reads "inf" and "nan", which
    // isfinite stops before the cast to an integer below.
    if (used != s.size() || !std::isfinite(v) || v < 0 || v > 86400 || (!allowZero && v == 0)) return false;
    // Rounds to the nearest millisecond instead of cutting off, so 0.0006 s becomes 1 ms and not
    // 0.
    out = std::chrono::milliseconds(static_cast<long long>(std::llround(v * 1000)));
    // A small positive value can still round to nothing: 0.0004 s is 0.4 ms and becomes 0. The
    // zero rule is therefore checked again after rounding. By now out has been written, so callers
    // must not use it when this returns false.
    return allowZero || out.count() > 0;
}

// HOST:PORT, [IPV6]:PORT
std::string ParseHostPort(const std::string& v, std::string& hostOut, std::uint16_t& portOut) {
    std::string host, port;
    if (!v.empty() && v.front() == '[') {
        const auto close = v.find(']');
        // The colon must follow the closing bracket directly. In "[::1]:2021" the bracket is at 4
        // and the colon at 5, so the host is the 3 characters from 1, "::1", and the port starts
        // at 6.
        if (close == std::string::npos || close + 1 >= v.size() || v[close + 1] != ':') {
            return "expected [ADDRESS]:PORT";
        }
        host = v.substr(1, close - 1);
        port = v.substr(close + 2);
    } else {
        const auto colon = v.rfind(':');
        if (colon == std::string::npos) return "expected HOST:PORT";
        host = v.substr(0, colon);
        port = v.substr(colon + 1);
    }
    long long p = 0;
    // Port 0 is let through, because a listening socket may ask the system for a free port. The
    // outputs are written only after both halves pass, so a refused value leaves the config's host
    // and port as they were.
    if (host.empty() || !ParseInt(port, 0, 65535, p)) return "expected HOST:PORT with a port 0..65535";
    hostOut = host;
    portOut = static_cast<std::uint16_t>(p);
    return {};
}

std::string ApplyListen(RelayConfig& c, const std::string& v) { return ParseHostPort(v, c.host, c.port); }

// An accepted address is also what switches the WebSocket door on; no separate option does it. A
// refused one leaves wsEnabled unchanged.
std::string ApplyWsListen(RelayConfig& c, const std::string& v) {
    const std::string err = ParseHostPort(v, c.wsHost, c.wsPort);
    if (err.empty()) c.wsEnabled = true;
    return err;
}

std::string ApplyWsOrigins(RelayConfig& c, const std::string& v) {
    std::vector<std::string> list;
    std::stringstream in(v);
    std::string item;
    while (std::getline(in, item, ',')) {
        const auto first = item.find_first_not_of(" \t");
        // Blank items are skipped, so "a, ,b" gives two entries and a trailing comma adds none. A
        // list of nothing but commas and blanks ends up empty and is refused below.
        if (first == std::string::npos) continue;
        list.push_back(item.substr(first, item.find_last_not_of(" \t") - first + 1));
    }
    if (list.empty()) return "expected a comma-separated list of origins, or *";
    std::string err;
    // The policy built here is thrown away; it only checks the list while the operator can still
    // be told which option was wrong. The config keeps the strings, and the server builds its own
    // policy from them when it starts.
    if (!ws::OriginPolicy::FromList(list, err)) return err;
    // The list replaces the earlier one instead of adding to it, so origins given by flag do not
    // mix with those from the environment.
    c.wsOrigins = list;
    return {};
}

// The pointer to member lets one function fill several int fields. In the table, std::bind fixes
// the field and its range and leaves _1 for the config and _2 for the text. The range given there
// must fit in an int, as the cast below does not check it.
std::string IntSetter(int RelayConfig::*field, long long lo, long long hi, RelayConfig& c,
                      const std::string& v) {
    long long n = 0;
    if (!ParseInt(v, lo, hi, n)) {
        return "expected a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
    }
    c.*field = static_cast<int>(n);
    return {};
}

// The counterpart of IntSetter for durations. allowZero is true for the options where 0 means
// never, the idle timeout and the stats interval, and it also picks the matching error text.
std::string SecondsSetter(std::chrono::milliseconds RelayConfig::*field, bool allowZero,
                          RelayConfig& c, const std::string& v) {
    std::chrono::milliseconds ms{};
    if (!ParseSeconds(v, allowZero, ms)) {
        return allowZero ? "expected seconds, 0 to 86400" : "expected seconds above 0, up to 86400";
    }
    c.*field = ms;
    return {};
}

// The table is built on the first call and shared by later ones, so a pointer to an entry stays
// valid, which ParseRelayOptions needs while it holds its match. Variables are applied and help is
// printed in the order of the rows.
const std::vector<Option>& Options() {
    using namespace std::placeholders;
    static const std::vector<Option> options = {
        {"--listen", "KARVOTH_RELAY_LISTEN", "HOST:PORT",
         "address and TCP port to listen on (default 0.0.0.0:2021; port 0 picks a free one)",
         ApplyListen},
        {"--ws-listen", "KARVOTH_RELAY_WS_LISTEN", "HOST:PORT",
         "also accept WebSocket connections (browsers) on this address, into the same rooms; "
         "each binary message carries one relay frame (default: no WebSocket door)",
         ApplyWsListen},
        {"--ws-origin", "KARVOTH_RELAY_WS_ORIGIN", "LIST",
         "origins whose pages may use the WebSocket door, comma-separated: "
         "scheme://host[:port], null (pages opened from files) or * (any) (default: pages "
         "served from the door's own host name, on any port; clients that send no Origin, "
         "which are not browsers, are always let in)",
         ApplyWsOrigins},
        {"--game-id", "KARVOTH_RELAY_GAME_ID", "ID",
         "game identifier clients must send; others are refused with 10002 (default KarvothCoop1)",
         [](RelayConfig& c, const std::string& v) -> std::string {
             if (v.empty() || v.size() > 255) return "expected 1 to 255 characters";
             for (char ch : v) {
                 // The cast makes bytes from 0x80 up count as above 0x7E whether or not char is
                 // signed, so UTF-8 text outside ASCII is refused. A space, 0x20, is allowed.
                 if (static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) > 0x7E) {
                     return "expected printable ASCII";
                 }
             }
             c.gameId = v;
             return {};
         }},
        {"--threads", "KARVOTH_RELAY_THREADS", "N",
         "event loops, 1 to 64; each owns its rooms and their players' sockets (default: the "
         "number of cores, at most 64)",
         std::bind(IntSetter, &RelayConfig::threads, 1, 64, _1, _2)},
        {"--busy-poll", "KARVOTH_RELAY_BUSY_POLL", "MICROSECONDS",
         "after traffic, each loop polls on without sleeping for this long, 0 to 10000 (default 0: "
         "off); on cores given to the relay, 100 holds more players per core at low latency, and "
         "a loop then uses its whole core while messages keep coming",
         [](RelayConfig& c, const std::string& v) -> std::string {
             long long n = 0;
             if (!ParseInt(v, 0, 10000, n)) return "expected microseconds from 0 to 10000";
             // The number counts microseconds, unlike the options that go through ParseSeconds,
             // which take seconds and keep milliseconds.
             c.busyPoll = std::chrono::microseconds(n);
             return {};
         }},
        {"--io-uring", "KARVOTH_RELAY_IO_URING", "on|off",
         "send each round's output in one io_uring_enter instead of a send() per client, "
         "about 12% less CPU per player (default on; where the kernel refuses io_uring the "
         "relay says so and uses send())",
         [](RelayConfig& c, const std::string& v) -> std::string {
             // The match is exact, so "ON", "1" and "true" are refused instead of being read as
             // off.
             if (v != "on" && v != "off") return "expected on or off";
             c.ioUring = v == "on";
             return {};
         }},
        {"--max-connections", "KARVOTH_RELAY_MAX_CONNECTIONS", "N",
         "open connections at most; newer ones are closed at once (default 20000)",
         std::bind(IntSetter, &RelayConfig::maxConnections, 1, 1000000, _1, _2)},
        {"--max-rooms", "KARVOTH_RELAY_MAX_ROOMS", "N",
         "rooms at most; creating more is refused (default 16384, at most 65536)",
         std::bind(IntSetter, &RelayConfig::maxRooms, 1, 65536, _1, _2)},
        {"--max-room-players", "KARVOTH_RELAY_MAX_ROOM_PLAYERS", "N",
         "largest MaxPlayers a room may be created with, at most 1000 (default 64)",
         std::bind(IntSetter, &RelayConfig::maxRoomPlayers, 1, 1000, _1, _2)},
        {"--max-send-queue", "KARVOTH_RELAY_MAX_SEND_QUEUE", "BYTES",
         "bytes waiting to be sent to one client; a client that does not read past it is "
         "dropped (default 1048576)",
         [](RelayConfig& c, const std::string& v) -> std::string {
             long long n = 0;
             // 1LL << 30 is the 1073741824 of the error text; the two have to be changed together.
             if (!ParseInt(v, 65536, 1LL << 30, n)) return "expected bytes from 65536 to 1073741824";
             c.maxSendQueueBytes = static_cast<std::size_t>(n);
             return {};
         }},
        {"--max-total-queue", "KARVOTH_RELAY_MAX_TOTAL_QUEUE", "BYTES",
         "bytes waiting to be sent to all clients together; past it the clients holding the "
         "most are dropped first (default 268435456, 256 MiB)",
         [](RelayConfig& c, const std::string& v) -> std::string {
             long long n = 0;
             // The bounds are 1048576 and 1099511627776. The LL suffix is needed, because a shift
             // by 40 does not fit a 32-bit int.
             if (!ParseInt(v, 1LL << 20, 1LL << 40, n)) return "expected bytes from 1048576 to 1099511627776";
             c.maxTotalQueueBytes = static_cast<std::size_t>(n);
             return {};
         }},
        {"--max-connections-per-address", "KARVOTH_RELAY_MAX_CONNECTIONS_PER_ADDRESS", "N",
         "open connections from one address; newer ones are closed at once; loopback is exempt "
         "(default 64)",
         std::bind(IntSetter, &RelayConfig::maxConnectionsPerAddress, 1, 1000000, _1, _2)},
        {"--identify-timeout", "KARVOTH_RELAY_IDENTIFY_TIMEOUT", "SECONDS",
         "time a new connection has to send an accepted game id (default 5)",
         std::bind(SecondsSetter, &RelayConfig::identifyTimeout, false, _1, _2)},
        {"--idle-timeout", "KARVOTH_RELAY_IDLE_TIMEOUT", "SECONDS",
         "silence after which a connection is dropped and reported with 10005; 0 never, "
         "otherwise above the ping interval (default 45)",
         std::bind(SecondsSetter, &RelayConfig::idleTimeout, true, _1, _2)},
        {"--ping-interval", "KARVOTH_RELAY_PING_INTERVAL", "SECONDS",
         "period of the ping (50001) to identified players, above 0 and at most 30: clients "
         "in a room leave after 30-40 s without one (default 10)",
         [](RelayConfig& c, const std::string& v) -> std::string {
             std::chrono::milliseconds ms{};
             // The order of the tests matters: ms is compared only once ParseSeconds has accepted
             // the text. Zero is refused there, so the interval stored is at least 1 ms.
             if (!ParseSeconds(v, false, ms) || ms > std::chrono::seconds(30)) {
                 return "expected seconds above 0, at most 30";
             }
             c.pingInterval = ms;
             return {};
         }},
        {"--stats-interval", "KARVOTH_RELAY_STATS_INTERVAL", "SECONDS",
         "period of the stats line on stderr; 0 never (default 10)",
         std::bind(SecondsSetter, &RelayConfig::statsInterval, true, _1, _2)},
        {"--tcp-congestion", "KARVOTH_RELAY_TCP_CONGESTION", "NAME",
         "TCP congestion control for client sockets, e.g. cubic (default: the system's; "
         "pacing ones like bbr can delay small game messages)",
         [](RelayConfig& c, const std::string& v) -> std::string {
             if (v.empty() || v.size() > 15) return "expected an algorithm name";
             for (char ch : v) {
                 // isalnum is defined only for values that fit an unsigned char, or EOF, hence the
                 // cast. Only the spelling is checked here, not whether the kernel knows the
                 // algorithm.
                 if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '_') return "expected an algorithm name";
             }
             c.tcpCongestion = v;
             return {};
         }},
        {"--directory", "KARVOTH_RELAY_DIRECTORY", "redis://HOST:PORT",
         "join a fleet of relays through this Redis room directory: rooms of every node are "
         "listed, joins and new rooms go to the node that should hold them (default: none, a "
         "single relay); a Redis password is read from KARVOTH_RELAY_REDIS_PASSWORD only",
         [](RelayConfig& c, const std::string& v) -> std::string { return ParseRedisUrl(v, c.directory); }},
        {"--node-name", "KARVOTH_RELAY_NODE_NAME", "NAME",
         "this node's name in the directory, unique in the fleet: letters, digits, . _ -, at most "
         "64 (default: the host name)",
         [](RelayConfig& c, const std::string& v) -> std::string {
             if (!ValidNodeName(v)) return "expected 1 to 64 letters, digits, '.', '_' or '-'";
             c.directory.nodeName = v;
             return {};
         }},
        {"--public-address", "KARVOTH_RELAY_PUBLIC_ADDRESS", "HOST:PORT",
         "where players reach this node, sent to clients redirected here (default: the listen "
         "address, unless that is 0.0.0.0 or port 0)",
         [](RelayConfig& c, const std::string& v) -> std::string {
             // The qualified name selects the ParseHostPort of the relay namespace, which takes a
             // string_view and returns the address, not the local function above that fills two
             // outputs. Unlike a listen address, a public one needs a real port, since clients
             // have to connect to it.
             auto hp = relay::ParseHostPort(std::string_view(v));
             if (!hp) return "expected HOST:PORT with a port 1..65535";
             c.directory.publicAddress = *hp;
             return {};
         }},
        {"--heartbeat", "KARVOTH_RELAY_HEARTBEAT", "SECONDS",
         "a lost node's rooms leave every room list within this time; nodes write and read the "
         "directory four times per heartbeat, 0.2 to 60 (default 4)",
         [](RelayConfig& c, const std::string& v) -> std::string {
             std::chrono::milliseconds ms{};
             // ParseSeconds already refuses negative values and zero; the extra bounds narrow its
             // range, so 0.1 s, or 100 ms, is read correctly and then refused.
             if (!ParseSeconds(v, false, ms) || ms < std::chrono::milliseconds(200) || ms > std::chrono::seconds(60)) {
                 return "expected seconds from 0.2 to 60";
             }
             c.directory.heartbeat = ms;
             return {};
         }},
        {"--capacity", "KARVOTH_RELAY_CAPACITY", "PLAYERS",
         "players this node is meant to hold; new rooms go to the node with the smallest share "
         "in use (default: --max-connections)",
         [](RelayConfig& c, const std::string& v) -> std::string {
             long long n = 0;
             // The lower bound of 1 keeps 0 free to mean that no capacity was given, which
             // CompleteDirectory replaces with the connection limit.
             if (!ParseInt(v, 1, 100000000, n)) return "expected a whole number from 1 to 100000000";
             c.directory.capacity = n;
             return {};
         }},
        {"--placement-slack", "KARVOTH_RELAY_PLACEMENT_SLACK", "PLAYERS",
         "a new room goes to another node only when it holds at least this many players fewer "
         "(scaled to this node's capacity), 1 to 100000 (default 4)",
         [](RelayConfig& c, const std::string& v) -> std::string {
             long long n = 0;
             if (!ParseInt(v, 1, 100000, n)) return "expected a whole number from 1 to 100000";
             c.directory.placementSlack = n;
             return {};
         }},
        {"--directory-prefix", "KARVOTH_RELAY_DIRECTORY_PREFIX", "PREFIX",
         "first part of every directory key, so fleets can share one Redis (default karvoth)",
         [](RelayConfig& c, const std::string& v) -> std::string {
             if (!ValidKeyPrefix(v)) return "expected 1 to 64 letters, digits, '.', '_', ':' or '-'";
             c.directory.keyPrefix = v;
             return {};
         }},
        {"--log-level", "KARVOTH_RELAY_LOG_LEVEL", "LEVEL",
         "error, warn, info or debug (default info)",
         [](RelayConfig& c, const std::string& v) -> std::string {
             for (LogLevel l : {LogLevel::Error, LogLevel::Warn, LogLevel::Info, LogLevel::Debug}) {
                 // The accepted words come from LogLevelName, which the log also prints with, so
                 // the two cannot drift apart. A new level must still be added to the list in this
                 // loop.
                 if (v == LogLevelName(l)) {
                     c.logLevel = l;
                     return {};
                 }
             }
             return "expected error, warn, info or debug";
         }},
    };
    return options;
}

// The directory's settings that follow from others, and the Redis password,
// which only the environment gives (a flag would show in the process list;
// it is never echoed in an error).
std::string CompleteDirectory(RelayConfig& c, const std::function<const char*(const char*)>& getenv) {
    DirectoryConfig& d = c.directory;
    // Without a directory none of these settings is needed, so a single relay is not refused for
    // lacking a node name or public address.
    if (!d.enabled()) return {};
    // An unset variable leaves the password as it was. The test for an empty getenv comes first
    // because calling an empty std::function throws.
    if (const char* password = getenv ? getenv("KARVOTH_RELAY_REDIS_PASSWORD") : nullptr) d.password = password;
    if (d.nodeName.empty()) {
        char host[256] = {};
        // gethostname may leave a name that was cut short without a terminator. The buffer starts
        // zeroed and its last byte is held back, so host still ends in a NUL. The name is used
        // only if it passes the same check as --node-name; otherwise nodeName stays empty and the
        // next line reports it.
        if (::gethostname(host, sizeof host - 1) == 0 && ValidNodeName(host)) d.nodeName = host;
        if (d.nodeName.empty()) return "--directory needs --node-name (the host name is not a valid one)";
    }
    if (d.publicAddress.host.empty()) {
        // The listen address can stand in for the public one only if it names a single place. The
        // two wildcard addresses do not, and with port 0 the real port is unknown until the socket
        // is bound.
        if (c.host == "0.0.0.0" || c.host == "::" || c.port == 0) {
            return "--directory needs --public-address HOST:PORT: where players reach this node "
                   "(the listen address " + c.host + ":" + std::to_string(c.port) + " is not one)";
        }
        d.publicAddress = HostPort{c.host, c.port};
    }
    // Filled in after all flags are read, so --max-connections counts here wherever it stood on
    // the command line.
    if (d.capacity == 0) d.capacity = c.maxConnections;
    return {};
}

// A value as an error message may repeat it: a directory URL with
// credentials in it has them blanked.
std::string Shown(const Option& o, const std::string& value) {
    // The string_view makes this a comparison of text; two plain char pointers would be compared
    // by address.
    if (std::string_view(o.flag) != "--directory") return value;
    const auto at = value.find('@');
    if (at == std::string::npos) return value;
    const auto scheme = value.find("://");
    const std::size_t from = scheme == std::string::npos ? 0 : scheme + 3;
    return value.substr(0, from) + "***" + value.substr(at);
}

// The starting values of the command-line tool. They are set over RelayConfig's own, so code that
// fills a RelayConfig itself does not get them.
RelayConfig ToolDefaults() {
    RelayConfig c;
    c.host = "0.0.0.0";
    c.port = 2021;
    const unsigned cores = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the count is unknown, which becomes one loop. The
    // upper limit matches --threads and the check in the server's Start: 96 cores give 64 loops.
    c.threads = static_cast<int>(std::clamp(cores == 0 ? 1u : cores, 1u, 64u));
    c.ioUring = true;  // measured cheaper; send() stays where the kernel refuses it
    return c;
}

}  // namespace

RelayOptions ParseRelayOptions(const std::vector<std::string>& args,
                               const std::function<const char*(const char*)>& getenv) {
    RelayOptions result;
    result.config = ToolDefaults();
    // The variables go first so that flags can overwrite them. A bad variable ends the parsing
    // here, even if a flag would have replaced its value or --help follows.
    for (const Option& o : Options()) {
        const char* value = getenv ? getenv(o.env) : nullptr;
        // Null means unset. A variable that is set but empty still goes to apply, which judges it
        // like other text.
        if (!value) continue;
        const std::string err = o.apply(result.config, value);
        if (!err.empty()) {
            result.error = std::string(o.env) + "=\"" + Shown(o, value) + "\": " + err;
            return result;
        }
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Stops at once, so arguments after --help are not checked and the rules across fields
        // below are not run. An error in an earlier argument is reported instead of the help.
        if (a == "--help" || a == "-h") {
            result.showHelp = true;
            return result;
        }
        std::string flag = a, value;
        bool haveValue = false;
        // rfind with position 0 tests whether the argument starts with "--". The split is at the
        // first equals sign, so a value may contain more of them: "--game-id=a=b" gives the value
        // "a=b".
        if (const auto eq = a.find('='); eq != std::string::npos && a.rfind("--", 0) == 0) {
            flag = a.substr(0, eq);
            value = a.substr(eq + 1);
            // Kept apart from value because "--game-id=" supplies an empty value. Testing value
            // alone would wrongly take the next argument for it.
            haveValue = true;
        }
        const Option* match = nullptr;
        for (const Option& o : Options()) {
            // Whole names are compared, so a shortened flag is unknown. No flag appears twice in
            // the table, so going on after a match changes nothing.
            if (flag == o.flag) match = &o;
        }
        if (!match) {
            result.error = "unknown option \"" + a + "\" (see --help)";
            return result;
        }
        if (!haveValue) {
            if (i + 1 >= args.size()) {
                result.error = std::string(match->flag) + " needs a value " + match->arg;
                return result;
            }
            // Advancing i keeps the loop from reading the value as an option. The next argument is
            // taken whatever it looks like: "--threads --help" tries "--help" as a number and
            // reports an error.
            value = args[++i];
        }
        const std::string err = match->apply(result.config, value);
        if (!err.empty()) {
            result.error = std::string(match->flag) + " \"" + Shown(*match, value) + "\": " + err;
            return result;
        }
    }
    // Checked once both values are final, as either may come from a variable, a flag or the
    // defaults. An idle timeout of 0 means never and is exempt. With pings every 10 s, 10 s is
    // refused and 11 s passes.
    if (result.config.idleTimeout.count() > 0 &&
        result.config.idleTimeout <= result.config.pingInterval) {
        result.error = "the idle timeout must be 0 or longer than the ping interval, or every "
                       "client is dropped between two pings";
        return result;
    }
    // An empty text from CompleteDirectory means success, so error can be assigned without a test.
    result.error = CompleteDirectory(result.config, getenv);
    return result;
}

// Reads the same table as the parser, so a new row shows up here by itself. The defaults named in
// the help texts are plain words, though, and must be edited when a default changes. --help is not
// in the table and gets its own line at the end.
std::string RelayHelpText() {
    std::ostringstream s;
    s << "Usage: karvoth-relay [OPTION VALUE]...\n"
         "The Karvoth multiplayer relay: holds rooms of players and forwards their messages\n"
         "over TCP, and over WebSocket for browsers with --ws-listen. Logs go to stderr;\n"
         "SIGTERM or SIGINT stops it cleanly.\n\n"
         "Options (each also read from the environment variable shown; a flag wins):\n";
    for (const Option& o : Options()) {
        std::string head = std::string("  ") + o.flag + " " + o.arg;
        s << head << "\n      " << o.help << "\n      env " << o.env << "\n";
    }
    s << "  --help\n      show this text and exit\n";
    return s.str();
}

}  // namespace karvoth::relay
