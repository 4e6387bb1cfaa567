#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "support/GameWorld.h"
#include "engine/audio/AudioSource.h"
#include "engine/ui/Ui.h"
#include "net/ServerSaveList.h"
#include "engine/render/PostProcessVolume.h"
#include "monsters/MonsterAiScr.h"
#include "player/HeroScr.h"
#include "world/ItemsScr.h"

namespace karvoth::testing {
namespace {

std::vector<float> Weights(GeneralScr* g) {
    std::vector<float> w;
    for (auto* v : g->gameObject().GetComponents<PostProcessVolume>()) w.push_back(v->weight);
    return w;
}

std::string BackgroundClip(GeneralScr* g) {
    auto sources = g->gameObject().GetComponents<AudioSource>();
    return sources.size() > 1 && sources[1]->clip ? sources[1]->clip->name() : "";
}

TEST(SceneLoad, MainMenuPlaysTheMenuTrackWithAllVolumesOff) {
    GameWorld w;
    w.Boot("Level1");
    w.Go("MainMenu");
    GeneralScr* g = w.gm();
    EXPECT_EQ(BackgroundClip(g), "MenuMusic");
    EXPECT_EQ(Weights(g), (std::vector<float>{0, 0, 0}));
    EXPECT_FALSE(g->IsIdsReady);
    EXPECT_FALSE(g->CurrentHero);
    EXPECT_FALSE(w.engine().platform().multiTouchEnabled);
}

TEST(SceneLoad, LevelPlacesTheHeroAtItsSpawnFacingTheMarker) {
    GameWorld w;
    w.Boot();
    w.gm()->Lives = 1;
    w.gm()->Energy = 5;
    w.gm()->Oxygen = 5;
    w.gm()->EnergyBatteries = 3;
    w.gm()->Items.emplace_back(1, 1);
    w.Go("Level1");
    GeneralScr* g = w.gm();
    ASSERT_TRUE(g->CurrentHero);
    GameObject* place = w.engine().Find("HeroPlace");
    ASSERT_NE(place, nullptr);
    Vector3 hero = g->CurrentHero->transform().position();
    EXPECT_NEAR(Vector3::Distance(hero, place->transform().position()), 0.0f, 1e-4f);
    // Facing: the yaw of the direction to the marker's first child.
    Vector3 to = place->transform().GetChild(0)->position() - hero;
    float yaw = std::atan2(to.x, to.z) * 57.29578f;
    float got = g->CurrentHero->transform().eulerAngles().y;
    EXPECT_NEAR(std::remainder(got - yaw, 360.0f), 0.0f, 0.01f);
    EXPECT_EQ(g->CurrentHero->tag(), "Heroes");

    EXPECT_EQ(g->Lives, 4);
    // Full again, less the one frame of play that has run since the load.
    EXPECT_NEAR(g->Energy, g->EnergyMax - kDt, 1e-3f);
    EXPECT_NEAR(g->Oxygen, g->OxygenMax - kDt, 1e-3f);
    EXPECT_EQ(g->EnergyBatteries, 0);
    EXPECT_TRUE(g->Items.empty());
    EXPECT_EQ(BackgroundClip(g), "LevelMusic");
    EXPECT_EQ(Weights(g), (std::vector<float>{0, 0, 1}));
    EXPECT_TRUE(w.engine().platform().multiTouchEnabled);
}

TEST(SceneLoad, ItemsGetIdentitiesAtOnceAndMonstersAfterATenthOfASecond) {
    GameWorld w;
    w.Boot();
    w.gm()->GoToScene("Level3", 0);
    w.engine().Step(kDt);  // the load happens at the end of this frame
    GeneralScr* g = w.gm();
    EXPECT_TRUE(g->IsIdsReady);
    auto items = w.engine().FindGameObjectsWithTag("Items");
    ASSERT_FALSE(items.empty());
    std::set<int> ids;
    for (GameObject* o : items) ids.insert(o->GetComponent<ItemsScr>()->ID);
    EXPECT_EQ(ids.size(), items.size());
    EXPECT_EQ(*ids.begin(), 1);
    EXPECT_EQ(*ids.rbegin(), static_cast<int>(items.size()));
    EXPECT_EQ(g->IDCounter, static_cast<int>(items.size()));

    auto monsters = w.engine().FindGameObjectsWithTag("Monsters");
    ASSERT_EQ(monsters.size(), 4u);
    for (GameObject* m : monsters) EXPECT_EQ(m->GetComponent<MonsterAiScr>()->ID, -1);
    w.Run(0.12f);
    std::set<int> mids;
    for (GameObject* m : monsters) mids.insert(m->GetComponent<MonsterAiScr>()->ID);
    EXPECT_EQ(mids, (std::set<int>{1, 2, 3, 4}));
}

TEST(SceneLoad, IdentitiesFollowTheWrappedKeyOrderNotTheSearchOrder) {
    // Cells are 2 units: lines 2, 3, 4 lie at z 3, 5, 7, so ZZ is 30, 50, 70
    // and ZZ x 1e8 wraps to about -1.29e9, +0.71e9 and -1.59e9. The battery
    // of line 4 thus comes first although the search finds it last.
    GameWorld w;
    w.LoadMap(
        "#####\n"
        "#Sbf#\n"
        "#.b.#\n"
        "#.b.#\n"
        "#####\n");
    auto items = w.engine().FindGameObjectsWithTag("Items");
    ASSERT_EQ(items.size(), 3u);
    std::vector<int> ids;
    for (GameObject* o : items) ids.push_back(o->GetComponent<ItemsScr>()->ID);
    EXPECT_EQ(ids, (std::vector<int>{2, 3, 1}));
}

TEST(SceneLoad, ItemsOnTheSameTenthsTakeTheirIdentitiesInSearchOrder) {
    // "A" and "B" differ by 0.02 units: their keys are equal, so the one the
    // scene search finds first gets the lower identity. A third item with a
    // smaller key goes first either way.
    for (bool aFirst : {true, false}) {
        GameWorld w;
        w.Boot();
        auto list = w.engine().scenes().buildList();
        list.push_back("TwinLevel");
        w.engine().scenes().SetBuildList(list);
        w.engine().scenes().RegisterBuilder("TwinLevel", [aFirst](Engine& e) {
            e.Instantiate(e.templates().Get("GeneralObj"));
            auto item = [&e](const char* name, Vector3 p) {
                GameObject* o = e.CreateGameObject(name);
                o->SetTag("Items");
                o->transform().SetPosition(p);
                o->AddComponent<ItemsScr>();
            };
            item("Low", Vector3(0.5f, 0.0f, 0.5f));
            item(aFirst ? "A" : "B", Vector3(aFirst ? 1.01f : 1.03f, 0.0f, 1.0f));
            item(aFirst ? "B" : "A", Vector3(aFirst ? 1.03f : 1.01f, 0.0f, 1.0f));
        });
        w.Go("TwinLevel");
        auto id = [&](const char* n) { return w.engine().Find(n)->GetComponent<ItemsScr>()->ID; };
        EXPECT_EQ(id("Low"), 1);
        EXPECT_EQ(id("A"), aFirst ? 2 : 3);
        EXPECT_EQ(id("B"), aFirst ? 3 : 2);
    }
}

TEST(SceneLoad, ALevelWithoutSpawnGetsNoHero) {
    GameWorld w;
    w.Boot();
    // A scene that is a level by name but has no map at all.
    auto list = w.engine().scenes().buildList();
    list.push_back("EmptyLevel");
    w.engine().scenes().SetBuildList(list);
    w.engine().scenes().RegisterBuilder(
        "EmptyLevel", [](Engine& e) { e.Instantiate(e.templates().Get("GeneralObj")); });
    w.Go("EmptyLevel");
    EXPECT_FALSE(w.gm()->CurrentHero);
    EXPECT_TRUE(w.gm()->IsIdsReady);
    EXPECT_EQ(BackgroundClip(w.gm()), "LevelMusic");
}

TEST(SceneLoad, UnloadClearsIdsReadyAndTheLobbyIsALevel) {
    GameWorld w;
    w.Boot("Level1");
    EXPECT_TRUE(w.gm()->IsIdsReady);
    w.gm()->OnSceneUnload(w.engine().scenes().activeScene());
    EXPECT_FALSE(w.gm()->IsIdsReady);
    w.Go("LobbyLevel");
    EXPECT_TRUE(w.gm()->CurrentHero);
    EXPECT_TRUE(w.gm()->IsIdsReady);
    EXPECT_EQ(BackgroundClip(w.gm()), "LevelMusic");
}

// The saved progress of a room comes back when its level loads again.
class RejoinRestore : public ::testing::Test {
protected:
    void SetUp() override {
        w.Boot();
        g = w.gm();
        g->IsMultiplayer = true;
        ASSERT_TRUE(g->_ServerSaveList);
        // Saved on Level2 (build index 3) in this room, then the room entered again.
        g->_ServerSaveList->AddServer("", 3, 2, true, 1, 3, 40.0f, 50.0f);
        g->_ServerSaveList->LockServer("");
    }
    const ServerSave& record() const { return g->_ServerSaveList->SavedServers.at(0); }
    GameWorld w;
    GeneralScr* g = nullptr;
    // The death sequence of a rejoin kills the hero half a second in.
    bool heroDiesSoon() {
        w.Run(0.6f);
        GameObject* hero = g->CurrentHero.get();
        return hero && hero->GetComponent<HeroScr>()->IsDie;
    }
};

TEST_F(RejoinRestore, ALevelOfAMultiplayerGameRestoresTheSavedProgress) {
    w.Go("Level2");
    EXPECT_TRUE(g->restoredOnLastLoad());
    EXPECT_EQ(g->Lives, 2);
    EXPECT_EQ(g->EnergyBatteries, 1);
    EXPECT_EQ(g->OxygenBalloons, 3);
    // As saved, less the one frame of play that has run since the load.
    EXPECT_NEAR(g->Energy, 40.0f - kDt, 1e-3f);
    EXPECT_NEAR(g->Oxygen, 50.0f - kDt, 1e-3f);
    EXPECT_TRUE(record().IsLoaded);
    EXPECT_TRUE(heroDiesSoon()) << "left while dead, comes back dead";
}

TEST_F(RejoinRestore, AnotherLevelRestoresNothingButMarksTheRecordLoaded) {
    w.Go("Level1");
    EXPECT_FALSE(g->restoredOnLastLoad());
    EXPECT_EQ(g->Lives, 4);
    EXPECT_TRUE(record().IsLoaded);
    EXPECT_FALSE(heroDiesSoon());
}

TEST_F(RejoinRestore, NotInTheLobbyNorOnARestart) {
    w.Go("LobbyLevel");
    EXPECT_FALSE(record().IsLoaded);
    g->IsRestart = true;
    w.Go("Level2");
    EXPECT_FALSE(g->restoredOnLastLoad());
    EXPECT_FALSE(record().IsLoaded);
    EXPECT_EQ(g->Lives, 4);
    EXPECT_FALSE(g->IsRestart);  // lives until the load completes
}

// Key consistency check over a level with a door, a safe and their keys.
class CheckBugKeysTest : public ::testing::Test {
protected:
    GameWorld w;
    void Load(const std::string& side) {
        w.LoadMap(
            "#######\n"
            "#S.f..#\n"
            "#.k.s.#\n"
            "###D###\n"
            "#..T..#\n"
            "###d###\n"
            "#.....#\n"
            "#######\n",
            side);
    }
};

TEST_F(CheckBugKeysTest, AddsAMissingKeyCardOnce) {
    Load("3:3 key=1\n3:5 key=2\n4:4 key=3\n5:4 key=2\n6:4 key=4\n");
    GeneralScr* g = w.gm();
    g->CheckBugKeys();
    // Door 3 has no card in the world; the type-11 door 4 is not checked;
    // the safe's key 2 lies in the world.
    EXPECT_EQ(g->Items, (std::vector<Item>{Item(1, 3)}));
    g->CheckBugKeys();
    EXPECT_EQ(g->Items.size(), 1u);
}

TEST_F(CheckBugKeysTest, KeepsWhatIsInTheWorldOrHeldAndSkipsOpenedLocks) {
    Load("3:3 key=3\n3:5 key=9\n4:4 key=3\n5:4 key=2\n");
    GeneralScr* g = w.gm();
    g->Items.emplace_back(2, 2);  // the safe's key is already held
    g->CheckBugKeys();
    EXPECT_EQ(g->Items, (std::vector<Item>{Item(2, 2)}));

    // An opened door needs no key any more.
    // The door's card leaves the world and the door is open: nothing is added.
    int cards = 0, doors = 0;
    for (GameObject* o : w.engine().FindGameObjectsWithTag("Items"))
        if (auto* it = o->GetComponent<ItemsScr>(); it->ItemIdx == 1) {
            w.engine().Destroy(o);
            ++cards;
        }
    w.engine().Step(kDt);
    for (GameObject* o : w.engine().FindGameObjectsWithTag("Items"))
        if (auto* it = o->GetComponent<ItemsScr>(); it->ItemIdx == 10) {
            it->IsOpened = true;
            ++doors;
        }
    ASSERT_EQ(cards, 1);
    ASSERT_EQ(doors, 1);
    g->CheckBugKeys();
    EXPECT_EQ(g->Items, (std::vector<Item>{Item(2, 2)}));
}

// An unlocked door or safe needs no key: the exit door (never marked
// opened) and unlocked doors used to hand a new host a phantom card "AAA".
TEST_F(CheckBugKeysTest, UnlockedDoorsAndSafesNeedNoKey) {
    Load("3:3 key=1\n3:5 key=2\n");  // door and safe without a key
    GeneralScr* g = w.gm();
    g->CheckBugKeys();
    EXPECT_TRUE(g->Items.empty());
}

TEST(CheckBugKeysShipped, ANewHostOnAFreshShippedLevelGainsNoKey) {
    for (const char* level : {"Level1", "Level2", "Level3", "LobbyLevel"}) {
        GameWorld w;
        w.Boot(level);
        w.gm()->CheckBugKeys();
        EXPECT_TRUE(w.gm()->Items.empty()) << level << " gave " << w.gm()->Items.size();
    }
}

}  // namespace
}  // namespace karvoth::testing

namespace karvoth::testing {
namespace {

// Leaving the last level is not a dead end: the end screen says the game is
// won and its buttons lead back to the menu or quit.
TEST(SceneLoad, TheEndScreenLeadsBackToTheMenuOrQuits) {
    GameWorld w;
    w.Boot("Level3");
    w.gm()->LoadNextLevel();
    w.engine().Step(1.0f / 60.0f);
    w.engine().Step(1.0f / 60.0f);
    ASSERT_EQ(w.engine().scenes().activeSceneName(), "EndGame");
    GameObject* title = w.engine().Find("Title");
    ASSERT_NE(title, nullptr);
    ASSERT_NE(title->GetComponent<Text>(), nullptr);
    EXPECT_EQ(title->GetComponent<Text>()->text(), "YOU GOT OUT");

    GameObject* quit = w.engine().Find("QuitBt");
    ASSERT_NE(quit, nullptr);
    quit->GetComponent<Button>()->Press();
    EXPECT_TRUE(w.engine().platform().quitRequested());

    GameObject* menu = w.engine().Find("MenuBt");
    ASSERT_NE(menu, nullptr);
    menu->GetComponent<Button>()->Press();
    w.engine().Step(1.0f / 60.0f);
    w.engine().Step(1.0f / 60.0f);
    EXPECT_EQ(w.engine().scenes().activeSceneName(), "MainMenu");
}

}  // namespace
}  // namespace karvoth::testing
