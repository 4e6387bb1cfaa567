// The main menu driven by a gamepad alone: D-pad to move, A to press, B back.
#include <gtest/gtest.h>

#include "support/GameWorld.h"
#include "core/MenuCanvas.h"
#include "engine/input/InputSystem.h"
#include "ui/UiNavigator.h"

namespace karvoth::testing {
namespace {

TEST(MenuPad, DpadMovesAPressesAndBGoesBack) {
    GameWorld w;
    w.Boot("MainMenu");
    Engine& e = w.engine();
    ScriptedInput& pad = Input(e).script();
    pad.ConnectGamepad();
    e.RunFrames(2);
    auto tap = [&](GamepadButton b) {
        pad.PressButton(b);
        e.Step(kDt);
        pad.ReleaseButton(b);
        e.Step(kDt);
    };
    auto* nav = e.Find("Canvas")->GetComponent<UiNavigator>();
    auto* menu = e.Find("Canvas")->GetComponent<MenuCanvas>();
    ASSERT_NE(nav, nullptr);
    tap(GamepadButton::DpadDown);
    ASSERT_NE(nav->selected(), nullptr);
    EXPECT_EQ(nav->selected()->name(), "PlayBt") << "the first press highlights the first control";
    tap(GamepadButton::DpadDown);
    EXPECT_EQ(nav->selected()->name(), "StagesBt");
    tap(GamepadButton::South);
    EXPECT_TRUE(menu->Menus[3]->activeSelf()) << "A pressed Choose stage";
    tap(GamepadButton::East);
    EXPECT_TRUE(menu->Menus[0]->activeSelf()) << "B went back";
    tap(GamepadButton::South);  // a page opened by the pad starts on its first control
    e.RunFrames(2);
    EXPECT_EQ(e.scenes().activeSceneName(), "Level1");
}

}  // namespace
}  // namespace karvoth::testing
