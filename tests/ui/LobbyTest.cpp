// The lobby side of the game manager without a relay: the room list of the
// main menu, a player leaving, and taking over as host in the lobby.
#include <gtest/gtest.h>

#include "support/GameWorld.h"
#include "engine/ui/Text.h"
#include "ui/ServerBtScr.h"
#include "player/HeroScr.h"
#include "ui/CanvasMenuScr.h"
#include "ui/CanvasScr.h"

namespace karvoth::testing {
namespace {

std::vector<std::string> Labels(GameObject& entry) {
    std::vector<std::string> out;
    for (int i = 0; i < 3 && i < entry.transform().childCount(); ++i)
        if (auto* t = entry.transform().GetChild(i)->gameObject().GetComponent<Text>())
            out.push_back(t->text());
    return out;
}

// The second list differs from the first in both length and names, so either kind of stale result
// fails: appending would leave 3 + 2 = 5 children, and overwriting in place without removal would
// leave 3.
TEST(RoomList, ANewListReplacesTheEntriesShownWithOneButtonPerRoom) {
    GameWorld w;
    w.Boot("MainMenu");
    GeneralScr* g = w.gm();
    // The list page has to be open before rooms arrive; on page "0" the same call leaves the list
    // empty, as the next test shows.
    g->LoadMenu("1");
    auto* menu = w.engine().Find("Canvas")->GetComponent<CanvasMenuScr>();
    ASSERT_TRUE(menu && menu->ListOfServersContent);
    Transform& list = menu->ListOfServersContent->transform();
    std::vector<Room> three = {Room("11111", "", "Lobby", 4, true), Room("22222", "", "Lobby", 4, true),
                               Room("33333", "", "Stage 2", 4, true)};
    g->OnGetRooms(three);
    w.engine().Step(kDt);
    ASSERT_EQ(list.childCount(), 3);

    Room a("44444", "", "Stage 3", 4, true);
    // The player count is set apart from the constructor, whose 4 is the capacity, so the label
    // "1/4" draws on both values.
    a.PlayersCount = 1;
    Room b("55555", "", "Lobby", 4, true);
    b.PlayersCount = 2;
    std::vector<Room> two = {a, b};
    g->OnGetRooms(two);
    w.engine().Step(kDt);
    // The count is read only after a second frame, so the old entries need not vanish within the
    // first.
    w.engine().Step(kDt);
    ASSERT_EQ(list.childCount(), 2);
    GameObject& first = list.GetChild(0)->gameObject();
    ASSERT_NE(first.GetComponent<ServerBtScr>(), nullptr);
    EXPECT_EQ(first.GetComponent<ServerBtScr>()->Name, "44444");
    EXPECT_EQ(Labels(first), (std::vector<std::string>{"44444", "Stage 3", "1/4"}));
    EXPECT_EQ(Labels(list.GetChild(1)->gameObject()),
              (std::vector<std::string>{"55555", "Lobby", "2/4"}));
}

TEST(RoomList, AListArrivingOnAnotherPageIsIgnored) {
    GameWorld w;
    w.Boot("MainMenu");
    GeneralScr* g = w.gm();
    g->LoadMenu("0");
    auto* menu = w.engine().Find("Canvas")->GetComponent<CanvasMenuScr>();
    std::vector<Room> one = {Room("11111", "", "Lobby", 4, true)};
    g->OnGetRooms(one);
    w.engine().Step(kDt);
    EXPECT_EQ(menu->ListOfServersContent->transform().childCount(), 0);
}

TEST(Lobby, APlayerLeavingTakesItsHeroAway) {
    GameWorld w;
    w.Boot("Level1");
    GeneralScr* g = w.gm();
    g->IsMultiplayer = true;
    // The level already holds the local hero, so this second one, made from the same prefab,
    // brings the tagged heroes to 2.
    GameObject* other = w.engine().Instantiate(g->HeroToCreate, Vector3(3, 0, 3), Quaternion::identity());
    auto* h = other->GetComponent<HeroScr>();
    // The hero is marked as a remote player's and given an id, since OnUserLeft receives nothing
    // but an id to find it by.
    h->IsClient = true;
    h->PlayerID = 12;
    h->Nickname = "Vera";
    w.engine().Step(kDt);
    g->OnUserLeft(99);  // nobody's hero
    // Each departure gets a frame before the heroes are counted. The unknown id 99 must leave 2,
    // which shows that removal goes by id and does not just take any remote hero.
    w.engine().Step(kDt);
    EXPECT_EQ(w.engine().FindGameObjectsWithTag("Heroes").size(), 2u);
    g->OnUserLeft(12);
    w.engine().Step(kDt);
    EXPECT_EQ(w.engine().FindGameObjectsWithTag("Heroes").size(), 1u);
    // The local hero is never taken for a leaving player's.
    ASSERT_TRUE(g->CurrentHero);
}

TEST(Lobby, TakingOverInTheLobbyShowsTheStageSelection) {
    GameWorld w;
    w.Boot("LobbyLevel");
    GeneralScr* g = w.gm();
    g->IsMultiplayer = true;
    auto* hud = w.engine().Find("Canvas")->GetComponent<CanvasScr>();
    ASSERT_TRUE(hud && hud->StageSelect);
    w.engine().Step(kDt);
    // Checked before the takeover as well, since a selection that was visible from the start would
    // let the last expectation pass without proving anything.
    EXPECT_FALSE(hud->StageSelect->activeSelf());
    g->OnChangeServerToMe();
    w.engine().Step(kDt);
    EXPECT_TRUE(g->IsServer);
    EXPECT_TRUE(hud->StageSelect->activeSelf());
}

}  // namespace
}  // namespace karvoth::testing
