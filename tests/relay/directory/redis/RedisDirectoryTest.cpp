// The room directory against a real redis-server of the test's own: two
// nodes see each other's rooms, what a dead node left expires, bad records
// are skipped, and a Redis that is killed and restarted is registered with
// again.
#include <gtest/gtest.h>

#include <hiredis/hiredis.h>

#include <mutex>
#include <thread>

#include "net/wire/Message.h"
#include "net/wire/RelayMessages.h"
#include "net/wire/RelayTags.h"
#include "relay/directory/redis/RedisDirectory.h"
#include "relay/directory/redis/RedisLink.h"
#include "support/RedisServer.h"

namespace karvoth::testing {
namespace {

using namespace std::chrono_literals;
using relay::DirectoryRoom;
using relay::RedisDirectory;

// Collects a directory's log lines.
struct LogLines {
    std::mutex mutex;
    std::vector<std::string> lines;
    RedisDirectory::LogFn Sink() {
        return [this](relay::LogLevel, std::string_view line) {
            std::lock_guard lock(mutex);
            lines.emplace_back(line);
        };
    }
    int Count(const std::string& part) {
        std::lock_guard lock(mutex);
        int n = 0;
        for (const auto& l : lines) n += l.find(part) != std::string::npos;
        return n;
    }
    std::string All() {
        std::lock_guard lock(mutex);
        std::string all;
        for (const auto& l : lines) all += l + "\n";
        return all;
    }
};

// What the session tells a directory of one of its rooms.
relay::RoomSnapshot Snap(const DirectoryRoom& r) {
    return {0, r.name, r.appVersion, r.gameMode, r.isVisible, r.isOpen, r.players, r.maxPlayers};
}

template <class Pred>
bool WaitUntil(Pred pred, std::chrono::milliseconds limit = 5000ms) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (pred()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return pred();
}

// A node's settings for the test's Redis, beating every 800 ms.
relay::DirectoryConfig NodeConfig(const RedisServer& redis, const std::string& node, std::uint16_t publicPort) {
    relay::DirectoryConfig cfg;
    relay::ParseRedisUrl(redis.url(), cfg);
    cfg.nodeName = node;
    cfg.publicAddress = {"10.9.0." + std::to_string(publicPort % 200), publicPort};
    cfg.keyPrefix = "karvoth-test";
    cfg.heartbeat = std::chrono::milliseconds(800);
    cfg.capacity = 100;
    return cfg;
}

class RedisDirectoryTest : public ::testing::Test {
protected:
    static constexpr auto kHeartbeat = 800ms;

    void SetUp() override {
        if (!RedisServer::Installed()) GTEST_SKIP() << "redis-server is not installed (scripts/setup.sh installs it)";
        redis_.Start();
    }

    relay::DirectoryConfig Config(const std::string& node, std::uint16_t publicPort) {
        return NodeConfig(redis_, node, publicPort);
    }
    // Nodes a (2101) and b (2102), both running.
    struct Pair {
        RedisDirectory a, b;
    };
    std::unique_ptr<Pair> Nodes() {
        auto pair = std::unique_ptr<Pair>(
            new Pair{{Config("node-a", 2101), logA_.Sink()}, {Config("node-b", 2102), logB_.Sink()}});
        pair->a.Start();
        pair->b.Start();
        return pair;
    }

    // Runs commands on the test's Redis, as an operator's redis-cli would.
    std::vector<relay::RedisLink::Reply> Redis(const std::vector<std::vector<std::string>>& commands) {
        relay::DirectoryConfig cfg;
        relay::ParseRedisUrl(redis_.url(), cfg);
        relay::RedisLink link(cfg, 1000ms);
        for (const auto& c : commands) link.Append(std::vector<std::string_view>(c.begin(), c.end()));
        return link.Drain();
    }

    static bool Sees(const RedisDirectory& d, const std::string& room) { return d.View()->Find(room) != nullptr; }

    RedisServer redis_;
    LogLines logA_, logB_;
};

TEST_F(RedisDirectoryTest, NodesSeeEachOthersRoomsAndChanges) {
    auto nodes = Nodes();
    RedisDirectory &a = nodes->a, &b = nodes->b;
    a.RoomChanged(Snap({"11111", "1.0", "Lobby", 4, 1, true, true}));
    a.RoomChanged(Snap({"22222", "1.0", "test", 4, 1, false, true}));  // private: found by code, never listed
    ASSERT_TRUE(WaitUntil([&] { return Sees(b, "11111") && Sees(b, "22222"); })) << logB_.All();

    auto view = b.View();
    ASSERT_EQ(view->nodes().size(), 1u);
    EXPECT_EQ(view->nodes()[0].name, "node-a");
    EXPECT_EQ(view->nodes()[0].address.ToString(), "10.9.0.101:2101");
    EXPECT_EQ(view->nodes()[0].capacity, 100);
    EXPECT_EQ(view->Holder("22222")->name, "node-a");
    std::vector<wire::RoomListEntry> listed;
    std::size_t left = 20000;
    b.AppendRemoteRooms(listed, left);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].name, "11111");
    EXPECT_TRUE(b.reachable());
    EXPECT_FALSE(Sees(a, "11111")) << "a node's own rooms are not in its view of the others";

    // A player count change, then a room closing.
    a.RoomChanged(Snap({"11111", "1.0", "Stage 2", 4, 3, true, true}));
    ASSERT_TRUE(WaitUntil([&] {
        const auto* r = b.View()->Find("11111");
        return r && r->room.players == 3 && r->room.gameMode == "Stage 2";
    }));
    a.RoomClosed(Snap({"22222", "1.0", "test", 4, 0, false, true}));
    EXPECT_TRUE(WaitUntil([&] { return !Sees(b, "22222"); }));
    // The node's load is the players in its rooms.
    EXPECT_TRUE(WaitUntil([&] { return b.View()->nodes().size() == 1 && b.View()->nodes()[0].load == 3; }));

    // A clean stop takes the node out at once rather than by expiry.
    a.Stop();
    EXPECT_TRUE(WaitUntil([&] { return b.View()->nodes().empty() && !Sees(b, "11111"); }, kHeartbeat));
}

// The redirect a directory answers with, as the client reads it.
wire::RedirectNotice Read(const relay::Redirect& r) {
    Message m(std::span<const std::uint8_t>(r.frame).subspan(4));
    EXPECT_EQ(m.Tag, RelayTag::Redirect);
    return wire::ReadFields<wire::RedirectNotice>(m);
}

TEST_F(RedisDirectoryTest, JoinsAndCreatesAreSentToTheRightNode) {
    auto nodes = Nodes();
    RedisDirectory &a = nodes->a, &b = nodes->b;
    a.RoomOpened(Snap({"22222", "1.0", "test", 4, 1, false, true}));
    for (int i = 0; i < 3; ++i) {
        b.RoomOpened(Snap({"3000" + std::to_string(i), "1.0", "Lobby", 4, 4, true, true}));
    }
    ASSERT_TRUE(WaitUntil([&] { return Sees(b, "22222") && Sees(a, "30002") && a.View()->nodes()[0].load == 12; }));

    // A private room's code typed on node B: B sends the player to A.
    auto join = b.LocateRoom({"22222", "1.0"});
    ASSERT_TRUE(join);
    const auto notice = Read(*join);
    EXPECT_EQ(notice.room, "22222");
    EXPECT_EQ(notice.host, "10.9.0.101");
    EXPECT_EQ(notice.port, 2101);
    EXPECT_FALSE(b.LocateRoom({"99999", "1.0"})) << "no such room anywhere: B answers itself";
    EXPECT_FALSE(a.LocateRoom({"22222", "1.0"})) << "a node's own room is not elsewhere";

    // A name held elsewhere goes there (to be refused, as a taken name is),
    // for every client.
    EXPECT_TRUE(b.PlaceRoom({"22222", "1.0", "Lobby", 4, true}, false));
    // B holds 12 players, A 1: a client that follows redirects makes its
    // room on A; one that does not stays on B.
    auto placed = b.PlaceRoom({"44444", "1.0", "Lobby", 4, true}, true);
    ASSERT_TRUE(placed);
    EXPECT_EQ(Read(*placed).port, 2101);
    EXPECT_FALSE(b.PlaceRoom({"44444", "1.0", "Lobby", 4, true}, false));
    EXPECT_FALSE(a.PlaceRoom({"44444", "1.0", "Lobby", 4, true}, true)) << "A is the lighter";
    EXPECT_EQ(b.load(), 12);
}

TEST_F(RedisDirectoryTest, ADeadNodesRecordsExpireWithinAHeartbeat) {
    RedisDirectory b(Config("node-b", 2102), logB_.Sink());
    b.Start();
    // What a node leaves behind when it is killed: its keys, still alive for
    // their lifetime, and its name in the set.
    const std::string ttl = std::to_string(b.config().keyLifetime().count());
    Redis({{"HSET", "karvoth-test:node:ghost", "address", "10.9.0.7:2021", "load", "1", "capacity", "50", "rev", "g-1"},
           {"PEXPIRE", "karvoth-test:node:ghost", ttl},
           {"HSET", "karvoth-test:node:ghost:rooms", "55555",
            R"({"version":"1.0","mode":"Lobby","visible":true,"open":true,"players":1,"max":4})"},
           {"PEXPIRE", "karvoth-test:node:ghost:rooms", ttl},
           {"SADD", "karvoth-test:nodes", "ghost"}});
    ASSERT_TRUE(WaitUntil([&] { return Sees(b, "55555"); }, kHeartbeat));
    const auto seen = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitUntil([&] { return !Sees(b, "55555") && b.View()->nodes().empty(); }, 2 * kHeartbeat));
    EXPECT_LE(std::chrono::steady_clock::now() - seen, kHeartbeat + 100ms);
    // Readers take the stale name out of the set.
    EXPECT_TRUE(WaitUntil([&] {
        auto r = Redis({{"SISMEMBER", "karvoth-test:nodes", "ghost"}});
        return r[0]->integer == 0;
    }));
}

TEST_F(RedisDirectoryTest, BadRecordsAreSkippedAndTheRestIsRead) {
    RedisDirectory b(Config("node-b", 2102), logB_.Sink());
    const std::string good = R"({"version":"1.0","mode":"Lobby","visible":true,"open":true,"players":1,"max":4})";
    Redis({// A good node with one bad room among good ones.
           {"HSET", "karvoth-test:node:good", "address", "10.9.0.8:2021", "load", "1", "capacity", "50", "rev", "1"},
           {"HSET", "karvoth-test:node:good:rooms", "10001", good, "10002", "not json", "10003",
            R"({"version":"1.0","mode":"Lobby","visible":true,"open":true,"players":9,"max":4})"},
           // A node whose address cannot be connected to.
           {"HSET", "karvoth-test:node:noaddr", "address", "nowhere", "load", "1", "capacity", "50"},
           {"HSET", "karvoth-test:node:noaddr:rooms", "20001", good},
           // A name that would reach into other keys.
           {"SADD", "karvoth-test:nodes", "good", "noaddr", "bad name", "x:rooms"}});
    b.Start();
    ASSERT_TRUE(WaitUntil([&] { return Sees(b, "10001"); })) << logB_.All();
    std::this_thread::sleep_for(kHeartbeat / 2);
    const auto view = b.View();
    EXPECT_EQ(view->rooms().size(), 1u);
    EXPECT_EQ(view->nodes().size(), 1u);
    EXPECT_FALSE(Sees(b, "20001"));
    // Each problem is said once, however many reads find it.
    EXPECT_EQ(logB_.Count("skipping room \"10002\""), 1) << logB_.All();
    EXPECT_EQ(logB_.Count("skipping room \"10003\""), 1) << logB_.All();
    EXPECT_EQ(logB_.Count("skipping node noaddr"), 1) << logB_.All();
    EXPECT_EQ(logB_.Count("bad name"), 1) << logB_.All();
}

TEST_F(RedisDirectoryTest, RedisKilledAndRestarted) {
    auto nodes = Nodes();
    RedisDirectory &a = nodes->a, &b = nodes->b;
    a.RoomChanged(Snap({"11111", "1.0", "Lobby", 4, 1, true, true}));
    ASSERT_TRUE(WaitUntil([&] { return Sees(b, "11111"); }));

    redis_.Kill();
    // Without Redis each node serves its own rooms: the others' leave its view.
    ASSERT_TRUE(WaitUntil([&] { return !b.reachable() && !Sees(b, "11111"); }));
    a.RoomChanged(Snap({"33333", "1.0", "Lobby", 4, 1, true, true}));  // made while Redis is away
    std::this_thread::sleep_for(2500ms);                     // several reconnect attempts
    EXPECT_EQ(logA_.Count("unreachable") + logA_.Count("lost"), 1) << logA_.All();

    redis_.Restart();  // empty: no persistence
    EXPECT_TRUE(WaitUntil([&] { return a.reachable() && b.reachable(); }));
    EXPECT_TRUE(WaitUntil([&] { return Sees(b, "11111") && Sees(b, "33333"); })) << logB_.All();
    EXPECT_GE(logA_.Count("back: registered"), 1) << logA_.All();
}

TEST_F(RedisDirectoryTest, RedisLosingKeysWhileConnectedIsNoticed) {
    // FLUSHALL stands for keys gone while the link stayed up (a failover to
    // an empty replica, an operator's mistake): the node writes everything
    // again, not only what changed since.
    auto nodes = Nodes();
    RedisDirectory &a = nodes->a, &b = nodes->b;
    a.RoomChanged(Snap({"11111", "1.0", "Lobby", 4, 1, true, true}));
    ASSERT_TRUE(WaitUntil([&] { return Sees(b, "11111"); }));
    Redis({{"FLUSHALL"}});
    // Back in Redis itself, not only in B's memory of it.
    EXPECT_TRUE(WaitUntil([&] {
        return Redis({{"HEXISTS", "karvoth-test:node:node-a:rooms", "11111"}})[0]->integer == 1;
    }, 2 * kHeartbeat));
    EXPECT_TRUE(WaitUntil([&] { return Sees(b, "11111") && b.View()->nodes().size() == 1; }, 2 * kHeartbeat));
}

class RedisDirectoryAuthTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!RedisServer::Installed()) GTEST_SKIP() << "redis-server is not installed (scripts/setup.sh installs it)";
        redis_.Start();
    }
    RedisServer redis_{{"--requirepass", "s3cret-pass"}};
};

TEST_F(RedisDirectoryAuthTest, PasswordIsUsedAndNeverLogged) {
    for (const char* password : {"s3cret-pass", "wrong-guess"}) {
        relay::DirectoryConfig cfg = NodeConfig(redis_, "node-a", 2101);
        cfg.password = password;
        LogLines log;
        {
            RedisDirectory d(cfg, log.Sink());
            d.Start();
            const bool good = std::string(password) == "s3cret-pass";
            EXPECT_EQ(WaitUntil([&] { return d.reachable(); }, good ? 3000ms : 1500ms), good) << log.All();
            if (!good) {
                EXPECT_EQ(log.Count("authentication refused"), 1) << log.All();
            }
        }
        EXPECT_EQ(log.All().find(password), std::string::npos) << log.All();
    }
}

}  // namespace
}  // namespace karvoth::testing
