// Command line and environment of the karvoth-relay tool.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <thread>

#include "relay/RelayOptions.h"

namespace karvoth::testing {
namespace {
using namespace karvoth::relay;

using namespace std::chrono_literals;

// Feeds made-up command lines and environments to ParseRelayOptions and checks the config or the
// error that comes back. Each test goes through Parse, which puts a map in place of the process
// environment, so variables set on the machine running the tests can't change a result. A name
// missing from the map gives nullptr, as getenv does. The pointers handed to the parser belong to
// the map, which is Parse's own parameter, so they are valid only until Parse returns. Failure is
// reported as text in error rather than by an exception, so tests of good input check that error
// is empty before they trust the config.
RelayOptions Parse(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
    return ParseRelayOptions(args, [&env](const char* name) -> const char* {
        auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
    });
}

TEST(RelayOptions, DefaultsListenOnEveryAddressAtTwentyTwentyOne) {
    const RelayOptions o = Parse({});
    ASSERT_TRUE(o.error.empty()) << o.error;
    EXPECT_EQ(o.config.host, "0.0.0.0");
    EXPECT_EQ(o.config.port, 2021);
    EXPECT_EQ(o.config.gameId, "KarvothCoop1");
    EXPECT_EQ(o.config.pingInterval, 10s);
    // 256 shifted left by 20 is 268435456 bytes, or 256 MiB.
    EXPECT_EQ(o.config.maxTotalQueueBytes, std::size_t{256} << 20);
    EXPECT_EQ(o.config.maxConnectionsPerAddress, 64);
    EXPECT_FALSE(o.config.limitLoopback);
    EXPECT_EQ(o.config.busyPoll, 0us);
    EXPECT_TRUE(o.config.ioUring);
    const unsigned cores = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the core count is unknown, and the relay must still
    // run one thread then. The result is held to 1 through 64: a 128-core machine gives 64, an
    // 8-core one gives 8.
    EXPECT_EQ(o.config.threads, static_cast<int>(std::clamp(cores == 0 ? 1u : cores, 1u, 64u)));
}

// Mixes both spellings, "--flag value" and "--flag=value" (--max-connections=50), in one command
// line. Each value differs from the default checked above where there is one, so a flag that was
// parsed but not stored would show up. Intervals and timeouts are given in seconds and may have a
// fraction, so 2.5 becomes 2500 ms, while --busy-poll counts microseconds.
TEST(RelayOptions, FlagsSetEverySetting) {
    const RelayOptions o = Parse({"--listen", "127.0.0.1:3000", "--game-id", "Abcdefghijkl",
                                  "--max-connections=50", "--max-rooms", "10", "--max-room-players",
                                  "8", "--max-send-queue", "100000", "--identify-timeout", "2.5",
                                  "--idle-timeout", "60", "--ping-interval", "5",
                                  "--stats-interval", "0", "--log-level", "debug", "--threads", "3",
                                  "--max-total-queue", "2097152", "--max-connections-per-address", "5",
                                  "--busy-poll", "100", "--io-uring", "off"});
    ASSERT_TRUE(o.error.empty()) << o.error;
    EXPECT_EQ(o.config.host, "127.0.0.1");
    EXPECT_EQ(o.config.port, 3000);
    EXPECT_EQ(o.config.gameId, "Abcdefghijkl");
    EXPECT_EQ(o.config.maxConnections, 50);
    EXPECT_EQ(o.config.maxRooms, 10);
    EXPECT_EQ(o.config.maxRoomPlayers, 8);
    EXPECT_EQ(o.config.maxSendQueueBytes, 100000u);
    EXPECT_EQ(o.config.identifyTimeout, 2500ms);
    EXPECT_EQ(o.config.idleTimeout, 60s);
    EXPECT_EQ(o.config.pingInterval, 5s);
    // Zero is a legal stats interval, unlike --ping-interval 0, which the table of bad values
    // below expects to be refused.
    EXPECT_EQ(o.config.statsInterval, 0ms);
    EXPECT_EQ(o.config.logLevel, LogLevel::Debug);
    EXPECT_EQ(o.config.threads, 3);
    EXPECT_EQ(o.config.maxTotalQueueBytes, 2097152u);
    EXPECT_EQ(o.config.maxConnectionsPerAddress, 5);
    EXPECT_EQ(o.config.busyPoll, 100us);
    EXPECT_FALSE(o.config.ioUring);
}

TEST(RelayOptions, EveryLogLevelIsNamedAsItIsWrittenInTheLog) {
    const struct {
        const char* word;
        LogLevel level;
    } cases[] = {{"error", LogLevel::Error},
                 {"warn", LogLevel::Warn},
                 {"info", LogLevel::Info},
                 {"debug", LogLevel::Debug}};
    for (const auto& c : cases) {
        const RelayOptions o = Parse({"--log-level", c.word});
        ASSERT_TRUE(o.error.empty()) << c.word << ": " << o.error;
        EXPECT_EQ(o.config.logLevel, c.level) << c.word;
        // Checks the way back as well, so the word a user types and the word LogLevelName returns
        // can't drift apart. EXPECT_STREQ compares the characters, not the pointers.
        EXPECT_STREQ(LogLevelName(c.level), c.word);
    }
}

// The game id is set in both places with different values, so the result shows which source won.
// The other settings come from the environment alone, which shows that one flag doesn't switch the
// rest of the variables off.
TEST(RelayOptions, EnvironmentIsReadAndFlagsWin) {
    const RelayOptions o = Parse({"--game-id", "FromTheFlag1"},
                                 {{"KARVOTH_RELAY_LISTEN", "[::1]:4000"},
                                  {"KARVOTH_RELAY_GAME_ID", "FromTheEnv01"},
                                  {"KARVOTH_RELAY_MAX_ROOMS", "7"},
                                  {"KARVOTH_RELAY_THREADS", "2"},
                                  {"KARVOTH_RELAY_MAX_TOTAL_QUEUE", "1048576"},
                                  {"KARVOTH_RELAY_MAX_CONNECTIONS_PER_ADDRESS", "9"},
                                  {"KARVOTH_RELAY_BUSY_POLL", "50"},
                                  {"KARVOTH_RELAY_IO_URING", "off"}});
    ASSERT_TRUE(o.error.empty()) << o.error;
    // The brackets separate the IPv6 address from the port, since the address has colons of its
    // own. They are not part of the stored host: "[::1]:4000" splits into "::1" and 4000.
    EXPECT_EQ(o.config.host, "::1");
    EXPECT_EQ(o.config.port, 4000);
    EXPECT_EQ(o.config.gameId, "FromTheFlag1");
    EXPECT_EQ(o.config.maxRooms, 7);
    EXPECT_EQ(o.config.threads, 2);
    EXPECT_EQ(o.config.maxTotalQueueBytes, 1048576u);
    EXPECT_EQ(o.config.maxConnectionsPerAddress, 9);
    EXPECT_EQ(o.config.busyPoll, 50us);
    EXPECT_FALSE(o.config.ioUring);
}

TEST(RelayOptions, WebSocketDoorIsOffUntilAskedForAndTakesItsOrigins) {
    const RelayOptions off = Parse({});
    EXPECT_FALSE(off.config.wsEnabled);
    EXPECT_TRUE(off.config.wsOrigins.empty());

    const RelayOptions on = Parse({"--ws-listen", "127.0.0.1:2022", "--ws-origin",
                                   "https://play.example, http://localhost:8080,null"});
    ASSERT_TRUE(on.error.empty()) << on.error;
    EXPECT_TRUE(on.config.wsEnabled);
    EXPECT_EQ(on.config.wsHost, "127.0.0.1");
    EXPECT_EQ(on.config.wsPort, 2022);
    EXPECT_EQ(on.config.wsOrigins,
              (std::vector<std::string>{"https://play.example", "http://localhost:8080", "null"}));
    // The TCP listener keeps its own address.
    EXPECT_EQ(on.config.port, 2021);

    const RelayOptions env = Parse({}, {{"KARVOTH_RELAY_WS_LISTEN", "[::]:0"}, {"KARVOTH_RELAY_WS_ORIGIN", "*"}});
    ASSERT_TRUE(env.error.empty()) << env.error;
    EXPECT_TRUE(env.config.wsEnabled);
    EXPECT_EQ(env.config.wsHost, "::");
    // Port 0 is accepted and stored as it is; binding to port 0 asks the system to pick a free
    // port.
    EXPECT_EQ(env.config.wsPort, 0);
    EXPECT_EQ(env.config.wsOrigins, std::vector<std::string>{"*"});
}

// One input that must fail, with a piece of text its error has to contain. Both tables of bad
// input use it; args and env are passed to Parse unchanged.
struct BadCase {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    const char* mentions;
};

TEST(RelayOptions, BadValuesAreRejectedWithTheirName) {
    // Rows that set a variable expect the variable's name in the error instead of the flag's, so
    // the user is sent to the place the value came from. The --threads rows, 0 and 65, lie just
    // outside the 1 to 64 of the default. The --idle-timeout row looks for "idle timeout" with a
    // space, so the flag's own spelling would not satisfy it; its 5 s is shorter than the default
    // ping interval of 10 s.
    const BadCase cases[] = {
        {{"--listen", "nohost"}, {}, "--listen"},
        {{"--listen", "1.2.3.4:70000"}, {}, "--listen"},
        {{"--max-connections", "x"}, {}, "--max-connections"},
        {{"--max-rooms", "70000"}, {}, "--max-rooms"},
        {{"--ping-interval", "31"}, {}, "--ping-interval"},
        {{"--ping-interval", "0"}, {}, "--ping-interval"},
        {{"--idle-timeout", "5"}, {}, "idle timeout"},
        {{"--log-level", "loud"}, {}, "--log-level"},
        {{"--threads", "0"}, {}, "--threads"},
        {{"--threads", "65"}, {}, "--threads"},
        {{"--max-total-queue", "1000"}, {}, "--max-total-queue"},
        {{"--max-connections-per-address", "0"}, {}, "--max-connections-per-address"},
        {{"--game-id", ""}, {}, "--game-id"},
        {{"--busy-poll", "10001"}, {}, "--busy-poll"},
        {{"--busy-poll", "-1"}, {}, "--busy-poll"},
        {{"--io-uring", "yes"}, {}, "--io-uring"},
        {{"--ws-listen", "2022"}, {}, "--ws-listen"},
        {{"--ws-origin", "play.example"}, {}, "--ws-origin"},
        {{"--ws-origin", " , "}, {}, "--ws-origin"},
        {{}, {{"KARVOTH_RELAY_WS_ORIGIN", "https://a/b"}}, "KARVOTH_RELAY_WS_ORIGIN"},
        {{"--bogus"}, {}, "--bogus"},
        {{"--game-id"}, {}, "needs a value"},
        {{}, {{"KARVOTH_RELAY_MAX_SEND_QUEUE", "12"}}, "KARVOTH_RELAY_MAX_SEND_QUEUE"},
    };
    for (const BadCase& c : cases) {
        const RelayOptions o = Parse(c.args, c.env);
        // An input that is wrongly accepted fails here too, because an empty error contains none
        // of the texts. EXPECT rather than ASSERT lets the remaining rows run.
        EXPECT_NE(o.error.find(c.mentions), std::string::npos)
            << "error \"" << o.error << "\" should mention " << c.mentions;
    }
}

TEST(RelayOptions, DirectoryFlagsJoinAFleet) {
    const RelayOptions o = Parse({"--listen", "0.0.0.0:2021", "--directory", "redis://10.0.0.9:6380/2", "--node-name",
                                  "eu-1", "--public-address", "eu-1.example.net:2021", "--heartbeat", "2.5",
                                  "--capacity", "5000", "--placement-slack", "8", "--directory-prefix", "prod"},
                                 {{"KARVOTH_RELAY_REDIS_PASSWORD", "pw-from-env"}});
    ASSERT_TRUE(o.error.empty()) << o.error;
    const DirectoryConfig& d = o.config.directory;
    EXPECT_TRUE(d.enabled());
    // The URL is taken apart: host and port end up in redis, and the "/2" at its end becomes
    // redisDb. ToString shows only the first two.
    EXPECT_EQ(d.redis.ToString(), "10.0.0.9:6380");
    EXPECT_EQ(d.redisDb, 2);
    EXPECT_EQ(d.nodeName, "eu-1");
    EXPECT_EQ(d.publicAddress.ToString(), "eu-1.example.net:2021");
    EXPECT_EQ(d.heartbeat, 2500ms);
    EXPECT_EQ(d.capacity, 5000);
    EXPECT_EQ(d.placementSlack, 8);
    EXPECT_EQ(d.keyPrefix, "prod");
    // The password has no flag in this command line; it comes in through the environment.
    EXPECT_EQ(d.password, "pw-from-env");
}

TEST(RelayOptions, DirectoryDefaultsFollowTheOtherSettings) {
    // A specific listen address is where players reach the node; the
    // capacity is the connection limit.
    const RelayOptions o = Parse({"--listen", "10.1.1.1:2100", "--directory", "redis://r:6379", "--node-name", "n1",
                                  "--max-connections", "3000"});
    ASSERT_TRUE(o.error.empty()) << o.error;
    EXPECT_EQ(o.config.directory.publicAddress.ToString(), "10.1.1.1:2100");
    EXPECT_EQ(o.config.directory.capacity, 3000);
    // No --heartbeat was given, so this is the default of 4 s.
    EXPECT_EQ(o.config.directory.heartbeat, 4000ms);
    // Without --directory nothing of it is used, not even the password.
    const RelayOptions single = Parse({}, {{"KARVOTH_RELAY_REDIS_PASSWORD", "x"}});
    EXPECT_FALSE(single.config.directory.enabled());
    EXPECT_TRUE(single.config.directory.password.empty());
}

TEST(RelayOptions, BadDirectorySettingsAreRejected) {
    // The rows from --node-name down give no --directory, so these settings are checked even when
    // the relay would run on its own. The heartbeat rows, 0.1 and 61, lie on either side of the
    // 2.5 accepted above.
    const BadCase cases[] = {
        {{"--directory", "redis://r:6379"}, {}, "--public-address"},  // 0.0.0.0 is nowhere to send players
        {{"--directory", "http://r:6379"}, {}, "--directory"},
        {{"--directory", "redis://u:pw@r:6379"}, {}, "KARVOTH_RELAY_REDIS_PASSWORD"},
        {{"--node-name", "a:b"}, {}, "--node-name"},
        {{"--public-address", "nohost"}, {}, "--public-address"},
        {{"--heartbeat", "0.1"}, {}, "--heartbeat"},
        {{"--heartbeat", "61"}, {}, "--heartbeat"},
        {{"--capacity", "0"}, {}, "--capacity"},
        {{"--placement-slack", "0"}, {}, "--placement-slack"},
        {{"--directory-prefix", "a b"}, {}, "--directory-prefix"},
    };
    for (const BadCase& c : cases) {
        const RelayOptions o = Parse(c.args, c.env);
        EXPECT_NE(o.error.find(c.mentions), std::string::npos)
            << "error \"" << o.error << "\" should mention " << c.mentions;
    }
    // An error may end up in a terminal or a log, so it must not repeat a password written into
    // the URL. That such a URL is refused at all is checked by the table row with u:pw.
    const RelayOptions o = Parse({"--directory", "redis://u:hunter2@r:6379"});
    EXPECT_EQ(o.error.find("hunter2"), std::string::npos) << o.error;
}

TEST(RelayOptions, HelpDocumentsEveryFlagAndVariable) {
    EXPECT_TRUE(Parse({"--help"}).showHelp);
    const std::string help = RelayHelpText();
    // The list is kept by hand, so a new flag or variable has to be added here before this test
    // covers it.
    for (const char* word :
         {"--listen", "--game-id", "--max-connections", "--max-rooms", "--max-room-players",
          "--max-send-queue", "--identify-timeout", "--idle-timeout", "--ping-interval",
          "--stats-interval", "--log-level", "--help", "--threads", "--max-total-queue",
          "--max-connections-per-address", "KARVOTH_RELAY_THREADS", "KARVOTH_RELAY_MAX_TOTAL_QUEUE",
          "KARVOTH_RELAY_MAX_CONNECTIONS_PER_ADDRESS", "KARVOTH_RELAY_LISTEN",
          "KARVOTH_RELAY_GAME_ID", "KARVOTH_RELAY_LOG_LEVEL", "--busy-poll", "KARVOTH_RELAY_BUSY_POLL", "--io-uring",
          "KARVOTH_RELAY_IO_URING", "--ws-listen", "KARVOTH_RELAY_WS_LISTEN", "--ws-origin",
          "KARVOTH_RELAY_WS_ORIGIN", "--directory", "--node-name", "--public-address", "--heartbeat", "--capacity",
          "--placement-slack", "--directory-prefix", "KARVOTH_RELAY_REDIS_PASSWORD"}) {
        EXPECT_NE(help.find(word), std::string::npos) << word;
    }
}

}  // namespace
}  // namespace karvoth::testing
