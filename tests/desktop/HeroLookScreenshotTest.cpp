// The hero's mouse look on the desktop: SDL mouse motion pushed into an
// offscreen window's queue turns the view of Level1, as drawn by OpenGL.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "support/OffscreenWindow.h"
#include "content/GameContent.h"
#include "core/GeneralScr.h"
#include "engine/core/Engine.h"
#include "engine/desktop/DesktopWindow.h"
#include "engine/desktop/GlRenderSystem.h"
#include "engine/desktop/SdlInput.h"
#include "engine/input/InputSystem.h"
#include "engine/render/Render.h"
#include "player/HeroScr.h"
#include "support/Engines.h"

namespace karvoth::testing {

namespace {

// Mouse motion takes the same way as in play: from SDL's queue through the window's event listener
// into SdlInput, then into the hero's look on the next engine step. The tests read the resulting
// angles and compare pictures.
class HeroLookScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string err;
        window = OpenOffscreenWindow(960, 540, err);
        if (!window) GTEST_SKIP() << "no offscreen GL: " << err;
        gl = DrawOffscreen(engine, window);
        ASSERT_NE(gl, nullptr);
        auto in = std::make_unique<SdlInput>(engine, window);
        // The input system takes ownership two statements later, so the plain pointer is saved
        // first; the event listener and the invert-look check both use it.
        sdl = in.get();
        window->AddEventListener([this](const SDL_Event& e) { sdl->Handle(e); });
        Input(engine).AddBackend(std::move(in));
        InstallGameContent(engine);
        ASSERT_TRUE(engine.LoadSceneNow("Level1"));
        // One second of play, to let the level come up before the hero is looked for.
        for (int i = 0; i < 60; ++i) Frame();
        GeneralScr* g = FindGeneralScr(engine);
        ASSERT_TRUE(g && g->CurrentHero);
        hero = g->CurrentHero.get();
    }

    // Events are pumped before the step, so motion pushed just before a frame is available to that
    // frame.
    void Frame() {
        window->PumpEvents();
        engine.Step(1.0f / 60.0f);
    }
    void MouseMotion(int dx, int dy) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.xrel = dx;
        e.motion.yrel = dy;
        // The position stays at the centre of the 960x540 window; the relative motion is what
        // differs between calls.
        e.motion.x = 480;
        e.motion.y = 270;
        SDL_PushEvent(&e);
    }
    std::vector<uint8_t> Shot(const char* name) {
        auto dir = std::filesystem::path(KARVOTH_BINARY_DIR) / "screenshots";
        std::filesystem::create_directories(dir);
        gl->DrawFrame();
        EXPECT_TRUE(gl->SaveScreenshot((dir / name).string()));
        int w = 0, h = 0;
        return gl->ReadPixels(w, h);
    }
    float Yaw() const { return hero->transform().eulerAngles().y; }
    // Brings the camera's local x angle into the range around zero, so 340 reads as -20, which
    // means looking up.
    float Pitch() const {
        auto* h = hero->GetComponent<HeroScr>();
        return Mathf::DeltaAngle(0.0f, h->CameraObj->transform().localEulerAngles().x);
    }

    std::shared_ptr<DesktopWindow> window;
    Engine engine{karvoth::testing::TestConfig("look")};
    GlRenderSystem* gl = nullptr;
    SdlInput* sdl = nullptr;
    GameObject* hero = nullptr;
};

// Mean absolute difference per colour channel, with the fourth byte of each pixel left out. One
// pixel differing by 30 in a single channel gives 30 / 3 = 10. Empty or unequal pictures give 0,
// which fails the caller's "greater than" check.
double MeanDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) return 0.0;
    double s = 0;
    for (size_t i = 0; i < a.size(); i += 4)
        for (int c = 0; c < 3; ++c) s += std::abs(int(a[i + c]) - int(b[i + c]));
    return s / double(a.size() / 4 * 3);
}

}  // namespace

TEST_F(HeroLookScreenshotTest, PushedMouseMotionTurnsTheView) {
    EXPECT_TRUE(engine.platform().cursorLocked) << "the look locks the cursor";
    const auto before = Shot("hero_look_before.png");
    const float yaw0 = Yaw();
    // 45 pixels a frame for 12 frames: 45 / 15 x 100 / 60 = 5 degrees a frame.
    for (int i = 0; i < 12; ++i) {
        MouseMotion(45, 0);
        Frame();
    }
    // A frame with no new motion: the angle must hold once the mouse stops.
    Frame();
    // Twelve frames of 5 degrees make 60. DeltaAngle keeps this right across the wrap, as from 330
    // to 30.
    EXPECT_NEAR(Mathf::DeltaAngle(yaw0, Yaw()), 60.0f, 1.0f);
    const auto after = Shot("hero_look_turned.png");
    EXPECT_GT(MeanDifference(before, after), 4.0) << "the picture shows another part of the room";

    // Moving the mouse up looks up; the invert-look setting flips it.
    for (int i = 0; i < 4; ++i) {
        MouseMotion(0, -45);
        Frame();
    }
    // Four frames of 45 pixels upward, at 5 degrees each.
    EXPECT_NEAR(Pitch(), -20.0f, 0.5f);
    sdl->invertLook = true;
    // The same upward motion now adds 5 degrees a frame: eight frames make 40, taking the pitch
    // from -20 to +20.
    for (int i = 0; i < 8; ++i) {
        MouseMotion(0, -45);
        Frame();
    }
    EXPECT_NEAR(Pitch(), 20.0f, 0.5f);
    Shot("hero_look_down.png");
}

}  // namespace karvoth::testing
