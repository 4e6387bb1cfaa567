// The hero's buttons, noise and cross-hair, through the real input, physics
// and item code.
#include <cmath>

#include "support/HeroFixture.h"
#include "engine/animation/Animator.h"
#include "engine/physics/Collider.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "world/ItemsScr.h"

using namespace karvoth;
using namespace karvoth::testing;

namespace {
// A door across the corridor at x 7, a key card behind it at x 9.
const char* kDoorAndKey =
    "########\n"
    "###.####\n"
    "#S.Dk.f#\n"
    "###.####\n"
    "########\n";
// Cells are written row:column and counted from one, so 3:5 is the k on the map's third row. The
// number 4 given to it here is the one IsHasKey is asked about after the pick-up.
const char* kDoorAndKeySide = "3:5 key=4\n";

// Returns the first object, in the order of AllObjects, whose name begins with the prefix, or null
// if there is none. Objects pending destruction are passed over although the engine still lists
// them. Callers assert the result before they use it.
GameObject* Named(Engine& e, const std::string& prefix) {
    for (GameObject* o : e.AllObjects())
        if (o->name().rfind(prefix, 0) == 0 && !o->isPendingDestroy()) return o;
    return nullptr;
}
}  // namespace

TEST(HeroActionsTest, TheFlashlightTogglesWithItsSoundsAndTheLight) {
    HeroWorld w(kCorridor);
    HeroScr& h = w.hero();
    ASSERT_TRUE(h.IsLight) << "on at the start";
    EXPECT_TRUE(h.FlashLight->activeSelf());
    w.Tap(Key::F);
    w.Run(kDt);
    EXPECT_FALSE(h.IsLight);
    EXPECT_FALSE(h.FlashLight->activeSelf());
    EXPECT_EQ(w.heard().CountOf("FlashlightOff"), 1u);
    EXPECT_EQ(w.heard().CountOf("FlashlightOn"), 0u);
    w.Tap(Key::F);
    w.Run(kDt);
    EXPECT_TRUE(h.IsLight);
    EXPECT_TRUE(h.FlashLight->activeSelf());
    EXPECT_EQ(w.heard().CountOf("FlashlightOn"), 1u);
    // A held key is one press.
    w.in().PressKey(Key::F);
    // Half a second is about 30 frames. A toggle on every held frame would play the sounds many
    // times over; one press leaves the light off and raises FlashlightOff from one to two.
    w.Run(0.5f);
    w.in().ReleaseKey(Key::F);
    w.Run(kDt);
    EXPECT_FALSE(h.IsLight);
    EXPECT_EQ(w.heard().CountOf("FlashlightOff"), 2u);
}

// The expected values are products. Darkness gives 0.1, crouching multiplies that by 0.8 and
// walking by 9, so dark crouch-walking is 0.1 x 0.8 x 9 = 0.72. Light, from the flashlight or a
// nearby lamp, gives 1.0, which crouching does not lower but walking still raises to 9.0.
TEST(HeroActionsTest, NoiseFollowsMovementPostureAndLight) {
    struct Case {
        const char* what;
        bool light, sit, walk, lamp;
        float noise;
    } cases[] = {
        {"dark, still", false, false, false, false, 0.1f},
        {"dark, crouched", false, true, false, false, 0.08f},
        {"dark, walking", false, false, true, false, 0.9f},
        {"dark, crouch-walking", false, true, true, false, 0.72f},
        {"lit, still", true, false, false, false, 1.0f},
        {"lit, crouched", true, true, false, false, 1.0f},
        {"lit, walking", true, false, true, false, 9.0f},
        {"flashlight off under a lamp, still", false, false, false, true, 1.0f},
    };
    for (const Case& c : cases) {
        // Each case needs a new world: F and C are toggles, so a state left over from one case
        // would be inverted by the next.
        HeroWorld w(kCorridor);
        HeroScr& h = w.hero();
        if (c.lamp) {
            GameObject* lamp = w.engine().CreateGameObject("Lamp");
            lamp->transform().SetPosition(w.pos() + Vector3(1.0f, 3.0f, 0.0f));
            lamp->AddComponent<Light>(LightType::Point);
        }
        if (!c.light) w.Tap(Key::F);
        if (c.sit) w.Tap(Key::C);
        if (c.walk) w.in().PressKey(Key::W);
        // The checks come while W is still down, because the walking factor ends with the walk.
        w.Run(0.3f);
        EXPECT_EQ(h.IsWalking, c.walk) << c.what;
        EXPECT_NEAR(h.Noise, c.noise, 1e-4f) << c.what;
        if (c.walk) w.in().ReleaseKey(Key::W);
    }
}

TEST(HeroActionsTest, NoNoiseForSixSecondsAfterRevival) {
    HeroWorld w(kCorridor);
    // The timer is set by hand instead of going through a death. After 5.5 s about 0.5 s is left,
    // and even lit walking, otherwise worth 9.0, is silent. After 6.5 s it has run out, and the
    // lit, still hero is back at 1.0.
    w.hero().NotVisibleTime = 6.0f;
    w.in().PressKey(Key::W);
    w.Run(5.5f);
    EXPECT_FLOAT_EQ(w.hero().Noise, 0.0f);
    w.in().ReleaseKey(Key::W);
    w.Run(1.0f);
    EXPECT_FLOAT_EQ(w.hero().Noise, 1.0f) << "audible again";
}

TEST(HeroActionsTest, TheUseRayPicksTheItemUnderTheCrossHairAndNotOneBehindTheDoor) {
    HeroWorld w(kDoorAndKey, kDoorAndKeySide);
    HeroScr& h = w.hero();
    GameObject* door = Named(w.engine(), "Door");
    GameObject* key = Named(w.engine(), "KeyCard");
    ASSERT_TRUE(door && key);
    w.Run(kDt);
    EXPECT_FALSE(h.SelectedItemObj) << "the door is 3.9 away, beyond the 3-unit reach";
    // From x 3 this brings the hero to about 4.5, so the door's near face is some 2.4 away and
    // within reach.
    w.Hold(Key::W, 0.3f);  // 1.5 units on
    EXPECT_EQ(h.SelectedItemObj.get(), door);

    // Looking down at where the card lies, the closed door is still in the way.
    w.hero().CameraObj->transform().SetLocalEulerAngles(Vector3(20.0f, 0.0f, 0.0f));
    w.Run(kDt);
    EXPECT_EQ(h.SelectedItemObj.get(), door);
    w.Tap(Key::E);
    w.Run(0.5f);
    EXPECT_TRUE(door->GetComponent<ItemsScr>()->IsOpened);

    // Through the open doorway the card is under the cross-hair.
    w.Hold(Key::W, 0.6f);
    ASSERT_GT(w.pos().x, 7.0f) << "walked into the open doorway";
    const Vector3 eye = w.hero().CameraObj->transform().position();
    const Vector3 card = key->transform().position() + Vector3(0.0f, 0.1f, 0.0f);
    // A positive pitch looks down, so the angle comes from the eye's height above the card and the
    // distance along x. The z difference is left out because hero and card share a map row.
    const float down = std::atan2(eye.y - card.y, card.x - eye.x) * Mathf::Rad2Deg;
    w.hero().CameraObj->transform().SetLocalEulerAngles(Vector3(down, 0.0f, 0.0f));
    w.Run(kDt);
    ASSERT_EQ(h.SelectedItemObj.get(), key);
    // Two quick presses take it once.
    w.Tap(Key::E);
    w.Tap(Key::E);
    w.Run(1.0f);
    EXPECT_TRUE(h.IsHasKey(1, 4));
    EXPECT_EQ(w.gm()->Items.size(), 1u);
    EXPECT_EQ(w.heard().CountOf("PickUp"), 1u);
}

TEST(HeroActionsTest, ADeadHeroMovesButItsFlashlightDoesNotSwitchAndItsBodyIsAShadow) {
    HeroWorld w(kCorridor);
    HeroScr& h = w.hero();
    h.Die(false, 0, 27);
    w.Run(kDt);
    EXPECT_TRUE(h.IsDie);
    EXPECT_FALSE(h.IsLight);
    w.Tap(Key::F);
    w.Run(kDt);
    EXPECT_FALSE(h.IsLight) << "no flashlight while dead";
    EXPECT_EQ(w.heard().CountOf("FlashlightOn"), 0u);
    for (auto* r : h.HeroAnimatorObj->GetComponentsInChildren<MeshRenderer>(true))
        EXPECT_EQ(r->shadowCastingMode, ShadowCastingMode::ShadowsOnly);
    const Vector3 start = w.pos();
    w.Hold(Key::W, 1.0f);
    EXPECT_GT(w.pos().x - start.x, 4.0f) << "a dead hero still walks";
    w.Tap(Key::C);
    EXPECT_TRUE(h.IsSit) << "and crouches";
}

TEST(HeroActionsTest, InAWardrobeTheHeroNeitherWalksNorCrouchesAndUseLeavesIt) {
    const char* map =
        "#######\n"
        "#S.W.f#\n"
        "#..w..#\n"
        "#######\n";
    HeroWorld w(map, "2:4 out=3:4\n");
    HeroScr& h = w.hero();
    GameObject* shkaf = Named(w.engine(), "Shkaf");
    ASSERT_NE(shkaf, nullptr);
    // One unit of walking, from x 3 to about 4, brings the wardrobe at x 7 within the 3-unit use
    // reach.
    w.Hold(Key::W, 0.2f);
    ASSERT_EQ(h.SelectedItemObj.get(), shkaf);
    w.Tap(Key::E);
    w.Run(1.0f);
    ASSERT_TRUE(h.IsInShkaf);
    const Vector3 c = shkaf->transform().position();
    EXPECT_NEAR(w.pos().x, c.x, 0.05f) << "drawn to the wardrobe's centre";
    EXPECT_NEAR(w.pos().z, c.z, 0.05f);
    const Vector3 inside = w.pos();
    w.Hold(Key::W, 0.5f);
    EXPECT_NEAR((w.pos() - inside).magnitude(), 0.0f, 1e-3f) << "no walking inside";
    w.Tap(Key::C);
    EXPECT_FALSE(h.IsSit) << "no crouching inside";
    EXPECT_EQ(h.HeroAnimator->CurrentClipName(0), "HeroIdle");

    // Leaving has two stages: IsInShkaf drops with the press, while IsOuting stays set until the
    // hero has been brought out, for which the test allows 2 s.
    w.Tap(Key::E);
    EXPECT_FALSE(h.IsInShkaf);
    EXPECT_TRUE(h.IsOuting);
    w.Run(2.0f);
    EXPECT_FALSE(h.IsOuting);
    // Cells are 2 units wide, so the fourth column is centred at x 2 x 3 + 1 = 7 and the third row
    // at z 2 x 2 + 1 = 5. The check ignores height, and 0.5 squared units allows a miss of about
    // 0.7.
    const Vector3 out(7.0f, 0.0f, 5.0f);  // the centre of cell 3:4
    EXPECT_LT(Vector3(w.pos().x - out.x, 0, w.pos().z - out.z).sqrMagnitude(), 0.5f);
    EXPECT_TRUE(shkaf->GetComponent<BoxCollider>()->enabled()) << "the wardrobe is solid again";
    EXPECT_FALSE(shkaf->GetComponent<ItemsScr>()->IsBusy);
}
