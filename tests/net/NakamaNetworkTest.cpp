// The match layer's own rules, driven through the calls the relay client
// makes; nothing here needs a connection.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "support/NetPlayers.h"
#include "net/wire/NetWritePackage.h"

namespace karvoth::testing {
namespace {


// Checks the match layer by setting its flags and the relay client's room directly, then calling
// the handlers that relay traffic would reach. NetPlayer records the resulting events, errors and
// game messages, and the tests compare those lists and the layer's public fields. Most rules turn
// on three pieces of shared state: whether the player is authenticated, whether it is the host,
// and who is in the client's PlayerList. Time matters only for the delayed join notice and the
// per-frame refresh, which step the engine.
class NakamaNetworkTest : public ::testing::Test {
protected:
    // Must stay the first member: the two references below bind to objects inside it during
    // construction.
    NetPlayer p{"m", 2021};
    NakamaNetwork& n = *p.match;
    ClientScr& c = *p.client;

    // IsServer and ServerUserID are left as they were, so a test about hosting sets them itself.
    // Events are cleared last, which leaves the list empty for the call under test.
    void InMatch(int self, std::vector<int32_t> players) {
        n.IsAuthenticated = true;
        n.IsSocketConnected = true;
        c.CurrentRoom = Room("01234", c.AppVersion, "Lobby", 4, true);
        c.LocalPlayer = self;
        c.PlayerList = std::move(players);
        p.events.clear();
    }
    // Builds the payload that case 99999 carries, a package holding one string. EndPackage must
    // come before the array is taken, since it completes the package.
    static std::vector<uint8_t> Mode(const std::string& mode) {
        NetWritePackage w;
        w.StartPackage(50);
        w.AddBytes(mode);
        w.EndPackage();
        return w.Array;
    }
};

TEST_F(NakamaNetworkTest, CreatingAMatchNeedsAuthentication) {
    n.CreateMatch();
    n.CreatePrivateMatch();
    EXPECT_EQ(p.errors,
              (std::vector<std::string>{"Error to create match", "Error to create match"}));
    EXPECT_FALSE(n.IsServer);
    EXPECT_TRUE(n.RoomName.empty());
}

TEST_F(NakamaNetworkTest, CreatedMatchHasAFiveDigitNameAndMakesTheHost) {
    n.IsAuthenticated = true;
    std::set<std::string> names;
    for (int i = 0; i < 50; ++i) {
        n.CreateMatch();
        EXPECT_TRUE(std::regex_match(n.RoomName, std::regex("[0-9]{5}"))) << n.RoomName;
        names.insert(n.RoomName);
    }
    // Names are drawn at random, so a few repeats among 50 are allowed; a constant or barely
    // changing name would fail.
    EXPECT_GT(names.size(), 40u);
    EXPECT_TRUE(n.IsServer);
    EXPECT_TRUE(p.errors.empty());
}

// The empty id is turned away before the host flag is touched, while a real id clears the flag
// straight away, without waiting for the join to succeed.
TEST_F(NakamaNetworkTest, EmptyMatchIdDoesNothing) {
    n.IsServer = true;
    n.ConnectToMatch("");
    EXPECT_TRUE(n.IsServer);
    n.ConnectToMatch("12345");
    EXPECT_FALSE(n.IsServer);
}

// Case 9999 names its sender as host and 99999 carries a new game mode; both are consumed by the
// layer. Case 2 is passed on with its payload untouched, so it is the only entry in messages.
TEST_F(NakamaNetworkTest, ReservedCasesNeverReachTheGame) {
    InMatch(5, {5, 9});
    n.OnRealTimeMessageReceived(9999, {1}, 9);
    EXPECT_EQ(n.ServerUserID, 9);
    n.OnRealTimeMessageReceived(99999, Mode("Level4"), 9);
    EXPECT_EQ(n.GetNewRoomGameMode, "Level4");
    EXPECT_EQ(c.CurrentRoom->GameMode, "Level4");
    n.OnRealTimeMessageReceived(2, {7, 7}, 9);
    EXPECT_EQ(p.events,
              (std::vector<std::string>{"OnMatchGamemodeRefresh:Level4", "OnMessage:2:9"}));
    ASSERT_EQ(p.messages.size(), 1u);
    EXPECT_EQ(p.messages[0].payload, (std::vector<uint8_t>{7, 7}));
}

TEST_F(NakamaNetworkTest, AnotherPlayersClaimDoesNotReplaceAPresentHost) {
    InMatch(5, {3, 5, 9});
    n.OnRealTimeMessageReceived(9999, {1}, 3);
    EXPECT_EQ(n.ServerUserID, 3);
    n.OnRealTimeMessageReceived(9999, {1}, 9);  // 3 is still here
    EXPECT_EQ(n.ServerUserID, 3);
    n.OnRealTimeMessageReceived(9999, {1}, 44);  // not in the room at all
    EXPECT_EQ(n.ServerUserID, 3);
    c.PlayerList = {5, 9};  // 3 has left: the next announcement is the new host
    n.OnRealTimeMessageReceived(9999, {1}, 9);
    EXPECT_EQ(n.ServerUserID, 9);
    // The host itself takes nobody's claim.
    n.IsServer = true;
    // Reset from 9, since otherwise an accepted claim from 9 would leave the same value and go
    // unnoticed.
    n.ServerUserID = 0;
    n.OnRealTimeMessageReceived(9999, {1}, 9);
    EXPECT_EQ(n.ServerUserID, 0);
}

// The mode is still remembered without a room; only the notification is held back.
TEST_F(NakamaNetworkTest, GameModeChangeOutsideARoomRaisesNothing) {
    n.IsAuthenticated = true;
    n.OnRealTimeMessageReceived(99999, Mode("Level4"), 9);
    EXPECT_EQ(n.GetNewRoomGameMode, "Level4");
    EXPECT_TRUE(p.events.empty());
}

TEST_F(NakamaNetworkTest, GameMessageOutsideAMatchIsNotPassedOn) {
    n.IsAuthenticated = true;
    n.OnRealTimeMessageReceived(3, {1}, 9);
    EXPECT_TRUE(p.messages.empty());
}

// One departure as seen by one player: who is looking, who is left, who went, and whether the
// viewer must become host.
struct HandOverCase {
    const char* name;
    int self;
    std::vector<int32_t> remaining;  // the leaving host (3) already removed
    int leaving;
    bool becomesHost;
};

class HandOver : public NakamaNetworkTest, public ::testing::WithParamInterface<HandOverCase> {};

// Each player works out the successor for itself from the ids that remain. With {12, 7} and host 3
// gone, the sorted list starts with 7, so player 7 promotes itself and player 12 stays a client.
// When 12 leaves instead, host 3 is still there and nothing is handed over.
TEST_P(HandOver, SmallestRemainingIdTakesOver) {
    const HandOverCase& hc = GetParam();
    InMatch(hc.self, hc.remaining);
    n.ServerUserID = 3;
    n.OnPlayerLeftRoom(hc.leaving);
    std::vector<std::string> expect = {"OnUserLeft:" + std::to_string(hc.leaving)};
    if (hc.becomesHost) expect.push_back("OnChangeServerToMe");
    EXPECT_EQ(p.events, expect);
    EXPECT_EQ(n.IsServer, hc.becomesHost);
    EXPECT_TRUE(n.IsSocketConnected);
    if (hc.leaving == 3) {
        EXPECT_TRUE(std::is_sorted(n.PlayersID.begin(), n.PlayersID.end()));
        EXPECT_TRUE(
            p.engine->log().Contains("Server lived, now " + std::to_string(n.PlayersID.front())));
    }
}

// The remaining ids are given as {12, 7}, out of order, so taking the first entry without sorting
// would pick the wrong host. The case names become part of the test names, for which gtest accepts
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Players7_3_12, HandOver,
                         ::testing::Values(HandOverCase{"SevenTakesOver", 7, {12, 7}, 3, true},
                                           HandOverCase{"TwelveStaysClient", 12, {12, 7}, 3, false},
                                           HandOverCase{
                                               "GuestLeavingChangesNothing", 7, {3, 7}, 12, false}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(NakamaNetworkTest, WithoutMigrationTheHostLeavingEndsTheMatch) {
    InMatch(7, {7, 12});
    n.IsServerCanMigrate = false;
    n.ServerUserID = 3;
    n.OnPlayerLeftRoom(3);
    // The departure is announced before the layer shuts itself down, so the game hears of both, in
    // that order.
    EXPECT_EQ(p.events, (std::vector<std::string>{"OnUserLeft:3", "OnPhoDisconnected"}));
    EXPECT_FALSE(n.IsServer);
    EXPECT_FALSE(n.IsAuthenticated);
    EXPECT_FALSE(n.IsSocketConnected);
    EXPECT_TRUE(n.RoomName.empty());
}

TEST_F(NakamaNetworkTest, NewPlayerIsAnnouncedHalfASecondLater) {
    InMatch(5, {5, 9});
    n.OnPlayerEnteredRoom(9);
    // 0.45 s stops short of the half second and the further 0.1 s passes it, leaving room for
    // frame-sized steps on both sides.
    p.engine->RunFor(0.45f, kDt);
    EXPECT_FALSE(p.Saw("OnUserJoin:9"));
    p.engine->RunFor(0.1f, kDt);
    EXPECT_EQ(p.Count("OnUserJoin:9"), 1);
}

TEST_F(NakamaNetworkTest, DisconnectRaisesOnlyWhileAuthenticated) {
    InMatch(5, {5});
    n.IsServer = true;
    n.OnDisconnected();
    // The first call cleared IsAuthenticated, which is what the event depends on, so the repeat is
    // silent.
    n.OnDisconnected();
    EXPECT_EQ(p.Count("OnPhoDisconnected"), 1);
    EXPECT_FALSE(n.IsAuthenticated);
    EXPECT_FALSE(n.IsSocketConnected);
    EXPECT_TRUE(n.IsServer) << "the game manager clears its own host flag";
    EXPECT_FALSE(c.CurrentRoom.has_value());

    // Sets the flags again and empties the list, so the check below sees only what FullDisconnect
    // raises.
    InMatch(5, {5});
    n.FullDisconnect(true);
    EXPECT_TRUE(p.events.empty());
    EXPECT_FALSE(n.IsAuthenticated);
}

TEST_F(NakamaNetworkTest, RoomSettingsAreTheHostsAlone) {
    InMatch(5, {5, 9});
    n.ChangeRoomSettings("Level1");
    EXPECT_EQ(c.CurrentRoom->GameMode, "Lobby");
    EXPECT_TRUE(n.NewGameMode.empty());
    n.IsServer = true;
    n.ChangeRoomSettings("Level1");
    EXPECT_EQ(n.NewGameMode, "Level1");
    EXPECT_EQ(c.CurrentRoom->GameMode, "Level1");
    n.ChangeVisible(false);
    EXPECT_FALSE(c.CurrentRoom->IsVisible);
    n.ChangeOpen(false);
    EXPECT_FALSE(c.CurrentRoom->IsOpen);
}

TEST_F(NakamaNetworkTest, PerFrameRefreshMirrorsTheRelayClient) {
    InMatch(9, {5, 9, 11});
    p.Step();
    EXPECT_EQ(n.UserID, 9);
    EXPECT_EQ(n.PlayersNumber, 3);
    ASSERT_NE(n.PlayersList, nullptr);
    // Compares addresses, not contents: the layer points at the client's own list, so later joins
    // and departures show through it without copying.
    EXPECT_EQ(n.PlayersList, &c.PlayerList) << "the same list object";
}

}  // namespace
}  // namespace karvoth::testing
