/*
 * Brings up the menus and the in-game interface in an offscreen 1280x720 window, saves a picture
 * of each and checks that the interface is visible in it. Shoot does the check by drawing the same
 * moment with and without its canvases and counting the pixels that differ. The tests put the game
 * into a state, run a few frames so the interface follows, and then shoot. Each state is closed
 * before the next, so that one overlay is not counted in another's picture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

#include "support/OffscreenWindow.h"
#include "support/Engines.h"
#include "support/Aim.h"
#include "content/GameContent.h"
#include "core/GeneralScr.h"
#include "core/MenuCanvas.h"
#include "engine/core/Engine.h"
#include "engine/desktop/DesktopWindow.h"
#include "engine/desktop/GlRenderSystem.h"
#include "engine/render/Render.h"
#include "engine/ui/Ui.h"
#include "ui/ServerBtScr.h"
#include "player/HeroScr.h"
#include "ui/CanvasMenuScr.h"
#include "ui/CanvasScr.h"
#include "world/ItemsScr.h"

namespace karvoth::testing {

namespace {

// The interface as a player sees it at 1280x720, drawn offscreen: the
// pictures are kept under build/screenshots, and each is checked to show its
// interface (the overlay changes the picture where its labels are).
class HudScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string err;
        window = OpenOffscreenWindow(1280, 720, err);
        if (!window) GTEST_SKIP() << "no offscreen GL: " << err;
        gl = DrawOffscreen(engine, window);
        ASSERT_NE(gl, nullptr);
        InstallGameContent(engine);
        dir = std::filesystem::path(KARVOTH_BINARY_DIR) / "screenshots";
        std::filesystem::create_directories(dir);
    }
    // The three accessors look their object up on each call and keep nothing, so they stay right
    // after a scene load replaces the objects. The last two give null when their object is not
    // there.
    GeneralScr* gm() { return engine.FindObjectOfType<GeneralScr>(); }
    CanvasScr* hud() {
        GameObject* c = engine.Find("Canvas");
        return c ? c->GetComponent<CanvasScr>() : nullptr;
    }
    HeroScr* hero() {
        GeneralScr* g = gm();
        return g && g->CurrentHero ? g->CurrentHero->GetComponent<HeroScr>() : nullptr;
    }
    // Saves the frame and returns how many pixels the overlay changes.
    int Shoot(const std::string& name) {
        gl->DrawFrame();
        EXPECT_TRUE(gl->SaveScreenshot((dir / name).string()));
        int w = 0, h = 0;
        std::vector<uint8_t> with = gl->ReadPixels(w, h);
        // The list is kept so that the same canvases can be switched back on after the second
        // draw.
        std::vector<Canvas*> shown = Ui(engine).Canvases();
        for (Canvas* c : shown) c->SetEnabled(false);
        // No engine step runs between the two draws, so the scene behind the interface has not
        // moved and the difference comes from the canvases.
        gl->DrawFrame();
        std::vector<uint8_t> without = gl->ReadPixels(w, h);
        // Restored because the tests go on using the interface after a shot.
        for (Canvas* c : shown) c->SetEnabled(true);
        int changed = 0;
        for (size_t i = 0; i + 3 < with.size(); i += 4) {
            int d = 0;
            // The largest change among the three colour channels decides. Going from (10, 20, 50)
            // to (10, 20, 5) gives 45 and counts; a shift of 30 in each channel does not.
            for (size_t k = 0; k < 3; ++k) d = std::max(d, std::abs(int(with[i + k]) - int(without[i + k])));
            if (d > 40) ++changed;
        }
        return changed;
    }
    // Places the hero at the given distance from the target, looking at it, then runs frames so
    // that the interface can react to what is under the crosshair.
    void Aim(Vector3 target, float dist) {
        karvoth::testing::StandAndLookAt(*hero(), target, hero()->transform().position(), dist);
        engine.RunFrames(3);
    }

    std::shared_ptr<DesktopWindow> window;
    Engine engine{karvoth::testing::TestConfig("shots")};
    GlRenderSystem* gl = nullptr;
    std::filesystem::path dir;
};

}  // namespace

TEST_F(HudScreenshotTest, MainMenuAndSettingsPage) {
    ASSERT_TRUE(engine.LoadSceneNow("MainMenu"));
    engine.RunFor(1.0f);
    // The picture has 1280 x 720 = 921600 pixels, so 5000 is about half a percent: enough to show
    // that the page is there, without fixing its layout.
    EXPECT_GT(Shoot("hud_main_menu.png"), 5000) << "the menu is drawn";
    gm()->LoadMenu("4");
    engine.RunFrames(2);
    EXPECT_GT(Shoot("hud_settings.png"), 5000) << "the settings page is drawn";

    // The room list with two rooms, as the lobby code fills it.
    gm()->LoadMenu("1");
    // The component is found through its base type, so the cast confirms that this canvas is the
    // main menu's.
    auto* menu = dynamic_cast<CanvasMenuScr*>(engine.Find("Canvas")->GetComponent<MenuCanvas>());
    ASSERT_NE(menu, nullptr);
    // The empty-list label is looked for after a frame, before any room is added.
    engine.RunFrames(1);
    EXPECT_TRUE(engine.Find("NoRooms") != nullptr) << "an empty list says so";
    for (int i = 0; i < 2; ++i) {
        GameObject* entry =
            engine.Instantiate(gm()->GuiItemsToCreate[2], &menu->ListOfServersContent->transform(), false);
        auto* bt = entry->GetComponent<ServerBtScr>();
        ASSERT_NE(bt, nullptr);
        bt->Name = bt->Title = i == 0 ? "48213" : "90077";
        bt->Stage = i == 0 ? "Lobby" : "Stage 2";
        bt->Players = i == 0 ? "1/4" : "3/4";
    }
    // The label must go away by itself once the list has entries; the test does not remove it.
    engine.RunFrames(2);
    EXPECT_EQ(engine.Find("NoRooms"), nullptr) << "and stops saying so with rooms";
    EXPECT_GT(Shoot("hud_rooms.png"), 5000);
}

TEST_F(HudScreenshotTest, Level1WithAPromptANoteAndGameOver) {
    ASSERT_TRUE(engine.LoadSceneNow("Level1"));
    engine.RunFor(1.0f);
    ASSERT_NE(hud(), nullptr);
    ASSERT_NE(hero(), nullptr);
    GameObject* card = nullptr;
    // Takes the first item marked as a key; the !card condition keeps later ones from replacing
    // it.
    for (GameObject* o : engine.FindGameObjectsWithTag("Items"))
        if (auto* it = o->GetComponent<ItemsScr>(); it && it->IsKey && !card) card = o;
    ASSERT_NE(card, nullptr);
    Aim(card->transform().position(), 1.3f);
    ASSERT_TRUE(hud()->CrossImgObj->transform().GetChild(0)->gameObject().activeSelf())
        << "the use prompt is up";
    // Captions are switched on before the sound is played, 5 units to the hero's left, so that the
    // following picture is taken with them enabled.
    engine.settings().SetInt("Captions", 1);
    gm()->PlaySoundAtPoint(25, hero()->transform().position() + hero()->transform().right() * -5.0f,
                           1.0f);
    engine.RunFrames(2);
    EXPECT_GT(Shoot("hud_level_prompt.png"), 800);

    GameObject* note = hud()->NoteImgObj.get();
    // The page is set and shown directly, without picking up a note in the level.
    note->GetComponent<Image>()->sprite = "Note1";
    note->SetActive(true);
    engine.RunFrames(2);
    // A higher limit than for the other pictures, about 2 percent of the screen, because a page
    // covers far more than a prompt.
    EXPECT_GT(Shoot("hud_note.png"), 20000) << "a note fills the middle of the screen";
    hud()->HideNote();

    hud()->ShowMenu();
    engine.RunFrames(2);
    EXPECT_GT(Shoot("hud_pause.png"), 5000);
    // Closed before the game-over state is set up, so the pause page does not add to the last
    // count.
    hud()->HideMenu();

    // Death is staged by hand: the hero is marked dead, and the lives are cleared both on the hero
    // and on the game manager. The frames that follow let the interface notice and raise the
    // game-over screen.
    hero()->IsDie = true;
    hero()->Lives = 0;
    gm()->Lives = 0;
    engine.RunFrames(3);
    ASSERT_TRUE(hud()->GameOverObj->activeSelf());
    EXPECT_GT(Shoot("hud_game_over.png"), 5000);
}

}  // namespace karvoth::testing
