// "Host on this computer": with no relay at the configured address the game
// says so, runs the relay library itself, opens a room there, and a friend
// who types that address and the room code plays in it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/ui/Text.h"
#include "net/LocalRelayScr.h"
#include "ui/CanvasScr.h"
#include "support/RelayRoom.h"

namespace karvoth::testing {
namespace {

// A loopback port nobody listens on (taken from the system, then let go).
int DeadPort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

bool StepBoth(RoomPlayer& a, RoomPlayer& b, const std::function<bool()>& pred) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int i = 0; i < 100000 && std::chrono::steady_clock::now() < end; ++i) {
        if (pred()) return true;
        a.engine->Step(kDt);
        b.engine->Step(kDt);
        std::this_thread::yield();
    }
    return pred();
}

TEST(HostOnThisComputer, NoRelayIsReportedThenTheGameHostsAndAFriendJoinsByAddressAndCode) {
    RoomPlayer host("host", uint16_t(DeadPort()));
    RoomPlayer friendP("friend", uint16_t(DeadPort()));
    host.gm->ConnectToMaster();
    ASSERT_TRUE(StepBoth(host, friendP, [&] { return host.gm->RelayUnreachable; }));
    EXPECT_FALSE(host.gm->IsMultiplayer);

    host.gm->LocalRelayBindHost = "127.0.0.1";  // a test stays on loopback
    host.client->ServerPort = 0;                // and lets the system pick the port
    host.gm->HostOnThisComputer();
    ASSERT_TRUE(StepBoth(host, friendP, [&] { return host.online() && host.scene() == "LobbyLevel"; }));
    auto* local = host.gm->GetComponent<LocalRelayScr>();
    ASSERT_NE(local, nullptr);
    ASSERT_TRUE(local->running());
    const std::string code = host.match->RoomName;
    EXPECT_NE(host.gm->LocalHostAddress.find(":" + std::to_string(local->port())), std::string::npos);
    EXPECT_NE(host.gm->LocalHostAddress.find("room " + code), std::string::npos);
    EXPECT_FALSE(host.gm->RelayUnreachable);

    // The friend types the address and the code.
    friendP.client->ServerIP = "127.0.0.1";
    friendP.client->ServerPort = local->port();
    friendP.gm->ConnectToMaster();
    ASSERT_TRUE(StepBoth(host, friendP, [&] { return friendP.gm->IsMultiplayer; }));
    friendP.gm->JoinRoom(code);
    ASSERT_TRUE(StepBoth(host, friendP, [&] {
        return friendP.scene() == "LobbyLevel" && friendP.match->ServerUserID == host.id() &&
               friendP.remoteHero(host.id()) && host.remoteHero(friendP.id());
    }));
    // The lobby: the host reads what friends type in; both read the room
    // code once, and the stage in one form (the host on its selector).
    CanvasScr* hostHud = host.engine->Find("Canvas")->GetComponent<CanvasScr>();
    CanvasScr* friendHud = friendP.engine->Find("Canvas")->GetComponent<CanvasScr>();
    ASSERT_NE(hostHud, nullptr);
    ASSERT_NE(friendHud, nullptr);
    ASSERT_TRUE(hostHud->HostingTx->activeSelf());
    EXPECT_EQ(hostHud->HostingTx->GetComponent<Text>()->text(),
              "Hosting: friends type " + host.gm->LocalHostAddress);
    EXPECT_FALSE(friendHud->HostingTx->activeSelf());
    for (CanvasScr* hud : {hostHud, friendHud}) {
        EXPECT_EQ(hud->CompServerName->GetComponent<Text>()->text(), code);
        EXPECT_FALSE(hud->ServerNameTitleTx->activeSelf()) << "the room code shown twice";
    }
    EXPECT_TRUE(hostHud->StageSelect->activeSelf());
    EXPECT_FALSE(hostHud->CompStageName->activeSelf());
    EXPECT_TRUE(friendHud->CompStageName->activeSelf());
    EXPECT_EQ(friendHud->CompStageName->GetComponent<Text>()->text(), "Stage 1");

    // The room works as on a standalone relay: the host takes them into a level.
    host.gm->GoToScene("Level1", 0);
    ASSERT_TRUE(StepBoth(host, friendP, [&] { return friendP.scene() == "Level1"; }));
}

}  // namespace
}  // namespace karvoth::testing
