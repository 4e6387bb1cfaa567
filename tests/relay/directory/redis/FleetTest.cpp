// A fleet on one machine: a redis-server and three karvoth-relay processes
// of the test's own, on loopback, each a node of one room directory. Room
// lists show every node's rooms; a code typed on one node joins the room on
// another (the game's own client follows the redirect); a node killed with
// SIGKILL leaves every list within its heartbeat while the players of the
// other nodes play on; Redis killed and restarted.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <map>
#include <memory>

#include "net/wire/RelayMessages.h"
#include "support/ChildProcess.h"
#include "support/NetPlayers.h"
#include "support/RedisServer.h"
#include "support/RelayTestClient.h"
#include "support/TestDir.h"

namespace karvoth::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kHeartbeat = 1000ms;

std::string LogText(Engine& e) {
    std::string text;
    for (const auto& line : e.log().Captured()) text += line.text + "\n";
    return text;
}

template <class Pred>
bool WaitUntil(Pred pred, std::chrono::milliseconds limit = 5000ms) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        if (pred()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return pred();
}

// One karvoth-relay process of the fleet.
struct Node {
    std::string name;
    std::uint16_t port = 0;
    ChildProcess process;
};

// A client that speaks frames to one node. `follows`: it answers the
// fleet's 10013 as the game's client does; otherwise it is a client from
// before fleets, which ignores the tags it does not know.
struct FleetClient {
    FleetClient(std::uint16_t port, bool follows) : link(port) {
        if (link.Identify() != RelayTag::Accepted) throw std::runtime_error("not accepted");
        auto ask = link.Receive();
        if (!ask || ask->Tag != RelayTag::FollowsRedirects) throw std::runtime_error("a fleet node asks 10013");
        if (follows) link.SendTag(RelayTag::FollowsRedirects);
    }
    // The names of the rooms a list shows.
    std::vector<std::string> Listed() {
        std::vector<std::string> names;
        for (const auto& r : link.AskRooms()) names.push_back(r.name);
        std::sort(names.begin(), names.end());
        return names;
    }
    TestClient link;
};

class FleetTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!RedisServer::Installed()) GTEST_SKIP() << "redis-server is not installed (scripts/setup.sh installs it)";
        relay_ = std::string(KARVOTH_BINARY_DIR) + "/apps/karvoth-relay/karvoth-relay";
        ASSERT_TRUE(std::filesystem::exists(relay_)) << relay_;
        redis_.Start();
        for (const char* name : {"node-a", "node-b", "node-c"}) {
            nodes_.push_back(std::make_unique<Node>());
            nodes_.back()->name = name;
            Launch(*nodes_.back());
        }
        // Every node sees the two others.
        for (auto& n : nodes_) ASSERT_NE(Log(*n, "registered as node " + n->name), "") << n->process.Output();
        std::this_thread::sleep_for(kHeartbeat / 2);
    }

    void Launch(Node& n) {
        n.port = FreeLoopbackPort();
        const std::string port = std::to_string(n.port);
        n.process.Start(relay_,
                        {"--listen", "127.0.0.1:" + port, "--threads", "2", "--directory", redis_.url(), "--node-name",
                         n.name, "--public-address", "127.0.0.1:" + port, "--heartbeat", "1", "--stats-interval", "0",
                         "--log-level", "info"},
                        dir_ / (n.name + ".log"));
        ASSERT_TRUE(WaitUntil([&] { return LoopbackListening(n.port); })) << n.process.Output();
    }
    std::string Log(Node& n, const std::string& pattern, std::chrono::milliseconds wait = 5000ms) {
        return n.process.WaitForOutput(pattern, wait);
    }
    Node& node(const std::string& name) {
        for (auto& n : nodes_)
            if (n->name == name) return *n;
        throw std::invalid_argument(name);
    }
    // A room of `players` on a node, made and joined there (by clients that
    // do not follow redirects, so it stays where it is asked for).
    std::vector<std::unique_ptr<FleetClient>> RoomOn(Node& n, const std::string& code, int players,
                                                     bool visible = true) {
        std::vector<std::unique_ptr<FleetClient>> room;
        for (int i = 0; i < players; ++i) {
            room.push_back(std::make_unique<FleetClient>(n.port, false));
            if (i == 0) {
                room.back()->link.Create(code, "1.0", "Lobby", 4, visible);
            } else {
                room.back()->link.Join(code);
                for (int j = 0; j < i; ++j) room[j]->link.ReceiveTag();  // 10004
            }
        }
        return room;
    }

    TestDir dir_{"fleet"};
    RedisServer redis_;
    std::string relay_;
    std::vector<std::unique_ptr<Node>> nodes_;
};

TEST_F(FleetTest, EveryNodeListsTheRoomsOfAll) {
    auto onA = RoomOn(node("node-a"), "10001", 1);
    auto onB = RoomOn(node("node-b"), "20001", 2);
    auto privateOnB = RoomOn(node("node-b"), "20002", 1, false);
    auto onC = RoomOn(node("node-c"), "30001", 1);
    const std::vector<std::string> all{"10001", "20001", "30001"};
    for (const char* name : {"node-a", "node-b", "node-c"}) {
        FleetClient asker(node(name).port, false);
        EXPECT_TRUE(WaitUntil([&] { return asker.Listed() == all; }, kHeartbeat)) << name;
    }
    // What a list shows of a remote room follows it: players, then closing.
    FleetClient asker(node("node-c").port, false);
    auto count = [&](const std::string& code) {
        for (const auto& r : asker.link.AskRooms())
            if (r.name == code) return r.playersCount;
        return -1;
    };
    EXPECT_EQ(count("20001"), 2);
    onB.pop_back();
    EXPECT_TRUE(WaitUntil([&] { return count("20001") == 1; }, kHeartbeat));
    onA.clear();
    EXPECT_TRUE(WaitUntil([&] { return count("10001") == -1; }, kHeartbeat));
}

TEST_F(FleetTest, APrivateRoomOnBIsJoinedByCodeThroughA) {
    auto host = RoomOn(node("node-b"), "54321", 1, false);
    std::this_thread::sleep_for(kHeartbeat / 2);  // published, and read by A

    // A client of today: redirected to B, where the room is.
    FleetClient joiner(node("node-a").port, true);
    joiner.link.RequestJoin("54321");
    auto redirect = joiner.link.Receive();
    ASSERT_TRUE(redirect);
    ASSERT_EQ(redirect->Tag, RelayTag::Redirect);
    const auto where = wire::ReadFields<wire::RedirectNotice>(*redirect);
    EXPECT_EQ(where.room, "54321");
    EXPECT_EQ(where.host, "127.0.0.1");
    EXPECT_EQ(where.port, node("node-b").port);
    EXPECT_EQ(joiner.link.ReceiveTag(), RelayTag::Refused) << "the refusal a client of before acts on";
    FleetClient there(where.port, true);
    const RoomEntered entered = there.link.Join("54321");
    EXPECT_EQ(entered.players.size(), 2u);
    EXPECT_EQ(host[0]->link.ReceiveTag(), RelayTag::PlayerEntered);

    // A client from before fleets hears only "no such room" (it ignores 10012).
    FleetClient old(node("node-a").port, false);
    old.link.RequestJoin("54321");
    EXPECT_EQ(old.link.ReceiveTag(), RelayTag::Redirect);
    EXPECT_EQ(old.link.ReceiveTag(), RelayTag::Refused);
    // A code nobody holds is refused by A itself.
    joiner.link.RequestJoin("99999");
    EXPECT_EQ(joiner.link.ReceiveTag(), RelayTag::Refused);
}

TEST_F(FleetTest, TheGamesClientFollowsTheRedirectAndJoins) {
    NetWorld world;
    NetPlayer& p = world.Add("traveller", node("node-a").port);
    p.match->Authenticate();
    ASSERT_TRUE(world.StepUntil([&] { return p.match->IsAuthenticated; }));
    // A private room of the game's own version on B.
    FleetClient host(node("node-b").port, false);
    host.link.Create("54321", p.client->AppVersion, "test", 4, false);
    std::this_thread::sleep_for(kHeartbeat / 2);
    p.match->ConnectToMatch("54321");
    ASSERT_TRUE(world.StepUntil([&] { return p.match->IsSocketConnected; })) << LogText(*p.engine);
    EXPECT_EQ(p.client->CurrentRoom->Name, "54321");
    EXPECT_EQ(p.client->PlayerList.size(), 2u);
    EXPECT_EQ(p.Count("OnConnected"), 1) << "the hop is not a second sign-in";
    EXPECT_FALSE(p.Saw("OnConnectFailed"));
    EXPECT_FALSE(p.Saw("OnPhoDisconnected"));
    EXPECT_EQ(host.link.ReceiveTag(), RelayTag::PlayerEntered);
    // And it plays there: a message reaches the room's host.
    p.match->SendMess(5, {1, 2, 3});
    world.StepUntil([&] { return false; }, 5);
    auto got = host.link.Receive();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->Tag, RelayTag::GameMessage);
}

TEST_F(FleetTest, ANewRoomGoesToALighterNode) {
    auto busy1 = RoomOn(node("node-a"), "10001", 4);
    auto busy2 = RoomOn(node("node-a"), "10002", 4);
    std::this_thread::sleep_for(kHeartbeat / 2);
    FleetClient creator(node("node-a").port, true);
    creator.link.RequestCreate("10003");
    auto redirect = creator.link.Receive();
    ASSERT_TRUE(redirect);
    ASSERT_EQ(redirect->Tag, RelayTag::Redirect);
    const auto where = wire::ReadFields<wire::RedirectNotice>(*redirect);
    EXPECT_TRUE(where.port == node("node-b").port || where.port == node("node-c").port) << where.port;
    EXPECT_EQ(creator.link.ReceiveTag(), RelayTag::Refused);
    FleetClient there(where.port, true);
    EXPECT_EQ(there.link.Create("10003").players.size(), 1u) << "made where it was sent";
    // A client from before fleets makes its room where it is.
    FleetClient old(node("node-a").port, false);
    EXPECT_EQ(old.link.Create("10004").name, "10004");
    // A code taken on another node is refused, as one relay refuses it.
    std::this_thread::sleep_for(kHeartbeat / 2);
    FleetClient again(node("node-c").port, false);
    again.link.RequestCreate("10001");
    EXPECT_EQ(again.link.ReceiveTag(), RelayTag::Redirect);
    EXPECT_EQ(again.link.ReceiveTag(), RelayTag::Refused);
}

TEST_F(FleetTest, ANodeKilledLeavesEveryListWithinItsHeartbeatAndTheOthersPlayOn) {
    auto onA = RoomOn(node("node-a"), "10001", 2);
    auto onB = RoomOn(node("node-b"), "20001", 2);
    auto onC = RoomOn(node("node-c"), "30001", 2);
    FleetClient askA(node("node-a").port, false), askC(node("node-c").port, false);
    const std::vector<std::string> all{"10001", "20001", "30001"};
    ASSERT_TRUE(WaitUntil([&] { return askA.Listed() == all && askC.Listed() == all; }, kHeartbeat));

    node("node-b").process.Kill(SIGKILL);
    const auto killed = Clock::now();
    const std::vector<std::string> left{"10001", "30001"};
    ASSERT_TRUE(WaitUntil([&] { return askA.Listed() == left && askC.Listed() == left; }, 3 * kHeartbeat));
    const auto gone = Clock::now() - killed;
    // Keys live 3/4 of the heartbeat and readers look every quarter; the
    // margin is for the processes' own scheduling.
    EXPECT_LE(gone, kHeartbeat + 500ms) << std::chrono::duration_cast<std::chrono::milliseconds>(gone).count() << " ms";
    std::printf("fleet: node-b's rooms left the lists %lld ms after SIGKILL (heartbeat %lld ms)\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(gone).count()),
                static_cast<long long>(kHeartbeat.count()));
    EXPECT_TRUE(onB[0]->link.WaitClosed(1000ms)) << "its players lost their node";

    // Players of the other nodes are untouched: their rooms still carry messages.
    for (auto* room : {&onA, &onC}) {
        (*room)[0]->link.SendGame(RelayTag::AllOthers, 5, {7, 7});
        auto m = (*room)[1]->link.Receive();
        ASSERT_TRUE(m);
        EXPECT_EQ(m->Tag, RelayTag::GameMessage);
        EXPECT_FALSE((*room)[0]->link.closed());
    }
    // A code of the dead node's room is now nobody's.
    FleetClient joiner(node("node-a").port, true);
    joiner.link.RequestJoin("20001");
    EXPECT_EQ(joiner.link.ReceiveTag(), RelayTag::Refused);
}

TEST_F(FleetTest, RedisKilledAndRestarted) {
    auto onA = RoomOn(node("node-a"), "10001", 1);
    auto onB = RoomOn(node("node-b"), "20001", 1, false);
    FleetClient askA(node("node-a").port, true);
    ASSERT_TRUE(WaitUntil([&] { return askA.Listed() == std::vector<std::string>{"10001"}; }));
    std::this_thread::sleep_for(kHeartbeat / 2);

    redis_.Kill();
    // Each node serves its own rooms and says so once.
    for (auto& n : nodes_) EXPECT_NE(Log(*n, "(unreachable|lost)"), "") << n->name;
    auto onC = RoomOn(node("node-c"), "30001", 1);  // made while Redis is away
    askA.link.RequestJoin("20001");
    EXPECT_EQ(askA.link.ReceiveTag(), RelayTag::Refused) << "B's room cannot be found without the directory";
    EXPECT_EQ(askA.Listed(), std::vector<std::string>{"10001"});
    onA[0]->link.SendGame(RelayTag::AllOthers, 5, {1});  // the node itself plays on
    std::this_thread::sleep_for(2500ms);                 // several reconnect attempts
    for (auto& n : nodes_) {
        const std::string out = n->process.Output();
        int said = 0;
        for (std::size_t at = 0; (at = out.find("serving this node's rooms only", at)) != std::string::npos; ++at)
            ++said;
        EXPECT_EQ(said, 1) << n->name << "\n" << out;
    }

    redis_.Restart();  // empty: no persistence
    for (auto& n : nodes_) EXPECT_NE(Log(*n, "back: registered as node"), "") << n->name;
    const std::vector<std::string> all{"10001", "30001"};
    EXPECT_TRUE(WaitUntil([&] { return askA.Listed() == all; }, 2 * kHeartbeat));
    // B wrote its rooms again when it said so; A reads within a quarter heartbeat.
    std::this_thread::sleep_for(kHeartbeat / 2);
    askA.link.RequestJoin("20001");
    auto redirect = askA.link.Receive();
    ASSERT_TRUE(redirect);
    EXPECT_EQ(redirect->Tag, RelayTag::Redirect) << "B's private room is found again";
}

}  // namespace
}  // namespace karvoth::testing
