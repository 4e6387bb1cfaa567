// A player who is not the host sends what only the host may send: an item
// state that opens a locked door and takes the key card away, a kill, and a
// hero state in another player's name. Nobody acts on any of it.
#include <gtest/gtest.h>

#include "protocol/GameMessages.h"
#include "support/RelayRoom.h"
#include "world/ItemsScr.h"

namespace karvoth::testing {
namespace {

using namespace protocol;

ItemsScr* First(RoomPlayer& p, bool (*pred)(const ItemsScr&)) {
    for (GameObject* o : p.engine->FindGameObjectsWithTag("Items"))
        if (auto* it = o->GetComponent<ItemsScr>(); it && pred(*it)) return it;
    return nullptr;
}
bool IsLockedDoor(const ItemsScr& it) {
    return it.IsDoor && it.IsLocked && !it.IsExit;
}
bool IsKeyCard(const ItemsScr& it) {
    return it.ItemIdx == ItemType::KeyCard;
}

TEST(ForgedMessages, ANonHostsItemStateAndKillChangeNothingOnTheOthers) {
    RelayRoom room(3);
    ASSERT_TRUE(room.Open()) << room.error();
    ASSERT_TRUE(room.Start(0, "Level1")) << room.error();
    RoomPlayer& host = room[0];
    RoomPlayer& victim = room[1];
    RoomPlayer& forger = room[2];
    ItemsScr* door = First(forger, IsLockedDoor);
    ASSERT_NE(door, nullptr);
    ASSERT_NE(First(host, IsKeyCard), nullptr);

    // The door open and no key card left; a kill for the victim; the host's
    // hero somewhere else.
    ItemState items;
    items.Items.push_back({door->ID, door->ItemIdx, false, 0, 1});
    HeroState impostor;
    impostor.PlayerID = host.id();
    impostor.X = 100.0f;
    impostor.Nickname = "host";
    room.RunFor(1.2f);  // the doors' idle states have played: a real state would open them
    for (int k = 0; k < 5; ++k) {
        forger.match->SendMess(int(Case::ItemState), Encode(items));
        forger.match->SendMess(int(Case::KillHero), Encode(KillHero{victim.id(), 1}), victim.id());
        forger.match->SendMess(int(Case::Hero), Encode(impostor));
        room.RunFor(0.1f);
    }
    room.RunFor(0.5f);

    for (RoomPlayer* p : {&host, &victim}) {
        ItemsScr* d = First(*p, IsLockedDoor);
        ASSERT_NE(d, nullptr);
        EXPECT_FALSE(d->IsOpened) << p->engine->config().name;
        EXPECT_NE(First(*p, IsKeyCard), nullptr) << p->engine->config().name;
        EXPECT_GE(p->gm->RefusedMessages, 5) << p->engine->config().name;
    }
    EXPECT_FALSE(victim.hero()->IsDie);
    HeroScr* seen = victim.remoteHero(host.id());
    ASSERT_NE(seen, nullptr);
    EXPECT_LT(seen->TargetPosition.x, 50.0f) << "the host's hero followed a forged state";
    // The host itself still rules: its own state reaches the others.
    EXPECT_EQ(victim.match->ServerUserID, host.id());
}

}  // namespace
}  // namespace karvoth::testing
