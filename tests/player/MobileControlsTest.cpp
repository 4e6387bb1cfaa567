// The phone controls tried on a desktop (--mobile): the on-screen movement
// stick and the look area of the real HUD, driven with the mouse.
#include <gtest/gtest.h>

#include "engine/input/InputSystem.h"
#include "engine/ui/UiSystem.h"
#include "support/GameWorld.h"
#include "player/HeroScr.h"
#include "player/TouchStickScr.h"
#include "ui/CanvasScr.h"

using namespace karvoth;
using namespace karvoth::testing;

namespace {
struct MobileLevel1 : GameWorld {
    MobileLevel1() {
        engine().platform().mobileControls = true;
        Boot("Level1");
        Run(0.2f);
    }
    GameObject* hero() { return gm()->CurrentHero.get(); }
    GameObject* Named(const char* name) {
        GameObject* o = engine().Find(name);
        EXPECT_NE(o, nullptr) << name;
        return o;
    }
    // The mouse as the desktop back end reports it, to the devices and the interface.
    void Press(Vector2 p) {
        Input(engine()).script().SetMousePosition(p);
        Input(engine()).script().PressMouse(MouseButton::Left);
        Ui(engine()).PointerDown(p);
    }
    void Drag(Vector2 p) {
        Input(engine()).script().SetMousePosition(p);
        Ui(engine()).PointerMove(p);
    }
    void Release(Vector2 p) {
        Input(engine()).script().ReleaseMouse(MouseButton::Left);
        Ui(engine()).PointerUp(p);
    }
    Vector2 CentreOf(GameObject* o) {
        // Found by probing the screen for the object (the layout is the HUD's).
        for (int y = 0; y < 720; y += 10)
            for (int x = 0; x < 1280; x += 10)
                if (Ui(engine()).Raycast(Vector2(float(x), float(y))) == o) {
                    int x1 = x, y1 = y;
                    while (Ui(engine()).Raycast(Vector2(float(x1 + 10), float(y))) == o) x1 += 10;
                    while (Ui(engine()).Raycast(Vector2(float(x), float(y1 + 10))) == o) y1 += 10;
                    return Vector2(float(x + x1) * 0.5f, float(y + y1) * 0.5f);
                }
        ADD_FAILURE() << "not on screen: " << o->name();
        return {};
    }
};
}  // namespace

TEST(MobileControlsTest, TheMoveStickWalksTheHeroAndTheRightHalfTurnsIt) {
    MobileLevel1 w;
    ASSERT_TRUE(w.gm()->IsMobile);
    GameObject* stick = w.Named("MoveStick");
    GameObject* look = w.Named("RightStick");
    ASSERT_TRUE(stick && look && w.hero());
    EXPECT_TRUE(stick->activeInHierarchy());
    EXPECT_TRUE(look->activeInHierarchy());
    EXPECT_FALSE(w.engine().platform().cursorLocked) << "the pointer stays free";

    // Drag the stick up by its full range: the hero walks forward.
    const Vector2 c = w.CentreOf(stick);
    const Vector3 start = w.hero()->transform().position();
    const Vector3 ahead = w.hero()->transform().forward();
    w.Press(c);
    w.Run(kDt);
    w.Drag(c + Vector2(0.0f, 120.0f));
    w.Run(1.0f);
    const Vector3 moved = w.hero()->transform().position() - start;
    EXPECT_NEAR(Vector3::Dot(moved, ahead), 5.0f, 0.4f) << "a second at walking speed";
    w.Release(c + Vector2(0.0f, 120.0f));
    w.Run(0.2f);
    const Vector3 stopped = w.hero()->transform().position();
    w.Run(0.5f);
    EXPECT_LT((w.hero()->transform().position() - stopped).magnitude(), 1e-3f) << "let go: stops";

    // A drag on the right half turns the hero.
    const float yaw0 = w.hero()->transform().eulerAngles().y;
    const Vector2 p(900.0f, 400.0f);
    ASSERT_EQ(w.engine().FindWithTag("Windows"), nullptr);
    w.Press(p);
    w.Run(kDt);
    for (int i = 1; i <= 30; ++i) {
        w.Drag(p + Vector2(10.0f * i, 0.0f));
        w.Run(kDt);
    }
    w.Release(p + Vector2(300.0f, 0.0f));
    w.Run(3.0f);  // the view eases to the drag's target
    // 300 pixels at scale 2560/1280 and gain 2/60 per pixel: 20 degrees.
    EXPECT_NEAR(Mathf::DeltaAngle(yaw0, w.hero()->transform().eulerAngles().y), 20.0f, 1.0f);
    // Moving the mouse without the button does not turn it.
    auto* area = w.Named("RightStick")->GetComponent<TouchStickScr>();
    const float target = area->rotationX1;
    const float yaw1 = w.hero()->transform().eulerAngles().y;
    for (int i = 1; i <= 20; ++i) {
        w.Drag(p + Vector2(-10.0f * i, 0.0f));
        w.Run(kDt);
    }
    w.Run(1.0f);
    EXPECT_FLOAT_EQ(area->rotationX1, target);
    EXPECT_NEAR(Mathf::DeltaAngle(yaw1, w.hero()->transform().eulerAngles().y), 0.0f, 0.1f);
}

TEST(MobileControlsTest, TheUseButtonPressesUseAndOnTheDesktopTheTouchPlacesAreHidden) {
    {
        MobileLevel1 w;
        GameObject* flash = w.Named("FlashlightBt");
        ASSERT_TRUE(flash && flash->activeInHierarchy());
        auto* h = w.hero()->GetComponent<HeroScr>();
        ASSERT_TRUE(h->IsLight);
        const Vector2 c = w.CentreOf(flash);
        w.Press(c);
        w.Run(kDt);
        w.Release(c);
        w.Run(0.1f);
        EXPECT_FALSE(h->IsLight) << "the on-screen flashlight button is the F key";
    }
    GameWorld desk;
    desk.Boot("Level1");
    desk.Run(0.2f);
    EXPECT_FALSE(desk.engine().Find("MoveStick")) << "no movement stick without touch controls";
    EXPECT_FALSE(desk.engine().Find("RightStick"));
}
