// Items shared by two full game engines on the real relay over loopback:
// the host keeps the one inventory, a client opens a locked door with the
// card the host took, and a client's exit door moves everybody on.
#include <gtest/gtest.h>

#include <functional>

#include "support/RelayRoom.h"
#include "world/ItemsScr.h"

namespace karvoth::testing {
namespace {

class ItemsMultiplayer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(room.Connect()) << room.error();
        host->gm->GoToScene("Level1", 0);
        ASSERT_TRUE(StepUntil([&] { return InLevel(*host) && InLevel(*guest); }));
    }
    static bool InLevel(RoomPlayer& p) {
        return p.engine->scenes().activeSceneName() == "Level1" && p.gm->IsIdsReady &&
               p.gm->CurrentHero;
    }
    bool StepUntil(const std::function<bool()>& pred) { return room.StepUntil(pred); }


    RelayRoom room{2};
    RoomPlayer* host = &room.host();
    RoomPlayer* guest = &room.player(1);
};

TEST_F(ItemsMultiplayer, AClientOpensALockedDoorWithTheCardTheHostTook) {
    GameObject* hostDoor =
        host->FindItem([](const ItemsScr& i) { return i.IsDoor && i.IsLocked && !i.IsExit; });
    ASSERT_NE(hostDoor, nullptr) << "Level1 has a locked door";
    const int32_t key = ItemOf(hostDoor)->ItemKey;
    GameObject* hostCard = host->FindItem([key](const ItemsScr& i) {
        return i.ItemIdx == ItemType::KeyCard && i.ItemKey == key;
    });
    ASSERT_NE(hostCard, nullptr);
    GameObject* guestDoor = guest->SameItem(hostDoor);
    ASSERT_NE(guestDoor, nullptr);
    const int32_t cardId = ItemOf(hostCard)->ID;

    // Without the card the client's door refuses, on its own copy.
    guest->gm->OpenDoor(guestDoor, false);
    EXPECT_FALSE(ItemOf(guestDoor)->IsOpened);

    // The host takes the card: it enters the one inventory, and the client's
    // copy of the inventory and of the world follow within a broadcast or two.
    host->gm->TakeKey(hostCard, host->gm->CurrentHero->transform().position());
    ASSERT_TRUE(host->gm->IsHasKey(ItemType::KeyCard, key));
    ASSERT_TRUE(StepUntil([&] {
        return guest->gm->IsHasKey(ItemType::KeyCard, key) &&
               !guest->FindItem([cardId](const ItemsScr& i) { return i.ID == cardId; });
    })) << "the card reaches the client's inventory and leaves its world";

    // The client's use: at once on its copy, then by the host on the real one.
    guest->gm->OpenDoor(guestDoor, false);
    EXPECT_TRUE(ItemOf(guestDoor)->IsOpened);
    guest->gm->SendUseItem(guestDoor);
    ASSERT_TRUE(StepUntil([&] { return ItemOf(hostDoor)->IsOpened; }));
    EXPECT_FALSE(host->gm->IsHasKey(ItemType::KeyCard, key)) << "used up on the host";
    ASSERT_TRUE(StepUntil([&] { return guest->gm->Items.empty(); }))
        << "and so in the client's copy";
    EXPECT_TRUE(ItemOf(guestDoor)->IsOpened);
}

TEST_F(ItemsMultiplayer, AClientsExitDoorAsksTheHostWhoMovesEverybody) {
    GameObject* guestExit = guest->FindItem([](const ItemsScr& i) { return i.IsExit; });
    ASSERT_NE(guestExit, nullptr);
    ASSERT_FALSE(ItemOf(guestExit)->IsLocked) << "Level1's exit needs no card";
    guest->gm->OpenDoor(guestExit, false);
    // The client does not leave alone: it asked, and waits for the host.
    EXPECT_FALSE(guest->engine->scenes().isLoadPending());
    EXPECT_FALSE(ItemOf(guestExit)->IsOpened);
    ASSERT_TRUE(StepUntil([&] {
        return host->engine->scenes().activeSceneName() == "Level2" &&
               guest->engine->scenes().activeSceneName() == "Level2";
    }));
    // One ask, for the level after Level1 (index 1 in the level list), 8 bytes long.
    ASSERT_EQ(host->Count(15), 1);
    EXPECT_EQ(host->Find(15)->data, (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(host->Find(15)->sender, guest->id());
    EXPECT_EQ(guest->Count(15), 0) << "the host asks nobody";
}

}  // namespace
}  // namespace karvoth::testing
