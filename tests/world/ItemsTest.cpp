// World items through the real scene, physics and navigation: doors, safes,
// drawers, wardrobes, small items that fly to the taker, and the labels.
#include <gtest/gtest.h>

#include "support/GameWorld.h"
#include "engine/animation/Animator.h"
#include "engine/audio/AudioRecorder.h"
#include "engine/audio/AudioSystem.h"
#include "engine/navigation/NavigationSystem.h"
#include "engine/physics/Collider.h"
#include "engine/render/MeshRenderer.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/TextMesh.h"
#include "headless/ScriptOps.h"
#include "player/HeroScr.h"
#include "world/ItemsScr.h"

namespace karvoth::testing {
namespace {

// Two rooms joined by a locked door (card B); a safe with key 04, a
// drawer and a wardrobe in the first room.
constexpr const char* kRooms =
    "#########\n"
    "#S.f....#\n"
    "#.k.s.b.#\n"
    "#.o.T.t.#\n"
    "#..k....#\n"
    "#.W.....#\n"
    "#.w.....#\n"
    "####D####\n"
    "#.......#\n"
    "#.......#\n"
    "#########\n";
// Each line gives row and column, both counted from 1, and the number of the item there: "8:5" is
// the D in the eighth row, fifth character. Moving anything in the map above means changing these
// too.
constexpr const char* kRoomsSide =
    "3:3 key=2\n"  // key card B
    "3:5 key=4\n"  // safe key 04
    "4:5 key=4\n"  // safe 04
    "5:4 key=2\n"  // a second card B
    "8:5 key=2\n";  // door B

// Loads the two rooms for each test and offers short ways to look up items, sounds, paths and
// animation states. The game's methods are called directly, without any input.
class Items : public ::testing::Test {
protected:
    GameWorld w;
    GeneralScr* g = nullptr;

    // The first frame runs before the recorder is cleared, so sounds made while the scene starts
    // do not enter the counts of a test.
    void SetUp() override {
        w.LoadMap(kRooms, kRoomsSide);
        g = w.gm();
        ASSERT_NE(g, nullptr);
        w.engine().Step(kDt);  // the items' first frame
        Rec().Clear();
    }
    AudioRecorder& Rec() { return Audio(w.engine()).recorder(); }
    // Counts since the last Clear(), so the expected numbers add up over a test.
    size_t Heard(const char* clip) { return Rec().CountOf(clip); }

    // The n-th item of a type, in scene order (positions come from the map).
    GameObject* Find(int32_t type, int n = 0) {
        // n goes down only when the type matches, because && stops early. For Find(KeyCard, 1) the
        // first card turns n from 1 to 0 and the second one is returned.
        for (GameObject* o : w.engine().FindGameObjectsWithTag("Items"))
            if (ItemsScr* it = ItemOf(o); it && it->ItemIdx == type && n-- == 0) return o;
        return nullptr;
    }
    // Looked up anew at each call, so it follows CurrentHero when a test puts another hero there.
    HeroScr* Hero() { return g->CurrentHero->GetComponent<HeroScr>(); }
    Vector3 CameraOf(HeroScr* h) { return h->CameraObj->transform().position(); }
    bool BoxOn(GameObject* o) { return o->GetComponent<BoxCollider>()->enabled(); }
    bool Walkable(Vector3 from, Vector3 to) {
        std::vector<Vector3> corners;
        bool complete = false;
        // A path that merely leads part of the way does not count: the search must succeed and
        // also report that it reached the end.
        return Navigation(w.engine()).FindPath(from, to, corners, true, &complete) && complete;
    }
    std::string State(GameObject* o) {
        return o->GetComponent<Animator>()->CurrentClipName(0);
    }
};

TEST_F(Items, LockedDoorRefusesWithoutItsCardAndOpensWithIt) {
    GameObject* door = Find(ItemType::Door);
    ASSERT_NE(door, nullptr);
    const Vector3 d = door->transform().position();
    // One point on each side of the doorway, three units along z, so any full path between them
    // has to pass the door.
    const Vector3 before = d + Vector3(0, 0, -3), after = d + Vector3(0, 0, 3);
    ASSERT_FALSE(Walkable(before, after)) << "a closed door blocks the doorway";

    g->OpenDoor(door, false);
    EXPECT_FALSE(ItemOf(door)->IsOpened);
    EXPECT_TRUE(BoxOn(door));
    EXPECT_EQ(Heard("Locked"), 1u);
    EXPECT_EQ(Heard("DoorUse"), 0u);

    // A safe key with the same number is not a key card.
    g->Items.emplace_back(ItemType::SafeKey, 2);
    g->OpenDoor(door, false);
    EXPECT_FALSE(ItemOf(door)->IsOpened);
    EXPECT_EQ(Heard("Locked"), 2u);

    // Either card would do, as the side text gives both the number 2. The key counts as owned at
    // once, while the item itself still flies to the camera.
    g->TakeKey(Find(ItemType::KeyCard), CameraOf(Hero()));
    ASSERT_TRUE(g->IsHasKey(ItemType::KeyCard, 2));
    g->OpenDoor(door, false);
    EXPECT_TRUE(ItemOf(door)->IsOpened);
    EXPECT_FALSE(BoxOn(door));
    EXPECT_FALSE(g->IsHasKey(ItemType::KeyCard, 2)) << "the card is used up";
    EXPECT_TRUE(g->IsHasKey(ItemType::SafeKey, 2));
    EXPECT_EQ(Heard("KeyUnlock"), 1u);
    EXPECT_EQ(Heard("DoorUse"), 1u);
    EXPECT_EQ(Heard("Locked"), 2u);
    ASSERT_NE(Rec().Last(), nullptr);
    EXPECT_TRUE(Rec().Last()->atPoint);
    // The sound has to come from the door's own position, not from the hero who used it.
    EXPECT_NEAR(Vector3::Distance(Rec().Last()->position, d), 0.0f, 1e-4f);
    EXPECT_EQ(State(door), "DoorOpen");

    w.engine().Step(kDt);  // the doorway state is read every frame
    EXPECT_TRUE(Walkable(before, after)) << "an open door lets the agents through";

    // An open door stays open and says nothing more.
    g->OpenDoor(door, false);
    // The count stays at 1: a second use neither closes the door nor repeats its sound, although
    // the card is already gone.
    EXPECT_EQ(Heard("DoorUse"), 1u);
}

TEST_F(Items, TwoCardsForOneDoorAreBothUsedUp) {
    g->TakeKey(Find(ItemType::KeyCard, 0), CameraOf(Hero()));
    g->TakeKey(Find(ItemType::KeyCard, 1), CameraOf(Hero()));
    // An entry is a type and a number, here type 1 (key card) with number 2. Equal entries are
    // kept side by side rather than merged.
    EXPECT_EQ(g->Items, (std::vector<Item>{Item(1, 2), Item(1, 2)}));
    g->OpenDoor(Find(ItemType::Door), false);
    EXPECT_TRUE(g->Items.empty());
}

TEST_F(Items, DropItemRemovesEveryMatchingEntryOnly) {
    g->Items = {Item(1, 3), Item(2, 3), Item(1, 3), Item(1, 4)};
    // Both type and number must match. Of the four entries, (2, 3) shares only the number and (1,
    // 4) only the type, so those two stay, in their order.
    g->DropItem(1, 3);
    EXPECT_EQ(g->Items, (std::vector<Item>{Item(2, 3), Item(1, 4)}));
    EXPECT_FALSE(g->IsHasKey(1, 3));
    g->Items.clear();
    // An empty list holds no key, not even for zeros.
    EXPECT_FALSE(g->IsHasKey(0, 0));
}

TEST_F(Items, SafeNeedsItsSafeKey) {
    GameObject* safe = Find(ItemType::Safe);
    ASSERT_NE(safe, nullptr);
    g->Items.emplace_back(ItemType::KeyCard, 4);  // a card with the same number does not fit
    g->OpenSeif(safe);
    EXPECT_FALSE(ItemOf(safe)->IsOpened);
    EXPECT_EQ(Heard("Locked"), 1u);
    EXPECT_EQ(Heard("SafeOpen"), 0u);

    g->TakeKey(Find(ItemType::SafeKey), CameraOf(Hero()));
    g->OpenSeif(safe);
    EXPECT_TRUE(ItemOf(safe)->IsOpened);
    EXPECT_FALSE(BoxOn(safe));
    EXPECT_EQ(State(safe), "DoorOpen");
    EXPECT_EQ(Heard("SafeOpen"), 1u);
    // Opening used up the safe key alone; the card with the same number 4 is still there.
    EXPECT_EQ(g->Items, (std::vector<Item>{Item(1, 4)}));
    g->OpenSeif(safe);
    EXPECT_EQ(Heard("SafeOpen"), 1u);
}

TEST_F(Items, DrawerOpensClosesAndIgnoresUseWhileMoving) {
    GameObject* drawer = Find(ItemType::Drawer);
    ASSERT_NE(drawer, nullptr);
    g->OpenTumba(drawer);
    EXPECT_TRUE(ItemOf(drawer)->IsOpened);
    EXPECT_EQ(State(drawer), "DescOpen");
    EXPECT_EQ(Heard("DrawerOpen"), 1u);

    w.engine().Step(kDt);
    // One frame after opening, the slide is not over, so this use must change neither the state
    // nor the sound count.
    g->OpenTumba(drawer);  // still sliding out
    EXPECT_TRUE(ItemOf(drawer)->IsOpened);
    EXPECT_EQ(Heard("DrawerClose"), 0u);

    // Half a second is enough for the slide to end; after that the drawer accepts a use again.
    w.Run(0.5f);
    g->OpenTumba(drawer);
    EXPECT_FALSE(ItemOf(drawer)->IsOpened);
    EXPECT_EQ(State(drawer), "DescClose");
    EXPECT_EQ(Heard("DrawerClose"), 1u);
    // The drawer part really moves back in.
    GameObject* part = &drawer->transform().Find("TumbaDrawer")->gameObject();
    // Read after the close was ordered but before the next frame, so it is still the pulled-out
    // position that the later one is compared with.
    const float out = part->transform().localPosition().z;
    w.Run(0.5f);
    EXPECT_LT(part->transform().localPosition().z, out - 0.2f);
}

TEST_F(Items, WardrobeTakesOneHeroAndRefusesASecondWhileBusy) {
    GameObject* shkaf = Find(ItemType::Wardrobe);
    ASSERT_NE(shkaf, nullptr);
    HeroScr* first = Hero();
    g->OpenShkaf(shkaf, false);
    EXPECT_TRUE(first->IsInShkaf);
    // The hero remembers which wardrobe it is in, and the wardrobe is marked busy; the refusal of
    // a second hero below rests on that mark.
    EXPECT_EQ(first->SavedSelectedItemObj.get(), shkaf);
    EXPECT_TRUE(ItemOf(shkaf)->IsBusy);
    EXPECT_FALSE(BoxOn(shkaf));
    EXPECT_EQ(Heard("WardrobeDoor"), 1u);
    w.engine().Step(kDt);
    EXPECT_EQ(State(shkaf), "OpenShkaf") << "the wardrobe door swings";

    // Another player's hero on this device cannot get into the busy wardrobe.
    GameObject* second = w.engine().Instantiate(w.engine().templates().Get("Hero"));
    second->transform().SetPosition(first->transform().position() + Vector3(1, 0, 0));
    // OpenShkaf acts on CurrentHero, so swapping it is how the test lets a second hero try the
    // same wardrobe.
    g->CurrentHero = second;
    g->OpenShkaf(shkaf, false);
    EXPECT_FALSE(second->GetComponent<HeroScr>()->IsInShkaf);
    EXPECT_EQ(Heard("WardrobeDoor"), 1u);
    // Granted by the host, the busy check is skipped.
    g->OpenShkaf(shkaf, true);
    EXPECT_TRUE(second->GetComponent<HeroScr>()->IsInShkaf);
}

TEST_F(Items, AHiddenOrLeavingHeroCannotEnterAgain) {
    GameObject* shkaf = Find(ItemType::Wardrobe);
    // A hero on its way out is turned away, and the refusal must not leave the wardrobe marked
    // busy.
    Hero()->IsOuting = true;
    g->OpenShkaf(shkaf, false);
    EXPECT_FALSE(Hero()->IsInShkaf);
    EXPECT_FALSE(ItemOf(shkaf)->IsBusy);
    g->OpenShkaf(Find(ItemType::Door), false);  // not a wardrobe
    EXPECT_FALSE(Hero()->IsInShkaf);
}

TEST_F(Items, AMultiplayerClientLeavesTheReservationToTheHost) {
    // The role is set by flags alone, with no connection. The call below passes true, as for a
    // wardrobe the host has already granted.
    g->IsMultiplayer = true;
    g->IsServer = false;
    GameObject* shkaf = Find(ItemType::Wardrobe);
    g->OpenShkaf(shkaf, true);
    EXPECT_TRUE(Hero()->IsInShkaf);
    // The hero is inside, yet the local mark stays off: on a client, entering must not set it.
    EXPECT_FALSE(ItemOf(shkaf)->IsBusy);
}

TEST_F(Items, AReservationNobodyUsesIsFreedAfterTenSecondsUnlessSomeoneHides) {
    GameObject* shkaf = Find(ItemType::Wardrobe);
    ItemOf(shkaf)->IsBusy = true;  // granted to a client that never came in
    Hero()->IsInShkaf = true;      // someone else hides
    // Longer than the ten seconds, yet the reservation holds because a hero is hidden.
    w.Run(12.0f);
    EXPECT_TRUE(ItemOf(shkaf)->IsBusy);
    Hero()->IsInShkaf = false;
    // The ten seconds start only once nobody hides: had the 12 s before counted, the wardrobe
    // would be free here. At 9.5 s it is still busy, and the next second carries it past ten.
    w.Run(9.5f);
    EXPECT_TRUE(ItemOf(shkaf)->IsBusy);
    w.Run(1.0f);
    EXPECT_FALSE(ItemOf(shkaf)->IsBusy);
}

TEST_F(Items, ATakenItemFliesToTheTakerAndIsGoneWithinAQuarterSecond) {
    GameObject* battery = Find(ItemType::Battery);
    ASSERT_NE(battery, nullptr);
    const Vector3 start = battery->transform().position();
    const Vector3 to = CameraOf(Hero());
    g->TakeKey(battery, to);
    ItemsScr* it = ItemOf(battery);
    EXPECT_TRUE(it->IsBusy);
    EXPECT_TRUE(it->IsFlyToPoint);
    EXPECT_FALSE(BoxOn(battery)) << "a taken item can no longer be aimed at";
    // The count rises at the moment of taking, before the item has arrived.
    EXPECT_EQ(g->EnergyBatteries, 1);
    EXPECT_EQ(Heard("PickUp"), 1u);

    // The item is destroyed later in this test. A handle then turns false, where the raw pointer
    // would dangle, so the checks from here on go through the handle.
    Handle<GameObject> h(battery);
    w.engine().Step(kDt);
    ASSERT_TRUE(h);
    const float moved = Vector3::Distance(start, h->transform().position());
    // The item flies at 8 units a second, so one frame moves it 8 * kDt, and the next check makes
    // sure that it moved towards the taker.
    EXPECT_NEAR(moved, 8.0f * kDt, 1e-3f);
    EXPECT_LT(Vector3::Distance(h->transform().position(), to), Vector3::Distance(start, to));
    // Together with the frame above this passes the 0.25 s after which a flying item is destroyed.
    w.Run(0.26f);
    EXPECT_FALSE(h) << "destroyed after 0.25 s";
}

TEST_F(Items, AnItemCloseToTheTakerVanishesAtOnce) {
    GameObject* balloon = Find(ItemType::OxygenBalloon);
    Handle<GameObject> h(balloon);
    // The target is only half a unit away, so the item is gone after two frames by its nearness,
    // without waiting for the time limit.
    g->TakeKey(balloon, balloon->transform().position() + Vector3(0, 0.5f, 0));
    EXPECT_EQ(g->OxygenBalloons, 1);
    w.engine().Step(kDt);
    w.engine().Step(kDt);
    EXPECT_FALSE(h);
}

TEST_F(Items, PickUpItemIgnoresWhatIsNoItemAndCountsByType) {
    g->PickUpItem(nullptr);
    // An object of the scene that is no item: like null, it must be passed over without a sound.
    g->PickUpItem(w.engine().Find("HeroPlace"));
    EXPECT_EQ(Heard("PickUp"), 0u);
    g->PickUpItem(Find(ItemType::Safe));  // no count for a safe, but the sound
    EXPECT_EQ(Heard("PickUp"), 1u);
    EXPECT_TRUE(g->Items.empty());
    g->PickUpItem(Find(ItemType::SafeKey));
    g->PickUpItem(Find(ItemType::OxygenBalloon));
    // The key enters the list as type 2 with number 4, the number given in the side text. Balloons
    // and batteries are plain counters and leave the list alone.
    EXPECT_EQ(g->Items, (std::vector<Item>{Item(2, 4)}));
    EXPECT_EQ(g->OxygenBalloons, 1);
    EXPECT_EQ(g->EnergyBatteries, 0);
}

TEST_F(Items, HighlightSwapsTheSurfaceOfSmallItems) {
    ItemsScr* card = ItemOf(Find(ItemType::KeyCard));
    MeshRenderer* r = card->SurfaceRenderer();
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(card->StartMaterial);
    ASSERT_TRUE(card->SelectMaterial);
    // Compares the shared material itself, so the swap must put in the very object the item holds,
    // not a copy that looks alike.
    EXPECT_EQ(r->sharedMaterial(), card->StartMaterial);
    card->SelectItem(true);
    EXPECT_EQ(r->sharedMaterial(), card->SelectMaterial);
    EXPECT_GT(card->SelectMaterial->emissionIntensity, 0.0f);
    card->SelectItem(false);
    EXPECT_EQ(r->sharedMaterial(), card->StartMaterial);
}

TEST_F(Items, ScriptsPointTheHeroAtAnItemByIdentity) {
    ScriptOps ops;
    AddGameScriptOps(ops);
    // Parses a one-line script and runs its first step on this world. The error is copied out
    // because the call that holds it ends with the lambda.
    auto run = [&](const std::string& text, std::string& error) {
        auto steps = ParseScript(text, "s", ops);
        ScriptCall call{w.engine(), steps.at(0), {}};
        bool ok = ops.Find(steps[0].op)->run(call);
        error = call.error;
        return ok;
    };
    GameObject* card = Find(ItemType::KeyCard);
    const int id = ItemOf(card)->ID;
    ASSERT_GE(id, 1);
    std::string error;
    ASSERT_TRUE(run("0 LookAtItem " + std::to_string(id), error)) << error;
    Transform& cam = Hero()->CameraObj->transform();
    RaycastHit hit;
    // A ray along the camera's view has to hit the card first, so the hero truly aims at it with
    // nothing in between.
    ASSERT_TRUE(Physics(w.engine()).Raycast(cam.position(), cam.forward(), hit, 10.0f));
    EXPECT_EQ(hit.gameObject(), card);

    // A well-formed identity that no item has fails when the step runs, with a message. The
    // malformed lines below are refused earlier, while parsing, by an exception.
    EXPECT_FALSE(run("0 UseItem 999", error));
    EXPECT_NE(error.find("no item with identity 999"), std::string::npos) << error;
    for (const char* bad : {"0 UseItem key", "0 WalkToItem 0", "0 WalkToItem 3 -1"})
        EXPECT_THROW(ParseScript(bad, "s", ops), std::runtime_error) << bad;
}

// Cards and doors show letters, safe keys and safes show two digits with a leading zero: 3 gives
// "C", 5 gives "05". Past 26 the letter is tripled, so 27 reads "AAA".
TEST(ItemLabels, KeysDoorsAndSafesShowTheirNumbers) {
    struct Case {
        const char* kind;
        int key;
        const char* text;
    } cases[] = {{"k", 1, "A"}, {"k", 26, "Z"}, {"k", 27, "AAA"}, {"s", 5, "05"}, {"s", 12, "12"},
                 {"D", 3, "C"}, {"T", 7, "07"}};
    for (const Case& c : cases) {
        GameWorld w;
        std::string map = std::string("#####\n#S.f#\n#.") + c.kind + ".#\n#####\n";
        // A door stands in a wall between two rooms, so it gets a map of its own. Its D is again
        // in row 3, column 3, which keeps the side text the same for every kind.
        if (c.kind[0] == 'D') map = "#####\n#S.f#\n##D##\n#...#\n#####\n";
        w.LoadMap(map, (c.kind[0] == 'D' ? "3:3" : "3:3") + std::string(" key=") +
                           std::to_string(c.key) + "\n");
        w.engine().Step(kDt);
        GameObject* item = w.engine().FindWithTag("Items");
        ASSERT_NE(item, nullptr) << c.kind;
        Transform& t = item->transform();
        std::vector<GameObject*> labels;
        // Labels are found by child index, so reordering the children of an item's template breaks
        // this test. A door carries two labels, and both must show the same text.
        if (c.kind[0] == 'k' || c.kind[0] == 's') labels = {&t.GetChild(0)->gameObject()};
        if (c.kind[0] == 'D') labels = {&t.GetChild(2)->gameObject(), &t.GetChild(3)->gameObject()};
        if (c.kind[0] == 'T') labels = {&t.GetChild(1)->GetChild(1)->gameObject()};
        for (GameObject* l : labels) {
            ASSERT_NE(l->GetComponent<TextMesh>(), nullptr) << c.kind << " " << l->name();
            EXPECT_EQ(l->GetComponent<TextMesh>()->text, c.text) << c.kind << " " << c.key;
        }
        // Every labelled item must also have been given a LongID; -1 means it has none.
        EXPECT_NE(ItemOf(item)->LongID, -1);
    }
}

}  // namespace
}  // namespace karvoth::testing
