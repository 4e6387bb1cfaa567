// How an operator names the directory and this node's address.
#include <gtest/gtest.h>

#include "relay/directory/DirectoryConfig.h"

namespace karvoth::testing {
namespace {

using relay::DirectoryConfig;

TEST(DirectoryConfig, RedisUrls) {
    struct Case {
        const char* url;
        const char* host;  // null: refused
        int port;
        int db;
    } cases[] = {
        {"redis://127.0.0.1:6380", "127.0.0.1", 6380, 0},
        {"redis://cache.internal", "cache.internal", 6379, 0},
        {"redis://10.0.0.5:7000/3", "10.0.0.5", 7000, 3},
        {"redis://[::1]:6379", "::1", 6379, 0},
        {"redis://[::1]", "::1", 6379, 0},
        {"redis://host:0", nullptr, 0, 0},
        {"redis://host:65536", nullptr, 0, 0},
        {"redis://host:12/16", nullptr, 0, 0},
        {"redis://:secret@host:6379", nullptr, 0, 0},
        {"redis://", nullptr, 0, 0},
        {"http://host:6379", nullptr, 0, 0},
        {"redis://ho st:6379", nullptr, 0, 0},
    };
    for (const auto& c : cases) {
        DirectoryConfig cfg;
        const std::string error = relay::ParseRedisUrl(c.url, cfg);
        if (!c.host) {
            EXPECT_FALSE(error.empty()) << c.url;
            continue;
        }
        ASSERT_TRUE(error.empty()) << c.url << ": " << error;
        EXPECT_EQ(cfg.redis.host, c.host) << c.url;
        EXPECT_EQ(cfg.redis.port, c.port) << c.url;
        EXPECT_EQ(cfg.redisDb, c.db) << c.url;
    }
}

TEST(DirectoryConfig, PasswordInUrlIsRefusedWithoutEchoingIt) {
    DirectoryConfig cfg;
    const std::string error = relay::ParseRedisUrl("redis://user:hunter2@host:6379", cfg);
    EXPECT_NE(error.find("KARVOTH_RELAY_REDIS_PASSWORD"), std::string::npos) << error;
    EXPECT_EQ(error.find("hunter2"), std::string::npos) << error;
}

TEST(DirectoryConfig, HostPorts) {
    struct Case {
        const char* text;
        bool ok;
        const char* back;  // ToString of the parsed value
    } cases[] = {
        {"relay-b.example.net:2021", true, "relay-b.example.net:2021"},
        {"10.1.2.3:1", true, "10.1.2.3:1"},
        {"[2001:db8::7]:2021", true, "[2001:db8::7]:2021"},
        {"2001:db8::7:2021", false, ""},
        {"host", false, ""},
        {":2021", false, ""},
        {"host:", false, ""},
        {"host:99999", false, ""},
        {"host:20x1", false, ""},
        {"bad host:2021", false, ""},
        {"user@host:2021", false, ""},
    };
    for (const auto& c : cases) {
        const auto hp = relay::ParseHostPort(c.text);
        EXPECT_EQ(hp.has_value(), c.ok) << c.text;
        if (hp && c.ok) {
            EXPECT_EQ(hp->ToString(), c.back);
        }
    }
}

TEST(DirectoryConfig, NodeNamesAndPrefixes) {
    EXPECT_TRUE(relay::ValidNodeName("relay-eu-1"));
    EXPECT_TRUE(relay::ValidNodeName("b.2_x"));
    EXPECT_FALSE(relay::ValidNodeName(""));
    EXPECT_FALSE(relay::ValidNodeName("a:b"));  // would reach into other keys
    EXPECT_FALSE(relay::ValidNodeName("a b"));
    EXPECT_FALSE(relay::ValidNodeName(std::string(65, 'a')));
    EXPECT_TRUE(relay::ValidKeyPrefix("karvoth:test"));
    EXPECT_FALSE(relay::ValidKeyPrefix("karvoth test"));
}

TEST(DirectoryConfig, HeartbeatDerivesKeyLifetimeAndPeriod) {
    DirectoryConfig cfg;
    cfg.heartbeat = std::chrono::milliseconds(4000);
    // A dead node's keys are gone within 3/4 of a heartbeat; readers look
    // every quarter: together within one heartbeat.
    EXPECT_EQ(cfg.keyLifetime().count(), 3000);
    EXPECT_EQ(cfg.refreshPeriod().count(), 1000);
    EXPECT_LE(cfg.keyLifetime() + cfg.refreshPeriod(), cfg.heartbeat);
}

}  // namespace
}  // namespace karvoth::testing
