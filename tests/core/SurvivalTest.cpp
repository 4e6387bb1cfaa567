// The survival loop of the local player through the real frame loop:
// oxygen, flashlight energy, the hunting-monster alarm, death and revival
// effects, the cursor lock, the inventory row.
#include <gtest/gtest.h>

#include "support/GameWorld.h"
#include "engine/audio/AudioRecorder.h"
#include "engine/audio/AudioSystem.h"
#include "engine/input/InputSystem.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/PostProcessVolume.h"
#include "engine/render/StaticBatch.h"
#include "engine/render/TextMesh.h"
#include "monsters/MonsterAiScr.h"
#include "net/ServerSaveList.h"
#include "player/HeroScr.h"
#include "ui/CanvasScr.h"
#include "world/InvItemScr.h"
#include "world/ItemsScr.h"

namespace karvoth::testing {
namespace {

constexpr const char* kRoom =
    "#######\n"
    "#S.f..#\n"
    "#..c..#\n"
    "#.....#\n"
    "#######\n";

// Each test gets a fresh world holding this one small room with a living hero in it. The tests set
// fields on the game state by hand, step the engine, and then read back the fields, the recorded
// sounds and the effect weights.
class Survival : public ::testing::Test {
protected:
    GameWorld w;
    GeneralScr* g = nullptr;

    void SetUp() override {
        w.LoadMap(kRoom);
        g = w.gm();
        ASSERT_NE(g, nullptr);
        ASSERT_TRUE(g->CurrentHero);
        // Sounds made while the map loads are dropped, so the counts from Heard start at zero in
        // every test.
        Rec().Clear();
    }
    AudioRecorder& Rec() { return Audio(w.engine()).recorder(); }
    size_t Heard(const char* clip) { return Rec().CountOf(clip); }
    HeroScr* Hero() { return g->CurrentHero->GetComponent<HeroScr>(); }
    // Picks an effect volume by its order among the components on the game state's object: 0 is
    // the hunt alert, 1 is the death effect. Adding a volume ahead of them shifts both; a missing
    // one throws from at().
    float Weight(size_t i) {
        return g->gameObject().GetComponents<PostProcessVolume>().at(i)->weight;
    }
    // A monster whose own behaviour is held still, so the test decides its target.
    MonsterAiScr* AddMonster(int32_t type) {
        GameObject* m = w.engine().CreateGameObject("TestMonster");
        m->SetTag("Monsters");
        m->transform().SetPosition(Vector3(9, 0, 5));
        auto* ai = m->AddComponent<MonsterAiScr>();
        ai->TypeOfMonster = type;
        ai->SetEnabled(false);
        return ai;
    }
};

// Air falls by one unit a second, within 0.02 for frame rounding. At zero with a balloon in hand,
// a single frame must play the sound, spend the balloon and leave the air at exactly its maximum,
// so nothing is drained after the refill in that frame and the hero does not die.
TEST_F(Survival, OxygenRunsDownEveryFrameAndABalloonRefillsItAtZero) {
    const float start = g->Oxygen;
    w.Run(1.0f);
    EXPECT_NEAR(g->Oxygen, start - 1.0f, 0.02f);

    g->OxygenBalloons = 1;
    g->Oxygen = 0.0f;
    w.engine().Step(kDt);
    EXPECT_EQ(Heard("OxygenBalloon"), 1u);
    EXPECT_EQ(g->Oxygen, g->OxygenMax);
    EXPECT_EQ(g->OxygenBalloons, 0);
    EXPECT_FALSE(Hero()->IsDie);
}

// Half a tank keeps both runs well away from the empty case, which has rules of its own. With the
// light off the value must not move at all, hence the exact comparison.
TEST_F(Survival, EnergyRunsDownOnlyWhileTheLightIsOn) {
    g->Energy = 50.0f;
    Hero()->IsLight = false;
    w.Run(1.0f);
    EXPECT_EQ(g->Energy, 50.0f);
    Hero()->IsLight = true;
    w.Run(1.0f);
    EXPECT_NEAR(g->Energy, 49.0f, 0.02f);
}

// Setting IsLight stands for the player's switch; the next frame turns it off again, however often
// it is tried.
TEST_F(Survival, AnEmptyFlashlightWithoutBatteryCannotBeSwitchedOn) {
    g->Energy = 0.0f;  // exactly empty, light on
    g->EnergyBatteries = 0;
    Hero()->IsLight = true;
    w.engine().Step(kDt);
    EXPECT_FALSE(Hero()->IsLight);
    Hero()->IsLight = true;  // the player tries again
    w.engine().Step(kDt);
    EXPECT_FALSE(Hero()->IsLight);
    EXPECT_EQ(Heard("BatteryUsed"), 0u);
}

TEST_F(Survival, ABatterySwapsAtOnceWhenEmptyAndTheLightComesBackHalfASecondLater) {
    g->Energy = 0.0f;
    g->EnergyBatteries = 2;
    Hero()->IsLight = false;  // switched off while empty: it still comes back on
    w.engine().Step(kDt);
    EXPECT_EQ(Heard("BatteryUsed"), 1u);
    EXPECT_EQ(g->Energy, g->EnergyMax);
    EXPECT_EQ(g->EnergyBatteries, 1);
    EXPECT_FALSE(Hero()->IsLight);
    // 0.45 s is just short of the half second and the further 0.1 s takes it to 0.55 s, so the two
    // checks bracket the moment the light returns.
    w.Run(0.45f);
    EXPECT_FALSE(Hero()->IsLight);
    w.Run(0.1f);
    EXPECT_TRUE(Hero()->IsLight);
}

TEST_F(Survival, TheLightDoesNotComeBackForADeadHero) {
    g->Energy = 0.0f;
    g->EnergyBatteries = 1;
    w.engine().Step(kDt);
    // The hero dies after the frame that used the battery, while the return of the light is still
    // pending. Running 0.6 s goes past the half second at which it would have come on.
    Hero()->IsDie = true;
    w.Run(0.6f);
    EXPECT_FALSE(Hero()->IsLight);
}

TEST_F(Survival, NothingRunsDownForADeadHero) {
    Hero()->IsDie = true;
    const float o = g->Oxygen, e = g->Energy;
    w.Run(1.0f);
    EXPECT_EQ(g->Oxygen, o);
    EXPECT_EQ(g->Energy, e);
}

TEST(SurvivalLobby, NothingRunsDownInTheLobbyButTheCursorIsLocked) {
    GameWorld w;
    w.Boot("LobbyLevel");
    GeneralScr* g = w.gm();
    ASSERT_TRUE(g->CurrentHero);
    const float o = g->Oxygen, e = g->Energy;
    w.Run(2.0f);
    EXPECT_EQ(g->Oxygen, o);
    EXPECT_EQ(g->Energy, e);
    EXPECT_TRUE(Input(w.engine()).cursorLocked());
}

TEST_F(Survival, TheCursorIsFreeWhileAWindowIsOpenOrOnAPhone) {
    w.engine().Step(kDt);
    EXPECT_TRUE(Input(w.engine()).cursorLocked());
    // The "Windows" tag is what frees the cursor here; the object has no components that the test
    // adds.
    GameObject* window = w.engine().CreateGameObject("Pause");
    window->SetTag("Windows");
    w.engine().Step(kDt);
    EXPECT_FALSE(Input(w.engine()).cursorLocked());
    w.engine().Destroy(window);
    w.engine().Step(kDt);
    w.engine().Step(kDt);
    EXPECT_TRUE(Input(w.engine()).cursorLocked());
    // No window is open at this point, so the phone flag alone must release the cursor.
    g->IsMobile = true;
    w.engine().Step(kDt);
    EXPECT_FALSE(Input(w.engine()).cursorLocked());
}

// The alert weight climbs by one a second: about 0.5 after half a second, then held at exactly 1
// after 1.5 s instead of running past it. A monster without a target does not count as a hunt.
TEST_F(Survival, AHuntRaisesTheAlarmOnceAndTheAlertFadesInOverASecond) {
    MonsterAiScr* m = AddMonster(1);
    w.engine().Step(kDt);
    EXPECT_FALSE(g->IsMonsterSee);
    m->TargetTr = g->CurrentHero.get();
    w.Run(0.5f);
    EXPECT_TRUE(g->IsMonsterSee);
    EXPECT_EQ(g->MonsterWhichSee.get(), &m->gameObject());
    EXPECT_EQ(Heard("MonsterAlarm"), 1u);
    EXPECT_NEAR(Weight(0), 0.5f, 0.03f);
    w.Run(1.0f);
    EXPECT_EQ(Weight(0), 1.0f);
    EXPECT_EQ(Heard("MonsterAlarm"), 1u) << "once per hunt, not every frame";

    // Losing the target drops the alert to zero within one frame, with no fade out, and rearms the
    // alarm for the next hunt.
    m->TargetTr.reset();
    w.engine().Step(kDt);
    EXPECT_FALSE(g->IsMonsterSee);
    EXPECT_EQ(Weight(0), 0.0f);
    m->TargetTr = g->CurrentHero.get();
    w.engine().Step(kDt);
    EXPECT_EQ(Heard("MonsterAlarm"), 2u) << "a new hunt sounds again";
}

// The hunt is still registered in IsMonsterSee; only the sound and the alert are left out. One
// second is long enough for a fade to have become plain to see.
TEST_F(Survival, AMonsterOfTypeThreeHuntsSilently) {
    MonsterAiScr* m = AddMonster(3);
    m->TargetTr = g->CurrentHero.get();
    w.Run(1.0f);
    EXPECT_TRUE(g->IsMonsterSee);
    EXPECT_EQ(Heard("MonsterAlarm"), 0u);
    EXPECT_EQ(Weight(0), 0.0f);
}

TEST_F(Survival, DeathRefillsAndShowsTheCapsulesThroughWallsWhileLivesRemain) {
    GameObject* capsule = w.engine().FindWithTag("Items");
    ASSERT_NE(capsule, nullptr);
    ItemsScr* cap = ItemOf(capsule);
    ASSERT_TRUE(cap->IsCapsula);
    ASSERT_TRUE(cap->ThroughWallsMat);
    // Reads the material on one of the capsule's two parts, child 0 or child 1, afresh at each
    // call, so the same helper serves before the death, after it and after the revival.
    auto surface = [&](int child) {
        return capsule->transform().GetChild(child)->gameObject().GetComponent<MeshRenderer>()
            ->sharedMaterial();
    };
    w.engine().Step(kDt);
    ASSERT_EQ(surface(0), cap->StartMaterial);
    // A revive gives both parts the first one's surface: they must look alike.
    auto renderer = [&](int child) {
        return capsule->transform().GetChild(child)->gameObject().GetComponent<MeshRenderer>();
    };
    ASSERT_TRUE(surface(1));
    EXPECT_TRUE(SurfaceKey::Of(*renderer(0), *surface(0)) == SurfaceKey::Of(*renderer(1), *surface(1)));
    // The capsule's frame, an object of its own, keeps its own surfaces throughout.
    GameObject* frameObj = w.engine().Find("CapsulaFrame_3_4");
    ASSERT_NE(frameObj, nullptr);
    const std::vector<MeshRenderer*> frameParts = frameObj->GetComponentsInChildren<MeshRenderer>(true);
    ASSERT_FALSE(frameParts.empty());
    std::vector<std::shared_ptr<Material>> frame;
    for (MeshRenderer* r : frameParts) frame.push_back(r->sharedMaterial());
    // Compares pointers, not looks: a frame part given an identical copy of its material would
    // count as changed.
    auto frameKept = [&] {
        for (size_t i = 0; i < frameParts.size(); ++i)
            if (frameParts[i]->sharedMaterial() != frame[i]) return false;
        return true;
    };

    g->Oxygen = 3.0f;
    g->Energy = 1.0f;
    // HeroDie is called directly here, so the dead flag is set by hand first, and cleared by hand
    // before HeroRevive.
    Hero()->IsDie = true;
    g->HeroDie();
    EXPECT_EQ(g->Oxygen, g->OxygenMax);
    EXPECT_EQ(g->Energy, g->EnergyMax);
    EXPECT_EQ(Weight(1), 1.0f);
    EXPECT_EQ(surface(0), cap->ThroughWallsMat);
    EXPECT_EQ(surface(1), cap->ThroughWallsMat);
    EXPECT_TRUE(cap->ThroughWallsMat->seeThroughWalls);
    EXPECT_TRUE(frameKept());

    Hero()->IsDie = false;
    g->HeroRevive();
    EXPECT_EQ(Weight(1), 0.0f);
    EXPECT_EQ(surface(0), cap->StartMaterial);
    EXPECT_EQ(surface(1), cap->StartMaterial);
    EXPECT_TRUE(frameKept());

    // With no lives left, HeroDie must leave the starting surface on, where the earlier death with
    // lives remaining swapped it.
    g->Lives = 0;  // the last death: no capsule is of use any more
    g->HeroDie();
    EXPECT_EQ(surface(0), cap->StartMaterial);
}

TEST(RejoinDeath, APlayerWhoLeftDeadComesBackDeadHalfASecondIntoTheLevel) {
    GameWorld w;
    w.Boot();
    GeneralScr* g = w.gm();
    g->IsMultiplayer = true;
    ASSERT_TRUE(g->_ServerSaveList);
    // Saved dead on Level2 (build index 3) in this room.
    g->_ServerSaveList->AddServer("", 3, 2, true, 1, 3, 40.0f, 50.0f);
    g->_ServerSaveList->LockServer("");
    // The multiplayer flag, the saved entry and the lock are all in place before the level loads,
    // so the hero that appears in it can be matched with the saved death. The hero first stands
    // alive: still so at 0.4 s, dead by 0.6 s.
    w.Go("Level2");
    ASSERT_TRUE(g->CurrentHero);
    auto* hero = g->CurrentHero->GetComponent<HeroScr>();
    EXPECT_FALSE(hero->IsDie);
    w.Run(0.4f);
    EXPECT_FALSE(hero->IsDie);
    w.Run(0.2f);
    EXPECT_TRUE(hero->IsDie);
    EXPECT_EQ(Audio(w.engine()).recorder().CountOf("Death"), 1u) << "a plain death";
    EXPECT_EQ(g->Lives, 2);
}

// The HUD's inventory row follows the shared inventory, one slot per
// (type, key), labelled by the slot itself.
class InventoryRow : public Survival {
protected:
    GameObject* row = nullptr;
    // The base SetUp has to run first, because the canvas is made in its world and the slot
    // templates go into its game state.
    void SetUp() override {
        Survival::SetUp();
        GameObject* canvas = w.engine().CreateGameObject("Canvas");
        auto* hud = canvas->AddComponent<CanvasScr>();
        row = w.engine().CreateGameObject("Inventory", &canvas->transform());
        hud->Inventory = row;
        auto slot = [](Engine& e) {
            GameObject* s = e.CreateGameObject("Slot");
            s->AddComponent<InvItemScr>();
            // The label must stay the slot's first child, since Labels reads its text through
            // GetChild(0).
            e.CreateGameObject("Label", &s->transform())->AddComponent<TextMesh>();
            return s;
        };
        w.engine().templates().Register("TestSlot", slot);
        // Both entries are the same template, so any difference between two labels comes from the
        // slot's own labelling.
        g->GuiItemsToCreate = {w.engine().templates().Get("TestSlot"),
                               w.engine().templates().Get("TestSlot")};
    }
    // Gives one text per slot in the row's child order, so a leftover or doubled slot shows up as
    // an extra entry.
    std::vector<std::string> Labels() {
        std::vector<std::string> out;
        for (Transform* c : row->transform().children())
            out.push_back(c->GetChild(0)->gameObject().GetComponent<TextMesh>()->text);
        return out;
    }
};

TEST_F(InventoryRow, DuplicatesShowOneSlotAndUsedKeysLeave) {
    // Three items make two slots: the pair (1, 5) shares the one labelled "E", and (2, 5) shows
    // its key as "05". A single DropItem(1, 5) then clears the "E" slot even though the list held
    // that item twice.
    g->Items = {Item(1, 5), Item(1, 5), Item(2, 5)};
    w.engine().Step(kDt);
    w.engine().Step(kDt);  // the slots label themselves on their first frame
    EXPECT_EQ(Labels(), (std::vector<std::string>{"E", "05"}));
    g->DropItem(1, 5);
    w.engine().Step(kDt);
    w.engine().Step(kDt);
    EXPECT_EQ(Labels(), (std::vector<std::string>{"05"}));
    // Emptying the list directly, without DropItem, must clear the row as well: the row follows
    // the list's contents, not the calls that change it.
    g->Items.clear();
    w.engine().Step(kDt);
    w.engine().Step(kDt);
    EXPECT_TRUE(Labels().empty());
}

}  // namespace
}  // namespace karvoth::testing
