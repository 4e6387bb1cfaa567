// Two full game engines on the real relay server over loopback: the host's
// scene change and sound events reach the other player, and the room is
// relabelled with the stage the host plays.
#include <gtest/gtest.h>

#include <functional>

#include "net/wire/NetReadPackage.h"
#include "support/RelayRoom.h"

namespace karvoth::testing {
namespace {

class MultiplayerScene : public ::testing::Test {
protected:
    void Connect() { ASSERT_TRUE(room.Connect()) << room.error(); }
    bool StepUntil(const std::function<bool()>& pred) { return room.StepUntil(pred); }
    static const GotMessage* Find(RoomPlayer& p, int caseNumber) { return p.Find(caseNumber); }

    RelayRoom room{2};
    RoomPlayer* host = &room.host();
    RoomPlayer* guest = &room.player(1);
};

TEST_F(MultiplayerScene, TheHostsSceneChangeReachesThePlayerAsEightBytes) {
    Connect();
    host->gm->GoToScene("Level2", 0);
    ASSERT_TRUE(StepUntil([&] { return Find(*guest, 1) != nullptr; }));
    const GotMessage* g = Find(*guest, 1);
    EXPECT_EQ(g->data, (std::vector<uint8_t>{3, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(g->sender, host->client->LocalPlayer);
    EXPECT_EQ(host->engine->scenes().activeSceneName(), "Level2");
    // The guest follows the host into its scene.
    ASSERT_TRUE(StepUntil([&] { return guest->engine->scenes().activeSceneName() == "Level2"; }));
    // The room now shows the stage; a client's own change sends nothing.
    ASSERT_TRUE(host->client->CurrentRoom.has_value());
    EXPECT_EQ(host->client->CurrentRoom->GameMode, "Stage 2");
    EXPECT_EQ(host->match->NewGameMode, "Stage 2");

    // A client's scene change is its own: it loads and tells nobody. The
    // host's next sound event, sent after it, arrives alone.
    guest->gm->GoToScene("Level1", 0);
    ASSERT_TRUE(StepUntil([&] { return guest->engine->scenes().activeSceneName() == "Level1"; }));
    guest->gm->SendSoundAtPos(12, Vector3());
    ASSERT_TRUE(StepUntil([&] { return Find(*host, 18) != nullptr; }));
    EXPECT_EQ(Find(*host, 1), nullptr);
}

TEST_F(MultiplayerScene, ASoundEventCarriesItsIndexAndPosition) {
    Connect();
    host->gm->SendSoundAtPos(11, Vector3(1.5f, 2.0f, -3.0f));
    ASSERT_TRUE(StepUntil([&] { return Find(*guest, 18) != nullptr; }));
    NetReadPackage r;
    r.StartRead(Find(*guest, 18)->data);
    EXPECT_EQ(r.ReadInt(), 11);
    EXPECT_EQ(r.ReadFloat(), 1.5f);
    EXPECT_EQ(r.ReadFloat(), 2.0f);
    EXPECT_EQ(r.ReadFloat(), -3.0f);
}

}  // namespace
}  // namespace karvoth::testing

namespace karvoth::testing {
namespace {

TEST(RelayRoomFixture, ThreePlayersShareTheHostsRoomAndHearIt) {
    RelayRoom room(3);
    ASSERT_TRUE(room.Connect()) << room.error();
    EXPECT_EQ(room.host().client->PlayerList.size(), 3u);
    for (size_t i = 1; i < room.size(); ++i)
        EXPECT_EQ(room.player(i).match->RoomName, room.host().match->RoomName);
    room.host().gm->SendSoundAtPos(4, Vector3(0.0f, 1.0f, 0.0f));
    ASSERT_TRUE(room.StepUntil([&] {
        return room.player(1).Find(18) != nullptr && room.player(2).Find(18) != nullptr;
    }));
    EXPECT_EQ(room.player(2).Find(18)->sender, room.host().id());
    EXPECT_EQ(room.host().Count(18), 0) << "the sender does not hear its own event";
}

}  // namespace
}  // namespace karvoth::testing
