// The hero walks, crouches, jumps and looks through the real input, physics
// and animation systems.
#include <cmath>

#include "support/HeroFixture.h"
#include "engine/animation/Animator.h"
#include "engine/physics/Collider.h"

using namespace karvoth;
using namespace karvoth::testing;

TEST(HeroMovementTest, TwoSecondsForwardCoverTenUnitsAndAWallStopsTheHero) {
    HeroWorld w(kCorridor);
    const Vector3 start = w.pos();
    EXPECT_NEAR(w.heroObj()->transform().eulerAngles().y, 90.0f, 0.5f) << "faces the marker (+x)";
    w.Hold(Key::W, 2.0f);
    EXPECT_NEAR(w.pos().x - start.x, 10.0f, 0.3f);
    EXPECT_NEAR(w.pos().z, start.z, 0.01f) << "no drift sideways";
    EXPECT_NEAR(w.pos().y, start.y, 0.05f) << "stays on the floor";
    EXPECT_FLOAT_EQ(w.mover().speed, 5.0f);

    // The corridor ends at x = 26 (the wall's face); the capsule's radius is 0.4.
    w.Hold(Key::W, 4.0f);
    // Four more seconds would carry an unblocked hero 20 units, well past the wall, so it is the
    // collision that holds it at 25.6.
    EXPECT_NEAR(w.pos().x, 26.0f - 0.4f, 0.1f) << "stopped at the wall, not through it";
    w.Run(0.5f);
    EXPECT_NEAR(w.pos().x, 26.0f - 0.4f, 0.1f) << "and stays there once the key is up";
}

TEST(HeroMovementTest, StrafeAndDiagonalUseTheBodyAxesAndTheirAnimations) {
    HeroWorld w(kCorridor);
    Animator* anim = w.hero().HeroAnimator;
    ASSERT_NE(anim, nullptr);
    // The run forward makes room behind the hero for the backward second that follows.
    w.Hold(Key::W, 1.5f);
    const Vector3 start = w.pos();
    w.in().PressKey(Key::S);
    w.Run(0.5f);
    EXPECT_EQ(anim->CurrentClipName(0), "HeroRunBack");
    EXPECT_FLOAT_EQ(w.hero().AnimationDuration, 0.1f);
    EXPECT_TRUE(w.hero().IsWalking);
    w.in().PressKey(Key::A);  // back and left: a diagonal
    w.Run(0.5f);
    EXPECT_FLOAT_EQ(w.hero().AnimationDuration, 0.25f);
    w.in().ReleaseKey(Key::S);
    w.in().ReleaseKey(Key::A);
    w.Run(0.3f);
    EXPECT_EQ(anim->CurrentClipName(0), "HeroIdle");
    EXPECT_FALSE(w.hero().IsWalking);
    // Half a second straight back gives about 2.5 units, so passing 3 needs the diagonal half to
    // have moved the hero back as well.
    EXPECT_LT(w.pos().x, start.x - 3.0f) << "went back (-x)";
    EXPECT_GT(w.pos().z, start.z + 0.3f) << "and to its left (+z when facing +x)";
}

TEST(HeroMovementTest, CrouchLowersTheEyeAndTheSpeed) {
    HeroWorld w(kCorridor);
    Transform& cam = w.hero().CameraObj->transform();
    // The eye is compared in local space, so walking does not disturb the offsets: crouching moves
    // it 0.4 down and 0.3 forward, and standing up must restore the height.
    const Vector3 eye = cam.localPosition();
    w.Tap(Key::C);
    EXPECT_TRUE(w.hero().IsSit);
    w.Run(0.5f);
    EXPECT_NEAR(cam.localPosition().y, eye.y - 0.4f, 1e-3f);
    EXPECT_NEAR(cam.localPosition().z, eye.z + 0.3f, 1e-3f);
    EXPECT_EQ(w.hero().HeroAnimator->CurrentClipName(0), "HeroSitIdle");

    const Vector3 start = w.pos();
    w.Hold(Key::W, 2.0f);
    EXPECT_FLOAT_EQ(w.mover().speed, 2.0f);
    EXPECT_NEAR(w.pos().x - start.x, 4.0f, 0.2f);

    w.Tap(Key::LeftCtrl);  // the other crouch key stands up again
    EXPECT_FALSE(w.hero().IsSit);
    w.Run(0.5f);
    EXPECT_NEAR(cam.localPosition().y, eye.y, 1e-3f);
    EXPECT_EQ(w.hero().HeroAnimator->CurrentClipName(0), "HeroIdle");
}

TEST(HeroMovementTest, AJumpRisesAboutTwoUnitsAndLands) {
    HeroWorld w(kCorridor);
    const float floor = w.pos().y;
    EXPECT_TRUE(w.mover().isGrounded);
    w.in().PressKey(Key::Space);
    float top = floor;
    bool leftGround = false;
    for (int i = 0; i < 120; ++i) {
        w.Run(kDt);
        // The key goes up after the third frame, long before the landing, so a held key cannot
        // start a second jump at touchdown. The 120 frames, 2 s in all, cover both the rise and
        // the fall.
        if (i == 2) w.in().ReleaseKey(Key::Space);
        top = std::max(top, w.pos().y);
        leftGround |= !w.mover().isGrounded;
    }
    EXPECT_TRUE(leftGround);
    EXPECT_NEAR(top - floor, 2.0f, 0.1f);
    EXPECT_NEAR(w.pos().y, floor, 0.02f) << "back on the floor";
    EXPECT_TRUE(w.mover().isGrounded);
}

TEST(HeroMovementTest, HoldingJumpInTheAirDoesNotJumpAgain) {
    HeroWorld w(kCorridor);
    const float floor = w.pos().y;
    w.in().PressKey(Key::Space);
    float top = floor;
    // 50 frames are about 0.83 s and end before touchdown. A second jump in the air would show as
    // a top above 2.1, or as a hero still at its highest point on the last frame.
    for (int i = 0; i < 50; ++i) {  // up to the apex and partway down
        w.Run(kDt);
        top = std::max(top, w.pos().y);
    }
    EXPECT_LT(top - floor, 2.1f);
    EXPECT_LT(w.pos().y, top) << "falling while the key is still held";
}

TEST(HeroMovementTest, StairStepsAreWalkedUpAndALedgeIsFallenFrom) {
    HeroWorld w(kCorridor);
    Engine& e = w.engine();
    // Steps of 0.2 at x 7..8 and 8..12 (a platform 0.4 high), then a drop.
    auto block = [&](float x0, float x1, float height) {
        GameObject* b = e.CreateGameObject("Step");
        // The centre sits at half the height, so a block rests on y 0. For example, block(8, 12,
        // 0.4) is centred at x 10, y 0.2 and is 4 long. The hero thus climbs 0.2 twice, not 0.4 at
        // once.
        b->transform().SetPosition(Vector3((x0 + x1) * 0.5f, height * 0.5f, 3.0f));
        b->AddComponent<BoxCollider>()->SetSize(Vector3(x1 - x0, height, 2.0f));
    };
    block(7.0f, 8.0f, 0.2f);
    block(8.0f, 12.0f, 0.4f);
    w.Run(kDt);
    float highest = 0.0f;
    w.in().PressKey(Key::W);
    // The loop ends at x 11, before the platform's edge at 12, so the grounded check below is made
    // on top of it. The limit of 150 frames, 2.5 s, ends the loop if the steps block the way.
    for (int i = 0; i < 150 && w.pos().x < 11.0f; ++i) {
        w.Run(kDt);
        highest = std::max(highest, w.pos().y);
    }
    EXPECT_NEAR(highest, 0.4f, 0.05f) << "climbed onto the 0.4 platform step by step";
    EXPECT_TRUE(w.mover().isGrounded);
    // Walk off the far edge (x 12.1) and fall to the floor.
    for (int i = 0; i < 60; ++i) w.Run(kDt);
    w.in().ReleaseKey(Key::W);
    w.Run(0.5f);
    EXPECT_GT(w.pos().x, 12.5f);
    EXPECT_NEAR(w.pos().y, 0.0f, 0.02f) << "fell off the ledge back to the floor";
}

TEST(HeroMovementTest, MouseLookTurnsTheBodyAndPitchStaysWithinSixtyDegrees) {
    HeroWorld w(kCorridor);
    Transform& body = w.heroObj()->transform();
    Transform& cam = w.hero().CameraObj->transform();
    const float yaw0 = body.eulerAngles().y;
    w.in().MoveMouse(Vector2(90.0f, 0.0f));  // 90/15 x 100 x 1/60 = 10 degrees
    w.Run(kDt);
    EXPECT_NEAR(Mathf::DeltaAngle(yaw0, body.eulerAngles().y), 10.0f, 0.2f);
    EXPECT_TRUE(w.engine().platform().cursorLocked);

    // These cases share one world and their order matters. The first two drive the pitch into each
    // limit. The third moves it by 45/15 x 100 x 1/60 = 5 degrees from -60 to -55, which shows
    // that the excess of a huge movement is not stored.
    struct Case {
        float dy;
        float pitch;
    } cases[] = {{-50000.0f, 60.0f}, {50000.0f, -60.0f}, {-45.0f, -55.0f}};
    for (const Case& c : cases) {
        w.in().MoveMouse(Vector2(0.0f, c.dy));
        w.Run(kDt);
        EXPECT_FLOAT_EQ(w.look().xRotation, c.pitch) << c.dy;
        // DeltaAngle brings a wrapped angle such as 300 back to -60, so either form compares
        // equal.
        EXPECT_NEAR(Mathf::DeltaAngle(0.0f, cam.localEulerAngles().x), c.pitch, 0.01f);
    }
    // A gamepad's right stick turns too.
    w.in().ConnectGamepad();
    const float yaw1 = body.eulerAngles().y;
    w.in().SetStick(GamepadAxis::RightStick, Vector2(1.0f, 0.0f));
    // A full stick turns 200 degrees a second, so 0.5 s gives 100. DeltaAngle reports the shortest
    // turn, so the turn must stay under 180; a whole second would read as -160.
    w.Run(0.5f);
    w.in().SetStick(GamepadAxis::RightStick, Vector2(0.0f, 0.0f));
    w.Run(kDt);
    EXPECT_NEAR(Mathf::DeltaAngle(yaw1, body.eulerAngles().y), 100.0f, 5.0f);
}

TEST(HeroMovementTest, AnOpenWindowStopsTheMouseLook) {
    HeroWorld w(kCorridor);
    GameObject* window = w.engine().CreateGameObject("Settings");
    window->SetTag("Windows");
    const float yaw0 = w.heroObj()->transform().eulerAngles().y;
    // Without the window this would turn the body by 300/15 x 100 x 1/60, about 33 degrees, and
    // pitch the camera by about 22.
    w.in().MoveMouse(Vector2(300.0f, 200.0f));
    w.Run(kDt);
    EXPECT_FLOAT_EQ(w.heroObj()->transform().eulerAngles().y, yaw0);
    EXPECT_FLOAT_EQ(w.look().xRotation, 0.0f);
}

TEST(HeroMovementTest, AGamepadWalksWithTheLeftStickAndJumpsWithA) {
    HeroWorld w(kCorridor);
    w.in().ConnectGamepad();
    const Vector3 start = w.pos();
    w.in().SetStick(GamepadAxis::LeftStick, Vector2(0.0f, 1.0f));
    w.Run(1.0f);
    w.in().SetStick(GamepadAxis::LeftStick, Vector2(0.0f, 0.0f));
    w.Run(kDt);
    EXPECT_NEAR(w.pos().x - start.x, 5.0f, 0.2f);
    w.in().PressButton(GamepadButton::South);
    // The height is measured from zero because the floor lies at y 0. Half a second is enough for
    // a jump of about 2 units to pass 1.5.
    float top = 0.0f;
    for (int i = 0; i < 30; ++i) {
        w.Run(kDt);
        top = std::max(top, w.pos().y);
    }
    w.in().ReleaseButton(GamepadButton::South);
    EXPECT_GT(top, 1.5f) << "A jumps";
}
