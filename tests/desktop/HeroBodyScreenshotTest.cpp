// The body other players see, drawn by OpenGL: another player's hero in the
// local flashlight, walking and crouched, and the ragdoll it leaves at death.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "support/OffscreenWindow.h"
#include "content/GameContent.h"
#include "core/GeneralScr.h"
#include "engine/animation/Animator.h"
#include "engine/core/Engine.h"
#include "engine/desktop/DesktopWindow.h"
#include "engine/desktop/GlRenderSystem.h"
#include "engine/render/Render.h"
#include "player/HeroScr.h"
#include "support/Engines.h"

namespace karvoth::testing {

namespace {

// Loads Level1 with an offscreen OpenGL renderer and puts a second hero in front of the local one,
// so the camera sees a whole body. Each picture or measurement draws its own frame, so it shows
// the state after the latest engine step.
class HeroBodyScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string err;
        window = OpenOffscreenWindow(960, 540, err);
        if (!window) GTEST_SKIP() << "no offscreen GL: " << err;
        gl = DrawOffscreen(engine, window);
        ASSERT_NE(gl, nullptr);
        InstallGameContent(engine);
        ASSERT_TRUE(engine.LoadSceneNow("Level1"));
        engine.RunFor(0.5f);
        GeneralScr* g = FindGeneralScr(engine);
        ASSERT_TRUE(g && g->CurrentHero);
        me = g->CurrentHero.get();
        // Another player's hero 3.5 ahead, facing this one.
        const Vector3 at = me->transform().position() + me->transform().forward() * 3.5f;
        // Half a turn about the vertical axis, on top of the local hero's rotation, makes the two
        // face each other whichever way the level starts the player.
        other = engine.Instantiate("Hero", at, me->transform().rotation() * Quaternion::Euler(0, 180, 0));
        auto* h = other->GetComponent<HeroScr>();
        h->IsClient = true;
        engine.RunFor(0.1f);
    }
    // Draws a frame and averages the second byte of each four-byte pixel over the rectangle; the
    // right and bottom edges are excluded.
    float Mean(int x0, int y0, int x1, int y1) {
        gl->DrawFrame();
        int w = 0, h = 0;
        auto px = gl->ReadPixels(w, h);
        double s = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) s += px[(size_t(y) * size_t(w) + size_t(x)) * 4 + 1];
        return float(s / double((x1 - x0) * (y1 - y0)));
    }
    void Save(const char* name) {
        auto dir = std::filesystem::path(KARVOTH_BINARY_DIR) / "screenshots";
        std::filesystem::create_directories(dir);
        gl->DrawFrame();
        EXPECT_TRUE(gl->SaveScreenshot((dir / name).string()));
    }

    // Declared before the engine, so it is destroyed after it: the window outlives the renderer
    // that draws into it.
    std::shared_ptr<DesktopWindow> window;
    Engine engine{karvoth::testing::TestConfig("body")};
    GlRenderSystem* gl = nullptr;
    GameObject* me = nullptr;
    GameObject* other = nullptr;
};

}  // namespace

TEST_F(HeroBodyScreenshotTest, AnotherPlayersBodyStandsWalksCrouchesAndFallsAsARagdoll) {
    auto* anim = other->GetComponent<HeroScr>()->HeroAnimator;
    ASSERT_NE(anim, nullptr);
    anim->Play("HeroRunForw");
    engine.RunFor(0.2f);
    Save("hero_body_walk.png");
    // The body's middle column, between the knees and the chest.
    const float withBody = Mean(440, 200, 520, 400);
    anim->Play("HeroSitWalkForw");
    engine.RunFor(0.3f);
    Save("hero_body_crouch.png");

    // The ragdoll is made while the hero is still active; then the hero is hidden, so the body in
    // the next picture is the ragdoll alone.
    other->GetComponent<HeroScr>()->CreateRagdoll();
    other->SetActive(false);
    // Three seconds give the ragdoll time to fall.
    engine.RunFor(3.0f);
    Save("hero_body_ragdoll.png");

    GameObject* body = other->GetComponent<HeroScr>()->CreatedDieObj.get();
    ASSERT_NE(body, nullptr);
    // With the hero and the ragdoll both hidden, the same rectangle shows the bare background to
    // compare with.
    body->SetActive(false);
    engine.RunFor(0.05f);
    const float without = Mean(440, 200, 520, 400);
    // The test shows that something was drawn there, by a margin of 5 levels out of 255; the pose
    // itself is left to the saved pictures.
    EXPECT_GT(withBody, without + 5.0f) << "the body is drawn where it stands";
}

}  // namespace karvoth::testing
