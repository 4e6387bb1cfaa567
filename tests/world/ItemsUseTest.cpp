// Items used as a player uses them: the local hero aims its cross-hair at
// the item and presses "Use" (E); the hero's own controls, the real physics
// and the scene do the rest.
#include <gtest/gtest.h>

#include "support/GameWorld.h"
#include "engine/animation/Animator.h"
#include "engine/audio/AudioRecorder.h"
#include "engine/audio/AudioSystem.h"
#include "engine/input/InputEvent.h"
#include "engine/input/InputSystem.h"
#include "engine/input/ScriptedInput.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/PostProcessVolume.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "net/NakamaNetwork.h"
#include "player/HeroScr.h"
#include "ui/CanvasMenuScr.h"
#include "ui/CanvasScr.h"
#include "world/ItemReachScr.h"
#include "world/ItemsScr.h"

namespace karvoth::testing {
namespace {

// A wardrobe (exit point below it), a battery, a capsule and a drawer.
constexpr const char* kRoom =
    "#########\n"
    "#S.f....#\n"
    "#.W..b..#\n"
    "#.w.....#\n"
    "#....c..#\n"
    "#.......#\n"
    "#########\n";

// Each test gets a fresh world built from kRoom. A test usually calls StandBy and then PressUse,
// in that order, because the item is selected in the step that ends StandBy and the key acts on
// that selection. It then reads the flags on the hero and the item.
class UseByHand : public ::testing::Test {
protected:
    GameWorld w;
    GeneralScr* g = nullptr;

    void SetUp() override {
        w.LoadMap(kRoom);
        g = w.gm();
        // A fatal failure in SetUp makes googletest skip the test body, so the tests use g and the
        // hero without checking them again.
        ASSERT_NE(g, nullptr);
        ASSERT_TRUE(g->CurrentHero);
        w.engine().Step(kDt);
        // Drops whatever was recorded during loading and the first step, so Heard counts only
        // sounds the test itself causes.
        Audio(w.engine()).recorder().Clear();
    }
    GameObject* HeroObj() { return g->CurrentHero.get(); }
    HeroScr* Hero() { return HeroObj()->GetComponent<HeroScr>(); }
    // Returns the first match in the engine's order, or null when nothing fits. The parameter is a
    // plain function pointer, so only lambdas without captures can be passed.
    GameObject* Find(bool (*pick)(const ItemsScr&)) {
        for (GameObject* o : w.engine().FindGameObjectsWithTag("Items"))
            if (ItemsScr* it = ItemOf(o); it && pick(*it)) return o;
        return nullptr;
    }
    GameObject* Wardrobe() { return Find([](const ItemsScr& i) { return i.IsShkaf; }); }
    GameObject* Capsule() { return Find([](const ItemsScr& i) { return i.IsCapsula; }); }
    GameObject* Battery() {
        return Find([](const ItemsScr& i) { return i.ItemIdx == ItemType::Battery; });
    }
    // Stands the hero `away` units from the item along `side`, then aims.
    void StandBy(GameObject* item, Vector3 side, float away = 1.4f) {
        Vector3 p = item->transform().position() + side * away;
        // Keeps the hero's own height; the item's height would lift it off the floor or sink it.
        p.y = HeroObj()->transform().position().y;
        HeroObj()->transform().SetPosition(p);
        // The position was written straight to the transform, so physics must take it over before
        // the step looks for what the cross-hair hits.
        Physics(w.engine()).SyncTransforms();
        ItemReachScr::Aim(*HeroObj(), ItemReachScr::AimPoint(*item));
        w.engine().Step(kDt);  // the cross-hair finds it
    }
    void PressUse() {
        Input(w.engine()).script().TapKey(Key::E);
        w.engine().Step(kDt);
    }
    void Kill() {
        // Both stores are emptied, since a balloon left over could stand in for the missing
        // oxygen. Death refills the oxygen, so a second Kill in one test has to empty it again.
        g->OxygenBalloons = 0;
        g->Oxygen = 0.0f;
        w.engine().Step(kDt);
        ASSERT_TRUE(Hero()->IsDie);
    }
    size_t Heard(const char* clip) { return Audio(w.engine()).recorder().CountOf(clip); }
};

TEST_F(UseByHand, AWardrobeHidesTheHeroAndLeavingPutsItAtTheExitPoint) {
    GameObject* shkaf = Wardrobe();
    ASSERT_NE(shkaf, nullptr);
    ItemsScr* it = ItemOf(shkaf);
    StandBy(shkaf, Vector3(0, 0, 1));
    ASSERT_EQ(Hero()->SelectedItemObj.get(), shkaf);
    PressUse();
    EXPECT_TRUE(Hero()->IsInShkaf);
    EXPECT_TRUE(it->IsBusy);
    // IsInShkaf is already set by the step of the key press, but the hero still has to be moved
    // from 1.4 units away, hence the wait before measuring.
    w.Run(1.0f);
    const Vector3 inside = HeroObj()->transform().position();
    // Measures on the floor plane only, so a height difference between hero and wardrobe does not
    // count.
    EXPECT_LT(std::hypot(inside.x - shkaf->transform().position().x,
                         inside.z - shkaf->transform().position().z),
              0.1f)
        << "drawn into the wardrobe";
    // With the second already run, the hero has been hidden for about 12 seconds, and time alone
    // must not free the wardrobe.
    w.Run(11.0f);
    EXPECT_TRUE(it->IsBusy) << "no release while somebody hides";

    PressUse();
    EXPECT_FALSE(Hero()->IsInShkaf);
    EXPECT_FALSE(it->IsBusy);
    // The flags flip in the step of the key press, while the walk out takes longer; IsOuting must
    // have ended within these 3 seconds.
    w.Run(3.0f);
    EXPECT_FALSE(Hero()->IsOuting);
    const Vector3 out = it->OutPointObj->transform().position();
    const Vector3 at = HeroObj()->transform().position();
    EXPECT_LT(std::hypot(at.x - out.x, at.z - out.z), 0.75f) << "stepped out at the exit point";
    EXPECT_TRUE(shkaf->GetComponent<BoxCollider>()->enabled());
    // One sound for going in and one for coming out. The 12 seconds between them must add none.
    EXPECT_EQ(Heard("WardrobeDoor"), 2u);
}

TEST_F(UseByHand, DeathWhileHiddenKeepsTheWardrobeUntilTheDeadHeroLeaves) {
    GameObject* shkaf = Wardrobe();
    StandBy(shkaf, Vector3(0, 0, 1));
    PressUse();
    ASSERT_TRUE(Hero()->IsInShkaf);
    // Dying must not clear IsInShkaf or IsBusy; only the second key press below does that.
    Kill();
    EXPECT_TRUE(Hero()->IsInShkaf);
    w.Run(12.0f);
    EXPECT_TRUE(ItemOf(shkaf)->IsBusy);
    PressUse();  // a dead hero still steps out
    EXPECT_FALSE(Hero()->IsInShkaf);
    EXPECT_FALSE(ItemOf(shkaf)->IsBusy);
}

TEST_F(UseByHand, AnItemIsTakenOnceEvenWhenUsedAgainWhileItFlies) {
    GameObject* battery = Battery();
    ASSERT_NE(battery, nullptr);
    StandBy(battery, Vector3(-1, 0, 0), 1.2f);
    ASSERT_EQ(Hero()->SelectedItemObj.get(), battery);
    PressUse();
    // The count rises in the step of the key press, while the battery is still flying, so the two
    // presses that follow meet an item that exists but is already taken.
    EXPECT_EQ(g->EnergyBatteries, 1);
    EXPECT_TRUE(ItemOf(battery)->IsFlyToPoint);
    PressUse();
    PressUse();
    EXPECT_EQ(g->EnergyBatteries, 1);
    EXPECT_EQ(Heard("PickUp"), 1u);
    // Long enough for the flight to end. The battery pointer is not used from here on, because the
    // object may be gone.
    w.Run(0.3f);
    PressUse();
    EXPECT_EQ(g->EnergyBatteries, 1) << "gone, nothing left to take";
}

TEST_F(UseByHand, NoOxygenKills) {
    // Half a unit must last beyond 0.4 seconds and be used up by 0.6, which puts the drain between
    // about 0.83 and 1.25 units per second.
    g->Oxygen = 0.5f;
    w.Run(0.4f);
    EXPECT_FALSE(Hero()->IsDie);
    w.Run(0.2f);
    EXPECT_TRUE(Hero()->IsDie);
    EXPECT_EQ(Heard("Death"), 1u);
    // Death refills for the revival and shows the death effect.
    EXPECT_EQ(g->Oxygen, g->OxygenMax);
    // The second volume on the game object carries the death effect: weight 1 once dead, and 0
    // again after a revival.
    EXPECT_EQ(g->gameObject().GetComponents<PostProcessVolume>().at(1)->weight, 1.0f);
}

TEST_F(UseByHand, ACapsuleRevivesWhileLivesRemainAndNotAfter) {
    GameObject* capsule = Capsule();
    ASSERT_NE(capsule, nullptr);
    Kill();
    StandBy(capsule, Vector3(-1, 0, 0), 1.5f);
    ASSERT_EQ(Hero()->SelectedItemObj.get(), capsule) << "a dead hero sees the capsule";
    PressUse();
    EXPECT_FALSE(Hero()->IsDie);
    // The test does not set Lives before this point, so the 3 depends on the number the world
    // starts with.
    EXPECT_EQ(g->Lives, 3);
    EXPECT_GT(Hero()->NotVisibleTime, 5.9f);
    EXPECT_EQ(Heard("Revival"), 1u);
    EXPECT_EQ(g->gameObject().GetComponents<PostProcessVolume>().at(1)->weight, 0.0f);
    EXPECT_EQ(capsule->transform().GetChild(0)->gameObject().GetComponent<MeshRenderer>()
                  ->sharedMaterial(),
              ItemOf(capsule)->StartMaterial);

    // The hero has not moved or turned away from the capsule, so only being alive again can make
    // the selection drop it.
    w.engine().Step(kDt);
    EXPECT_NE(Hero()->SelectedItemObj.get(), capsule) << "the living do not select capsules";

    g->Lives = 0;
    Kill();
    StandBy(capsule, Vector3(-1, 0, 0), 1.5f);
    PressUse();
    EXPECT_TRUE(Hero()->IsDie) << "no life left to revive with";
    // The refused revival must leave the count at 0 and not take it to -1.
    EXPECT_EQ(g->Lives, 0);
}

TEST(GameOverCheck, FiresOnceEveryHeroIsDeadWithoutLives) {
    GameWorld w;
    w.Boot("Level1");
    GeneralScr* g = w.gm();
    ASSERT_TRUE(g->CurrentHero);
    GameObject* canvas = w.engine().Find("Canvas");
    ASSERT_NE(canvas, nullptr);
    auto* hud = canvas->GetComponent<CanvasScr>();
    ASSERT_TRUE(hud && hud->GameOverObj);
    g->Lives = 0;
    w.engine().Step(kDt);
    EXPECT_FALSE(hud->GameOverObj->activeSelf()) << "alive with no lives: play on";
    g->Oxygen = 0.0f;
    // The first step lets the hero die. The second lets the HUD notice, even if the canvas was
    // updated before the hero in the first.
    w.engine().Step(kDt);
    w.engine().Step(kDt);
    ASSERT_TRUE(g->CurrentHero->GetComponent<HeroScr>()->IsDie);
    EXPECT_TRUE(hud->GameOverObj->activeSelf());
}

TEST(ShippedInventoryRow, HeldKeysShowInTheHudOfALevel) {
    GameWorld w;
    w.Boot("Level1");
    GeneralScr* g = w.gm();
    auto* hud = w.engine().Find("Canvas")->GetComponent<CanvasScr>();
    ASSERT_TRUE(hud->Inventory);
    // Three items but only two different pairs: the two equal (1, 1) entries share one place in
    // the HUD, which gives "A" and "07".
    g->Items = {Item(1, 1), Item(2, 7), Item(1, 1)};
    w.engine().Step(kDt);
    w.engine().Step(kDt);
    ASSERT_EQ(hud->Inventory->transform().childCount(), 2);
    auto label = [&](int i) {
        return hud->Inventory->transform().GetChild(i)->GetChild(0)->gameObject()
            .GetComponent<Text>()->text();
    };
    EXPECT_EQ(label(0), "A");
    EXPECT_EQ(label(1), "07");
    // One call must bring the row from two entries down to one, although the list held the pair
    // (1, 1) twice.
    g->DropItem(1, 1);
    w.engine().Step(kDt);
    w.engine().Step(kDt);
    EXPECT_EQ(hud->Inventory->transform().childCount(), 1);
}

}  // namespace
}  // namespace karvoth::testing

namespace karvoth::testing {
namespace {

TEST(MainMenuRoomStatus, ShowsPlayersRoomAndTheStartControlToTheHostOnly) {
    GameWorld w;
    w.Boot("MainMenu");
    GeneralScr* g = w.gm();
    auto* menu = w.engine().Find("Canvas")->GetComponent<CanvasMenuScr>();
    ASSERT_NE(menu, nullptr);
    ASSERT_GT(menu->Menus.size(), 2u);
    ASSERT_TRUE(menu->PlayersCountTx && menu->ServerNameTx && menu->StartServerBt);
    g->IsMultiplayer = true;
    g->IsServer = false;
    auto* net = g->GetComponent<NakamaNetwork>();
    ASSERT_NE(net, nullptr);
    // The room data is written straight into the component, so the menu is tested without any
    // connection.
    net->PlayersNumber = 3;
    net->RoomName = "Cellar";
    g->LoadMenu("2");
    w.engine().Step(kDt);
    EXPECT_EQ(menu->PlayersCountTx->GetComponent<Text>()->text(), "Players: 3/4");
    EXPECT_EQ(menu->ServerNameTx->GetComponent<Text>()->text(), "Server: Cellar");
    EXPECT_FALSE(menu->StartServerBt->activeSelf());
    // The menu is not loaded again, so the start control has to follow IsServer while the menu
    // stays open.
    g->IsServer = true;
    w.engine().Step(kDt);
    EXPECT_TRUE(menu->StartServerBt->activeSelf());
}

}  // namespace
}  // namespace karvoth::testing

namespace karvoth::testing {
namespace {

TEST(NoteByHand, ANoteShowsItsPictureOnTheHudAndIsTaken) {
    GameWorld w;
    w.Boot("Level1");
    GeneralScr* g = w.gm();
    ASSERT_TRUE(g->CurrentHero);
    GameObject* note = nullptr;
    for (GameObject* o : w.engine().FindGameObjectsWithTag("Items"))
        if (ItemsScr* it = ItemOf(o); it && it->ItemIdx == ItemType::Note && !note) note = o;
    ASSERT_NE(note, nullptr) << "Level1 has a note";
    ItemsScr* it = ItemOf(note);
    // Copied before the note is used, because the note object is destroyed once taken and could
    // not be asked afterwards.
    const std::string picture = it->NoteImgs.at(static_cast<size_t>(it->NoteImgIdx));
    auto* hud = w.engine().Find("Canvas")->GetComponent<CanvasScr>();
    ASSERT_TRUE(hud->NoteImgObj);
    ASSERT_FALSE(hud->NoteImgObj->activeSelf());

    // Walk there, aim and press Use, as a player would.
    Handle<GameObject> h(note);
    auto* reach = g->CurrentHero->AddComponent<ItemReachScr>();
    reach->Target = note;
    reach->Mode = ItemReachScr::Goal::Use;
    // Gives up after 900 steps. The handle is tested before the item is read, since a taken note
    // may already be destroyed; a timeout leaves a live note that is not busy, and the next check
    // fails.
    for (int i = 0; i < 60 * 15 && h && !ItemOf(h.get())->IsBusy; ++i) w.engine().Step(kDt);
    ASSERT_TRUE(!h || ItemOf(h.get())->IsBusy) << "the note was taken";
    EXPECT_TRUE(hud->NoteImgObj->activeSelf());
    EXPECT_EQ(hud->NoteImgObj->GetComponent<Image>()->sprite, picture);
    EXPECT_EQ(Audio(w.engine()).recorder().CountOf("NoteRead"), 1u);
    w.Run(0.3f);
    EXPECT_FALSE(h) << "gone to its reader";
}

}  // namespace
}  // namespace karvoth::testing

namespace karvoth::testing {
namespace {

// Below a fifth of the oxygen, with no balloon to fall back on, the HUD's
// oxygen gauge pulses and its alarm sounds.
TEST(OxygenWarning, TheGaugePulsesBelowAFifthOnlyWithoutABalloon) {
    GameWorld w;
    w.Boot("Level1");
    GeneralScr* g = w.gm();
    auto* hud = w.engine().Find("Canvas")->GetComponent<CanvasScr>();
    ASSERT_TRUE(hud->OxygenObj && hud->OxygenObj->transform().childCount() > 0);
    Animator* gauge =
        hud->OxygenObj->transform().GetChild(0)->gameObject().GetComponent<Animator>();
    ASSERT_NE(gauge, nullptr);
    auto pulsing = [&] { return gauge->GetCurrentAnimatorStateInfo(0).IsName("OxygenPulseAnim"); };

    // Starts half a unit above the limit. At roughly one unit per second, 0.3 seconds use about
    // 0.3, so the level stays above a fifth throughout.
    g->Oxygen = g->OxygenMax * 0.2f + 0.5f;
    w.Run(0.3f);
    EXPECT_FALSE(pulsing());
    g->OxygenBalloons = 1;
    // For the last check to hold, 30 must lie below a fifth of OxygenMax. The level is not set
    // again, so removing the balloon is what starts the pulse.
    g->Oxygen = 30.0f;
    w.Run(0.3f);
    EXPECT_FALSE(pulsing()) << "a balloon is carried";
    g->OxygenBalloons = 0;
    w.Run(1.5f);
    EXPECT_TRUE(pulsing());
    // A lower bound, as the alarm may sound more than once in 1.5 seconds.
    EXPECT_GE(Audio(w.engine()).recorder().CountOf("OxygenAlarm"), 1u);
}

}  // namespace
}  // namespace karvoth::testing
