// A client player's "Use" (the hero's own use path, as the E key drives it)
// on doors, safes, drawers and wardrobes, with three full game engines on
// the real relay over loopback: what the client sees at once and what the
// host, who owns the world, ends up with.
#include <gtest/gtest.h>

#include <functional>

#include "support/RelayRoom.h"
#include "engine/input/InputAction.h"
#include "world/ItemsScr.h"

namespace karvoth::testing {
namespace {

class HeroUseMultiplayer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(room.Connect()) << room.error();
        host->gm->GoToScene("Level1", 0);
        ASSERT_TRUE(StepUntil([&] { return InLevel(*host) && InLevel(*guest) && InLevel(*third); }));
        room.RunFor(0.2f);  // every hero has started (found its manager and input)
    }
    static bool InLevel(RoomPlayer& p, const std::string& level = "Level1") {
        return p.scene() == level && p.gm->IsIdsReady && p.gm->CurrentHero && p.hero();
    }
    bool StepUntil(const std::function<bool()>& pred) { return room.StepUntil(pred); }

    // The player's hero, aimed at `obj` (or at nothing), performs "Use" as
    // the E key does.
    static void Use(RoomPlayer& p, GameObject* obj) { UseItem(p, obj); }
    // The host takes the key of that kind and number; true once the client
    // holds it too.
    bool HostTakesKey(int32_t kind, int32_t key) {
        GameObject* k = host->FindItem([&](const ItemsScr& i) { return i.ItemIdx == kind && i.ItemKey == key; });
        if (!k) return false;
        host->gm->TakeKey(k, host->gm->CurrentHero->transform().position());
        return StepUntil([&] { return guest->gm->IsHasKey(kind, key); });
    }

    RelayRoom room{3};
    RoomPlayer* host = &room.host();
    RoomPlayer* guest = &room.player(1);
    RoomPlayer* third = &room.player(2);
};

TEST_F(HeroUseMultiplayer, AWardrobeTakesOneClientAndRefusesTheOther) {
    GameObject* hostShkaf = host->FindItem([](const ItemsScr& i) { return i.IsShkaf; });
    ASSERT_NE(hostShkaf, nullptr) << "Level1 has a wardrobe";
    GameObject* guestShkaf = guest->SameItem(hostShkaf);
    GameObject* thirdShkaf = third->SameItem(hostShkaf);
    ASSERT_TRUE(guestShkaf && thirdShkaf);

    Use(*guest, guestShkaf);
    EXPECT_FALSE(guest->hero()->IsInShkaf) << "a client waits for the host's answer";
    ASSERT_TRUE(StepUntil([&] { return guest->hero()->IsInShkaf; }));
    EXPECT_TRUE(ItemOf(hostShkaf)->IsBusy);

    Use(*third, thirdShkaf);
    room.RunFor(1.0f);
    EXPECT_FALSE(third->hero()->IsInShkaf) << "the host refuses a taken wardrobe";
    EXPECT_TRUE(guest->hero()->IsInShkaf);

    // Out again: the host frees it, and the other may go in.
    Use(*guest, nullptr);
    ASSERT_TRUE(StepUntil([&] { return !ItemOf(hostShkaf)->IsBusy; }));
    EXPECT_FALSE(guest->hero()->IsInShkaf);
    Use(*third, thirdShkaf);
    ASSERT_TRUE(StepUntil([&] { return third->hero()->IsInShkaf; }));
}

TEST_F(HeroUseMultiplayer, AClientsDrawerOpensOnceForEverybody) {
    GameObject* hostDesc = host->FindItem([](const ItemsScr& i) { return i.IsDesc && !i.IsOpened; });
    ASSERT_NE(hostDesc, nullptr) << "Level1 has a closed drawer";
    GameObject* guestDesc = guest->SameItem(hostDesc);
    ASSERT_NE(guestDesc, nullptr);
    Use(*guest, guestDesc);
    EXPECT_TRUE(ItemOf(guestDesc)->IsOpened) << "at once on the client's own copy";
    ASSERT_TRUE(StepUntil([&] { return ItemOf(hostDesc)->IsOpened; }));
    room.RunFor(1.0f);
    EXPECT_TRUE(ItemOf(hostDesc)->IsOpened);
    EXPECT_TRUE(ItemOf(guestDesc)->IsOpened);
    EXPECT_TRUE(ItemOf(third->SameItem(hostDesc))->IsOpened);
}

TEST_F(HeroUseMultiplayer, AClientOpensALockedDoorAndALockedSafeWithTheSharedKeys) {
    struct Case {
        const char* what;
        const char* level;
        std::function<bool(const ItemsScr&)> lock;
        int32_t keyKind;
    };
    const Case cases[] = {
        {"door", "Level1", [](const ItemsScr& i) { return i.IsDoor && i.IsLocked && !i.IsExit; },
         ItemType::KeyCard},
        {"safe", "Level2", [](const ItemsScr& i) { return i.IsSeif && i.IsLocked; }, ItemType::SafeKey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (host->scene() != c.level) {
            host->gm->GoToScene(c.level, 0);
            ASSERT_TRUE(StepUntil([&] {
                return room.All([&](RoomPlayer& p) { return InLevel(p, c.level); });
            }));
            room.RunFor(0.2f);
        }
        GameObject* hostLock = host->FindItem(c.lock);
        if (!hostLock) {
            ADD_FAILURE() << c.level << " has a locked " << c.what;
            continue;
        }
        const int32_t key = ItemOf(hostLock)->ItemKey;
        GameObject* guestLock = guest->SameItem(hostLock);
        ASSERT_NE(guestLock, nullptr);

        Use(*guest, guestLock);
        room.RunFor(0.5f);
        EXPECT_FALSE(ItemOf(hostLock)->IsOpened) << "no key, no opening";
        EXPECT_FALSE(ItemOf(guestLock)->IsOpened);

        ASSERT_TRUE(HostTakesKey(c.keyKind, key));
        Use(*guest, guestLock);
        EXPECT_TRUE(ItemOf(guestLock)->IsOpened);
        ASSERT_TRUE(StepUntil([&] { return ItemOf(hostLock)->IsOpened; }));
        EXPECT_FALSE(host->gm->IsHasKey(c.keyKind, key)) << "the key is used up";
        ASSERT_TRUE(StepUntil([&] {
            return !guest->gm->IsHasKey(c.keyKind, key) && !third->gm->IsHasKey(c.keyKind, key) &&
                   ItemOf(third->SameItem(hostLock))->IsOpened;
        }));
        EXPECT_TRUE(ItemOf(guestLock)->IsOpened);
    }
}

TEST_F(HeroUseMultiplayer, AClientAtTheExitTakesEverybodyToTheNextLevelOnly) {
    GameObject* guestExit = guest->FindItem([](const ItemsScr& i) { return i.IsExit; });
    ASSERT_NE(guestExit, nullptr);
    Use(*guest, guestExit);
    ASSERT_TRUE(StepUntil([&] {
        return room.All([](RoomPlayer& p) { return p.scene() == "Level2" && p.gm->IsIdsReady; });
    }));
    room.RunFor(2.0f);
    EXPECT_TRUE(room.All([](RoomPlayer& p) { return p.scene() == "Level2"; }))
        << "host " << host->scene() << ", client " << guest->scene();
}


// A player entering a room knows its host from the relay's entry notice, in
// the same frame, before the host's greeting: the host's messages count at
// once and another player's claim in that half second takes nothing.
TEST(RoomEntry, ANewcomerKnowsTheHostAtOnceAndIgnoresAnotherClaim) {
    RelayRoom room{3};
    std::vector<int32_t> knownAtEntry(3, -1);
    for (size_t i = 1; i < 3; ++i) {
        NakamaNetwork* m = room[i].match;
        m->OnMatchConnected.Subscribe([&knownAtEntry, i, m] { knownAtEntry[i] = m->ServerUserID; });
    }
    ASSERT_TRUE(room.Connect()) << room.error();
    const int32_t hostId = room.host().id();
    EXPECT_EQ(knownAtEntry[1], hostId);
    EXPECT_EQ(knownAtEntry[2], hostId);

    RoomPlayer& late = room[2];
    NetWritePackage claim;
    claim.StartPackage(1);
    claim.AddBytes(uint8_t(1));
    room[1].match->SendMess(NakamaNetwork::HostAnnouncementCase, claim.Array);
    room.RunFor(0.2f);
    EXPECT_EQ(late.match->ServerUserID, hostId) << "a non-host's claim is not taken";
}

}  // namespace
}  // namespace karvoth::testing
