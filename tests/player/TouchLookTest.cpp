// The touch look area: a finger dragged on the right half turns the hero
// and its camera; the left half, buttons and paused moments do not.
#include "support/HeroFixture.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiSystem.h"
#include "player/ButtonScr.h"
#include "player/CameraShakeScr.h"
#include "player/TouchStickScr.h"

using namespace karvoth;
using namespace karvoth::testing;

namespace {
// Puts a hero in a corridor on an Android platform, adds one look area and feeds it scripted
// touches. Touch events are followed by a frame, because the area reads them while frames run, and
// a press gets its own frame so that a later move has a position to be measured from. The area
// turns finger movement into target angles, and the hero and its camera ease towards them. Targets
// can therefore be checked right after a move, but the yaw and pitch reached only after many
// frames.
class TouchWorld : public HeroWorld {
public:
    TouchWorld() : HeroWorld(kCorridor) {
        // The platform is set before the area exists and the touchscreen is connected before the
        // frame below, so the area's first frame finds both.
        engine().platform().platform = RuntimePlatform::Android;
        GameObject* area = engine().CreateGameObject("RightStick");
        stick = area->AddComponent<TouchStickScr>();
        in().ConnectTouchscreen();
        Run(kDt);
    }
    float yaw() const { return heroObj()->transform().eulerAngles().y; }
    float pitch() const {
        // Gives a signed angle: 300 reads as -60, so both pitch limits can be compared directly.
        return Mathf::DeltaAngle(0.0f, hero().CameraObj->transform().localEulerAngles().x);
    }
    TouchStickScr* stick = nullptr;
};
}  // namespace

TEST(TouchLookTest, OnlyATouchBeginningRightOfTheMiddleRegisters) {
    struct Case {
        // The middle is at 640 and does not itself count as right: 640 is refused, 641 taken.
        float x;
        bool registers;
    } cases[] = {{640.0f, false}, {641.0f, true}, {300.0f, false}, {1200.0f, true}};
    for (const Case& c : cases) {
        // A new world for each case, so no touch from the one before is still registered.
        TouchWorld w;
        w.in().TouchDown(1, Vector2(c.x, 300.0f));
        w.Run(kDt);
        EXPECT_EQ(w.stick->isRotating.size(), c.registers ? 1u : 0u) << c.x;
    }
}

TEST(TouchLookTest, ADragOnTheRightTurnsTheHeroAndOneFromTheLeftNever) {
    TouchWorld w;
    const float yaw0 = w.yaw();
    // From the left half, dragged across to the right: nothing turns.
    w.in().TouchDown(1, Vector2(300.0f, 300.0f));
    w.Run(kDt);
    // The finger goes from 380 to 1100 and crosses the middle on the way; where the touch began
    // decides, not where it is now.
    for (int i = 1; i <= 10; ++i) {
        w.in().TouchMove(1, Vector2(300.0f + 80.0f * i, 300.0f));
        w.Run(kDt);
    }
    w.in().TouchUp(1, Vector2(1100.0f, 300.0f));
    w.Run(kDt);
    EXPECT_FLOAT_EQ(w.yaw(), yaw0);

    // From the right half: 100 pixels a frame raise the target yaw by 3.3 degrees.
    w.in().TouchDown(2, Vector2(800.0f, 300.0f));
    w.Run(kDt);
    w.in().TouchMove(2, Vector2(900.0f, 300.0f));
    w.Run(kDt);
    EXPECT_NEAR(Mathf::DeltaAngle(yaw0, w.stick->rotationX1), 2.0f * kDt * 100.0f, 1e-3f);
    // The finger rests, so the target stays put while the hero catches up with it.
    for (int i = 0; i < 120; ++i) w.Run(kDt);
    EXPECT_NEAR(Mathf::DeltaAngle(yaw0, w.yaw()), 2.0f * kDt * 100.0f, 0.1f) << "followed smoothly";
    w.in().TouchUp(2, Vector2(900.0f, 300.0f));
    w.Run(kDt);
    EXPECT_TRUE(w.stick->isRotating.empty());
    EXPECT_TRUE(w.stick->previousInputPositions.empty());
}

TEST(TouchLookTest, PitchStaysWithinSixtyDegrees) {
    TouchWorld w;
    w.in().TouchDown(1, Vector2(900.0f, 100.0f));
    w.Run(kDt);
    // A step of 200 pixels asks for 2/60 * 200 = 6.7 degrees, so the limit is met after about nine
    // steps and the others push against it.
    for (int i = 1; i <= 300; ++i) {
        w.in().TouchMove(1, Vector2(900.0f, 100.0f + 200.0f * i));
        w.Run(kDt);
        ASSERT_LE(w.stick->rotationY2, 60.0f);
        ASSERT_LE(w.pitch(), 60.0f + 1e-3f);
    }
    EXPECT_NEAR(w.pitch(), 60.0f, 0.5f);
    // Starts from 60100, where the first drag ended, so there is no jump; 400 pixels a step is
    // 13.3 degrees the other way.
    for (int i = 1; i <= 300; ++i) {
        w.in().TouchMove(1, Vector2(900.0f, 60100.0f - 400.0f * i));
        w.Run(kDt);
        ASSERT_GE(w.pitch(), -60.0f - 1e-3f);
    }
    EXPECT_NEAR(w.pitch(), -60.0f, 0.5f);
}

TEST(TouchLookTest, AfterAWardrobeEntryTheLookPausesAndTheFirstSampleOnlySeeds) {
    TouchWorld w;
    w.in().TouchDown(1, Vector2(900.0f, 300.0f));
    w.Run(kDt);
    // What entering a wardrobe does to the area.
    w.stick->WaitTime = 0.6f;
    w.stick->rotationX1 = 30.0f;
    // With no earlier position kept, the next sample has nothing to be measured against and can
    // only be stored.
    w.stick->previousInputPositions.clear();
    float x = 900.0f;
    for (int i = 0; i < 30; ++i) {  // 0.5 s of dragging while paused
        w.in().TouchMove(1, Vector2(x += 10.0f, 300.0f));
        w.Run(kDt);
    }
    EXPECT_FLOAT_EQ(w.stick->rotationX1, 30.0f) << "paused";
    // 0.5 s and 0.1 s make up the 0.6 s wait. Had the 300 pixels dragged meanwhile counted, the
    // target would be 10 degrees higher.
    w.Run(0.1f);  // the pause is over
    EXPECT_FLOAT_EQ(w.stick->rotationX1, 30.0f)
        << "the first sample only seeds: the drag made while paused does not count";
    w.in().TouchMove(1, Vector2(x += 50.0f, 300.0f));
    w.Run(kDt);
    EXPECT_NEAR(w.stick->rotationX1, 30.0f + 2.0f * kDt * 50.0f, 1e-3f);
}

TEST(TouchLookTest, ALiftDuringThePauseKeepsTheTouchRegistered) {
    TouchWorld w;
    w.in().TouchDown(1, Vector2(900.0f, 300.0f));
    w.Run(kDt);
    // Set before the lift, so the frame that sees the finger go is a paused one.
    w.stick->WaitTime = 0.6f;
    w.in().TouchUp(1, Vector2(900.0f, 300.0f));
    w.Run(kDt);
    EXPECT_EQ(w.stick->isRotating.size(), 1u);
}

TEST(TouchLookTest, ATouchOnAButtonDoesNotLook) {
    TouchWorld w;
    GameObject* canvas = w.engine().CreateGameObject("Canvas");
    canvas->AddComponent<Canvas>();
    GameObject* button = w.engine().CreateGameObject("UseBt", &canvas->transform());
    auto* rect = button->AddComponent<RectTransform>();
    rect->anchorMin = rect->anchorMax = Vector2(1.0f, 0.0f);
    rect->anchoredPosition = Vector2(-200.0f, 200.0f);
    rect->sizeDelta = Vector2(200.0f, 200.0f);
    button->AddComponent<Image>();
    w.Run(kDt);
    // Makes sure something is hit at this point; 1180 is right of the middle, so without the
    // button the touch would register and the test would prove nothing.
    ASSERT_TRUE(Ui(w.engine()).Raycast(Vector2(1180.0f, 100.0f))) << "the button is there";
    w.in().TouchDown(1, Vector2(1180.0f, 100.0f));
    w.Run(kDt);
    EXPECT_TRUE(w.stick->isRotating.empty());
}

TEST(TouchLookTest, ButtonsShrinkWhilePressedAndShakeStaysNearItsPlace) {
    HeroWorld w(kCorridor);
    GameObject* b = w.engine().CreateGameObject("SitBt");
    b->transform().SetLocalScale(Vector3(2.0f, 2.0f, 1.0f));
    b->AddComponent<Button>();
    auto* press = b->AddComponent<ButtonScr>();
    GameObject* still = w.engine().CreateGameObject("Still");
    still->AddComponent<Button>();
    auto* fixedOne = still->AddComponent<ButtonScr>();
    fixedOne->IsScaleble = false;
    GameObject* off = w.engine().CreateGameObject("Off");
    off->AddComponent<Button>()->SetInteractable(false);
    auto* offOne = off->AddComponent<ButtonScr>();
    GameObject* cam = w.engine().CreateGameObject("ShakyCam");
    cam->transform().SetLocalPosition(Vector3(1.0f, 2.0f, 3.0f));
    auto* shake = cam->AddComponent<CameraShakeScr>();
    w.Run(kDt);
    press->PressButton();
    // Pressing scales all three axes by 0.9, relative to the button's own size: 2 becomes 1.8 and
    // 1 becomes 0.9.
    EXPECT_EQ(b->transform().localScale(), Vector3(1.8f, 1.8f, 0.9f));
    press->ReleaseButton();
    EXPECT_EQ(b->transform().localScale(), Vector3(2.0f, 2.0f, 1.0f));
    fixedOne->PressButton();
    EXPECT_EQ(still->transform().localScale(), Vector3::one());
    offOne->PressButton();
    EXPECT_EQ(off->transform().localScale(), Vector3::one()) << "not interactable";
    bool moved = false;
    for (int i = 0; i < 30; ++i) {
        w.Run(kDt);
        const Vector3 d = cam->transform().localPosition() - shake->initialPosition;
        EXPECT_LE(d.magnitude(), shake->shakeMagnitude + 1e-5f);
        // The upper bound alone would also hold for a camera that never shakes, so one real
        // displacement is required.
        moved |= d.magnitude() > 1e-4f;
    }
    EXPECT_TRUE(moved);
}
