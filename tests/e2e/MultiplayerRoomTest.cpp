// Four players in one room on the real relay over loopback, each a full game
// engine: heroes, shared doors and inventory, wardrobes, chat, the exit,
// losing the host, and a player who drops and comes back.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/navigation/NavMeshAgent.h"
#include "monsters/MonsterAiScr.h"
#include "net/ServerSaveList.h"
#include "protocol/GameMessages.h"
#include "support/RelayRoom.h"
#include "world/ItemsScr.h"

namespace karvoth::testing {
namespace {

// Each player has its own engine with its own copies of the world, so these helpers search one
// player's engine, and an item found in one is looked up in another by its ID. The fixture opens a
// room of four; a test then starts a level from player 0, the host, acts in one engine, and steps
// the whole room until the other engines show the result or the step limit runs out. Items and
// heroes are looked up only after the level has started. The wardrobe test builds its own smaller
// room with its own map instead of using the fixture.
ItemsScr* FirstItem(RoomPlayer& p, const std::function<bool(const ItemsScr&)>& pred) {
    for (GameObject* o : p.engine->FindGameObjectsWithTag("Items"))
        if (auto* it = o->GetComponent<ItemsScr>(); it && pred(*it)) return it;
    return nullptr;
}
ItemsScr* ItemById(RoomPlayer& p, int32_t id) {
    return FirstItem(p, [id](const ItemsScr& it) { return it.ID == id; });
}
// Exit doors are left out because using one moves the whole room to another level.
ItemsScr* LockedDoor(RoomPlayer& p) {
    return FirstItem(p, [](const ItemsScr& it) { return it.IsDoor && it.IsLocked && !it.IsExit; });
}
bool Near(Vector3 a, Vector3 b, float d = 0.05f) {
    return (a - b).magnitude() < d;
}

class FourPlayers : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so the tests can take an open
        // room for granted.
        ASSERT_TRUE(room.Open()) << room.error();
    }
    bool AllSeeAllHeroes() {
        return room.All([&](RoomPlayer& p) {
            // Only other players who are online are required: a player has no remote image of its
            // own hero, and one who was cut is not waited for. With four online that makes twelve
            // images.
            for (int j = 0; j < int(room.size()); ++j)
                if (&room[j] != &p && room[j].online() && !p.remoteHero(room[j].id())) return false;
            return true;
        });
    }

    RelayRoom room{4};
};

TEST_F(FourPlayers, EveryoneSeesEveryHeroMoveWithinATenthAndATenth) {
    ASSERT_TRUE(room.Start(0, "Level1"));
    ASSERT_TRUE(room.StepUntil([&] { return AllSeeAllHeroes(); }));
    const Vector3 spawn = room[0].engine->Find("HeroPlace")->transform().position();
    // The players move one after another, to x offsets 0, 2, 4 and 6 from the spawn, so that no
    // two are sent to the same spot.
    for (int i = 0; i < int(room.size()); ++i) {
        HeroScr* h = room[i].hero();
        ASSERT_NE(h, nullptr);
        // Into the open floor of the first room, each to its own spot.
        h->transform().SetPosition(spawn + Vector3(2.0f * float(i), 0.0f, 2.0f));
        room.StepAll();  // where the controller lets it stand
        // The position is read back after the step, since the controller may have shifted the hero
        // from where it was put. The others are compared with this place, not with the one asked
        // for.
        const Vector3 to = h->transform().position();
        // 0.2 s of game time: the receivers take every other state of the
        // broadcast, ten a second.
        const bool seen = room.StepUntil(
            [&] {
                // Heroes that spawned together still push each other a little.
                return room.All([&](RoomPlayer& p) {
                    if (&p == &room[i]) return true;
                    HeroScr* r = p.remoteHero(room[i].id());
                    // The target the image was last given is compared, not the place where the
                    // image stands. An image that does not exist yet counts as not seen.
                    return r && Near(r->TargetPosition, to, 0.75f);
                });
            },
            12);
        if (!seen) {
            for (int k = 0; k < int(room.size()); ++k)
                if (HeroScr* r = room[k].remoteHero(room[i].id()))
                    ADD_FAILURE() << "player " << k << " shows player " << i << " at target ("
                                  << r->TargetPosition.x << ", " << r->TargetPosition.z
                                  << "), last accepted at " << r->LastTime << ", now "
                                  << room[k].engine->time().fixedTime() << "; moved to (" << to.x
                                  << ", " << to.z << "), is at ("
                                  << h->transform().position().x << ", "
                                  << h->transform().position().z << ")";
        }
        EXPECT_TRUE(seen) << "player " << i << "'s move was not seen by everybody in 0.2 s";
    }
    // Names travel with the hero state.
    HeroScr* r = room[1].remoteHero(room[0].id());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Nickname, "host");
}

TEST_F(FourPlayers, HeroesStartSideBySideOnTheFloorAroundTheSpawn) {
    ASSERT_TRUE(room.Start(0, "Level1"));
    ASSERT_TRUE(room.StepUntil([&] { return AllSeeAllHeroes(); }));
    const Vector3 spawn = room[0].engine->Find("HeroPlace")->transform().position();
    // Room indexes need not follow the ids, so the player expected on the spawn is found by its
    // smallest id.
    int lowest = 0;
    for (int i = 1; i < int(room.size()); ++i)
        if (room[i].id() < room[lowest].id()) lowest = i;
    for (int i = 0; i < int(room.size()); ++i) {
        const Vector3 at = room[i].hero()->transform().position();
        const Vector3 flat(at.x - spawn.x, 0.0f, at.z - spawn.z);
        if (i == lowest)
            EXPECT_LT(flat.magnitude(), 0.3f) << "the first player starts on the spawn";
        else
            EXPECT_GT(flat.magnitude(), 1.0f) << "player " << i << " starts on the spawn";
        EXPECT_LT(flat.magnitude(), 4.0f) << "player " << i;
        // Height is measured against the first player's hero and not against the spawn marker.
        EXPECT_LT(std::fabs(at.y - room[lowest].hero()->transform().position().y), 0.3f)
            << "player " << i << " is not on the floor";
        // Starting at i + 1 compares each pair once, six pairs for four players.
        for (int j = i + 1; j < int(room.size()); ++j) {
            const Vector3 other = room[j].hero()->transform().position();
            EXPECT_GT(Vector3(at.x - other.x, 0.0f, at.z - other.z).magnitude(), 1.0f)
                << "players " << i << " and " << j << " start in one spot";
        }
    }
}

TEST_F(FourPlayers, AClientOpensTheLockedDoorWithTheSharedCard) {
    ASSERT_TRUE(room.Start(0, "Level1"));
    RoomPlayer& host = room[0];
    RoomPlayer& client = room[2];
    ItemsScr* hostDoor = LockedDoor(host);
    ASSERT_NE(hostDoor, nullptr);
    // The host holds the door's card; the inventory reaches everybody.
    host.gm->Items.emplace_back(ItemType::KeyCard, hostDoor->ItemKey);
    // The client's own copy of the inventory must hold the card before it uses the door, or its
    // OpenDoor would refuse.
    ASSERT_TRUE(room.StepUntil([&] {
        return room.All([](RoomPlayer& p) { return p.gm->Items.size() == 1; });
    }));
    // The client's "Use" on the door: its own copy opens at once, the host is asked.
    ItemsScr* door = ItemById(client, hostDoor->ID);
    ASSERT_NE(door, nullptr);
    client.gm->OpenDoor(&door->gameObject(), false);
    client.gm->SendUseItem(&door->gameObject());
    EXPECT_TRUE(door->IsOpened);
    // This waits for the full round trip: the host opens the real door and uses up the card, then
    // the open door and the empty inventory reach every player.
    ASSERT_TRUE(room.StepUntil([&] {
        return room.All([&](RoomPlayer& p) {
            ItemsScr* d = ItemById(p, hostDoor->ID);
            return d && d->IsOpened && p.gm->Items.empty();
        });
    }));
    EXPECT_TRUE(hostDoor->IsOpened);
}

TEST_F(FourPlayers, AChatLineWithAnyLettersArrivesIntact) {
    ASSERT_TRUE(room.Start(0, "Level1"));
    const std::string line = "Player2:Привет, Jörg! 你好 <b>x</b>";
    room[1].gm->SendChatText(line);
    // The angle brackets are dropped and everything else stays, the slash included, so "<b>x</b>"
    // is shown as "bx/b".
    const std::string shown = "Player2:Привет, Jörg! 你好 bx/b";
    ASSERT_TRUE(room.StepUntil([&] {
        // The sender is left out of the check; only the other three must show the line.
        return room.All([&](RoomPlayer& p) { return &p == &room[1] || p.gm->GetText == shown; });
    }));
}

TEST_F(FourPlayers, TheHostUsesTheExitAndEveryoneLoadsTheNextLevel) {
    ASSERT_TRUE(room.Start(0, "Level1"));
    RoomPlayer& host = room[0];
    ItemsScr* exit = FirstItem(host, [](const ItemsScr& it) { return it.IsExit; });
    ASSERT_NE(exit, nullptr);
    // A card is handed over only if the exit is locked, so the test holds for either kind of exit.
    if (exit->IsLocked) host.gm->Items.emplace_back(ItemType::KeyCard, exit->ItemKey);
    host.gm->OpenDoor(&exit->gameObject(), false);
    ASSERT_TRUE(room.StepUntil([&] {
        return room.All([](RoomPlayer& p) { return p.scene() == "Level2" && p.gm->IsIdsReady; });
    }));
    // The room now shows the stage.
    EXPECT_EQ(host.client->CurrentRoom->GameMode, "Stage 2");
}

TEST_F(FourPlayers, WhenTheHostIsCutTheSmallestIdTakesOverAndKeepsTheWorldGoing) {
    ASSERT_TRUE(room.Start(0, "Level1"));
    ASSERT_TRUE(room.StepUntil([&] { return AllSeeAllHeroes(); }));
    room.RunFor(1.0f);
    // The search starts at 1 because player 0 is the host about to be cut.
    int next = 1;
    for (int i = 2; i < int(room.size()); ++i)
        if (room[i].id() < room[next].id()) next = i;
    RoomPlayer& heir = room[next];
    // Kept before the cut, because the id is needed afterwards to check that this hero is gone
    // from the others.
    const int oldHost = room[0].id();

    room.Cut(0);
    ASSERT_TRUE(room.StepUntil([&] { return heir.gm->IsServer; }));
    const float promotedAt = heir.engine->time().time();
    // It announces itself; everybody else follows it.
    ASSERT_TRUE(room.StepUntil([&] {
        for (int i = 1; i < int(room.size()); ++i)
            if (i != next && room[i].match->ServerUserID != heir.id()) return false;
        return true;
    }));
    // Its broadcast starts within 0.2 s of the take-over.
    ASSERT_TRUE(room.StepUntil([&] {
        // Each remaining client must have got both kinds of state from the heir inside the window.
        // With a take-over at 12.0, a message at 12.2 counts and one at 12.3 does not, however
        // long the wait goes on.
        for (int i = 1; i < int(room.size()); ++i) {
            if (i == next) continue;
            bool items = false, monsters = false;
            for (const GotMessage& h : room[i].got)
                if (h.sender == heir.id() && h.at >= promotedAt && h.at <= promotedAt + 0.2f) {
                    // The flags add up over the messages, since items and monsters arrive as
                    // separate cases.
                    items |= h.caseNumber == int(protocol::Case::ItemState);
                    monsters |= h.caseNumber == int(protocol::Case::MonsterState);
                }
            if (!items || !monsters) return false;
        }
        return true;
    }, 20));
    // The old host's hero is gone; the monsters now move by the heir's path-finding.
    for (int i = 1; i < int(room.size()); ++i) EXPECT_EQ(room[i].remoteHero(oldHost), nullptr) << i;
    GameObject* mo = heir.engine->FindWithTag("Monsters");
    ASSERT_NE(mo, nullptr);
    auto* agent = mo->GetComponent<NavMeshAgent>();
    ASSERT_NE(agent, nullptr);
    // The heir's monster was a mirror until now, and a mirror does not path-find. Both switches
    // must be on before it can walk by itself.
    EXPECT_TRUE(agent->searchEnabled());
    EXPECT_TRUE(agent->canMove);
    const Vector3 before = mo->transform().position();
    room.RunFor(2.0f);
    EXPECT_GT((mo->transform().position() - before).magnitude(), 0.5f) << "the monster stood still";
    // The clients' copies follow the heir's monster.
    const int32_t monsterId = mo->GetComponent<MonsterAiScr>()->ID;
    for (int i = 1; i < int(room.size()); ++i) {
        if (i == next) continue;
        for (GameObject* o : room[i].engine->FindGameObjectsWithTag("Monsters"))
            if (auto* ai = o->GetComponent<MonsterAiScr>(); ai->ID == monsterId)
                EXPECT_LT((ai->TargetPosition - mo->transform().position()).magnitude(), 2.0f) << i;
    }
}

TEST_F(FourPlayers, APlayerWhoDropsAndRejoinsGetsItsProgressBack) {
    ASSERT_TRUE(room.Start(0, "Level1"));
    RoomPlayer& p = room[3];
    p.gm->Lives = 2;
    p.gm->EnergyBatteries = 1;
    p.gm->OxygenBalloons = 2;
    p.gm->Energy = 37.5f;
    p.gm->Oxygen = 120.0f;
    // The progress is saved every 5 s during a stage.
    ASSERT_TRUE(room.StepUntil([&] {
        return p.gm->_ServerSaveList && !p.gm->_ServerSaveList->SavedServers.empty() &&
               p.gm->_ServerSaveList->SavedServers[0].Lives == 2;
    }, 400));
    // A copy, so that later changes to the list cannot alter what the restored values are compared
    // with.
    const ServerSave saved = p.gm->_ServerSaveList->SavedServers[0];
    EXPECT_EQ(saved.RoomName, room.code());

    room.Cut(3);
    // The player must be back in the menu and out of multiplayer before it joins again; otherwise
    // the later wait for Level1 could be met by the session it is leaving.
    ASSERT_TRUE(room.StepUntil([&] { return p.scene() == "MainMenu" && !p.gm->IsMultiplayer; }));
    ASSERT_TRUE(room.Join(3));
    // The host brings the returning player into its level, where its values come back.
    ASSERT_TRUE(room.StepUntil([&] { return p.scene() == "Level1" && p.gm->IsIdsReady; }));
    room.StepAll();
    EXPECT_TRUE(p.gm->restoredOnLastLoad());
    EXPECT_EQ(p.gm->Lives, 2);
    EXPECT_EQ(p.gm->EnergyBatteries, 1);
    EXPECT_EQ(p.gm->OxygenBalloons, 2);
    // Energy and oxygen are compared with what was saved, not with the 37.5 and 120 set above,
    // because they may have changed before the save was made.
    EXPECT_NEAR(p.gm->Energy, saved.Energy, 0.5f);
    EXPECT_NEAR(p.gm->Oxygen, saved.Oxygen, 0.5f);
}

// A level with a wardrobe, for the wardrobe handshake.
constexpr const char* kWardrobeMap =
    "#########\n"
    "#S.f....#\n"
    "#...W...#\n"
    "#...w...#\n"
    "#########\n";

// A plain TEST, because the fixture's room always has four players and no map of its own.
TEST(WardrobeRoom, AWardrobeGrantedToOneIsRefusedToAnother) {
    RelayRoom room(3, RelayRoom::QuietRelay(), {kWardrobeMap, ""});
    ASSERT_TRUE(room.Open());
    ASSERT_TRUE(room.Start(0, "RoomLevel"));
    ItemsScr* hostShkaf = FirstItem(room[0], [](const ItemsScr& it) { return it.IsShkaf; });
    ASSERT_NE(hostShkaf, nullptr);
    // Both clients ask in the same frame.
    for (int i : {1, 2}) {
        ItemsScr* s = ItemById(room[i], hostShkaf->ID);
        ASSERT_NE(s, nullptr);
        room[i].gm->SendAskShkaf(&s->gameObject());
    }
    ASSERT_TRUE(room.StepUntil([&] { return room[1].hero()->IsInShkaf || room[2].hero()->IsInShkaf; }));
    // The wait above ends with the first grant. This extra half second gives a wrong second grant
    // time to arrive and be caught below.
    room.RunFor(0.5f);
    EXPECT_TRUE(hostShkaf->IsBusy);
    // Unequal flags mean one hides and the other does not; both hiding or neither hiding would
    // fail.
    EXPECT_NE(room[1].hero()->IsInShkaf, room[2].hero()->IsInShkaf) << "exactly one may hide";
}

}  // namespace
}  // namespace karvoth::testing
