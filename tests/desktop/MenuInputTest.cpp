/*
 * Plays the main menu through synthetic SDL events and checks the scene, the stored settings and
 * the shown pages that result. Helpers push events onto SDL's queue. Frames then pumps them
 * through the window's listener into the input back end and steps the engine, so nothing pushed
 * takes effect until a frame runs. Each test begins with the menu loaded and its GeneralScr found.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/OffscreenWindow.h"
#include "support/Engines.h"
#include "content/GameContent.h"
#include "core/GeneralScr.h"
#include "engine/core/Engine.h"
#include "engine/desktop/DesktopWindow.h"
#include "engine/desktop/GlRenderSystem.h"
#include "engine/desktop/SdlInput.h"
#include "engine/input/InputSystem.h"
#include "engine/render/Render.h"
#include "engine/ui/Ui.h"
#include "core/MenuCanvas.h"
#include "net/ClientScr.h"
#include "ui/CanvasMenuScr.h"
#include "ui/StageBtScr.h"

namespace karvoth::testing {

namespace {

// The main menu as a player meets it: the real window (offscreen), the real
// SDL input back end, and SDL mouse and key events pushed at the buttons'
// on-screen places.
class MenuInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string err;
        window = OpenOffscreenWindow(1280, 720, err);
        if (!window) GTEST_SKIP() << "no offscreen window: " << err;
        gl = DrawOffscreen(engine, window);
        ASSERT_NE(gl, nullptr);
        auto in = std::make_unique<SdlInput>(engine, window);
        // Taken before the move below empties the unique_ptr. The listener keeps this raw pointer,
        // so the back end has to live as long as events are pumped.
        SdlInput* sdl = in.get();
        window->AddEventListener([sdl](const SDL_Event& e) { sdl->Handle(e); });
        Input(engine).AddBackend(std::move(in));
        InstallGameContent(engine);
        ASSERT_TRUE(engine.LoadSceneNow("MainMenu"));
        Frames(3);
        gm = engine.FindObjectOfType<GeneralScr>();
        ASSERT_NE(gm, nullptr);
    }

    // Pumps before stepping, so an event pushed beforehand is seen by the very next step. Each
    // frame is 1/60 s of engine time however long it really takes.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            window->PumpEvents();
            engine.Step(1.0f / 60.0f);
        }
    }
    // SDL window coordinates of the centre of an element (y down).
    SDL_Point WhereIs(GameObject* obj) {
        Rect r = obj->GetComponent<RectTransform>()->worldRect();
        // The rect's y runs upwards, so it is flipped against the window height given in SetUp: a
        // centre at y 500 becomes 220. Changing the window size there means changing it here and
        // in the finger test.
        return {static_cast<int>(r.center().x), 720 - static_cast<int>(r.center().y)};
    }
    // A failed ASSERT in here leaves only this helper; the calling test runs on.
    void Click(GameObject* obj) {
        ASSERT_NE(obj, nullptr);
        ASSERT_TRUE(obj->activeInHierarchy()) << obj->name() << " is shown";
        SDL_Point p = WhereIs(obj);
        // The pointer is moved first, so that it is already over the element when the button goes
        // down.
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = p.x;
        e.motion.y = p.y;
        SDL_PushEvent(&e);
        e = SDL_Event{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = p.x;
        e.button.y = p.y;
        SDL_PushEvent(&e);
        // Press and release fall in separate frames, so the engine gets a step with the button
        // held. The release reuses the event and so keeps the same button and place.
        Frames(1);
        e.type = SDL_MOUSEBUTTONUP;
        SDL_PushEvent(&e);
        Frames(2);
    }
    void Key(SDL_Scancode sc) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.scancode = sc;
        e.key.state = SDL_PRESSED;
        SDL_PushEvent(&e);
        Frames(1);
        e.type = SDL_KEYUP;
        e.key.state = SDL_RELEASED;
        SDL_PushEvent(&e);
        Frames(1);
    }
    // Typed characters travel as text events, apart from the key events Key sends. Text longer
    // than SDL's fixed buffer is cut to fit.
    void Type(const char* text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        SDL_strlcpy(e.text.text, text, sizeof e.text.text);
        SDL_PushEvent(&e);
        Frames(1);
    }
    GameObject* Named(const char* name) { return engine.Find(name); }
    // The list keeps the order of the search. The stage test relies on index i being stage i + 1,
    // and checks the label of index 1.
    std::vector<GameObject*> StageButtons() {
        std::vector<GameObject*> out;
        for (StageBtScr* b : engine.FindObjectsOfType<StageBtScr>()) out.push_back(&b->gameObject());
        return out;
    }

    std::shared_ptr<DesktopWindow> window;
    // Declared after the window, so it is torn down while the window still exists.
    Engine engine{karvoth::testing::TestConfig("menu")};
    GlRenderSystem* gl = nullptr;
    GeneralScr* gm = nullptr;
};

}  // namespace

TEST_F(MenuInputTest, PlayStartsLevel1) {
    Click(Named("PlayBt"));
    Frames(2);
    EXPECT_EQ(engine.scenes().activeSceneName(), "Level1");
    EXPECT_NE(engine.Find("Canvas"), nullptr) << "the level has its overlay";
}

TEST_F(MenuInputTest, OnlyOpenedStagesCanBeChosen) {
    Click(Named("StagesBt"));
    std::vector<GameObject*> stages = StageButtons();
    // Indices here count from 0 but levels from 1, so with OpenedLevel at 1 only stages[0] is open
    // and stages[1] is locked.
    ASSERT_EQ(stages.size(), gm->Levels.size()) << "one button a level on the shown list";
    ASSERT_GE(stages.size(), 3u);
    auto label = [](GameObject* b) {
        return b->transform().GetChild(0)->gameObject().GetComponent<Text>();
    };
    EXPECT_EQ(label(stages[1])->text(), "Stage 2");
    EXPECT_EQ(gm->OpenedLevel, 1);
    EXPECT_EQ(label(stages[1])->color, Color::gray()) << "a locked stage is grey";

    Click(stages[1]);
    EXPECT_EQ(gm->SelectedLevel, 1) << "a locked stage cannot be chosen";
    // The default of -1 is no level number, so getting it back shows that the key was never
    // written.
    EXPECT_EQ(engine.settings().GetInt("SelectedLevel", -1), -1) << "nothing stored";

    gm->OpenedLevel = 3;
    // The labels take their new colour in a frame, not at the assignment.
    Frames(1);
    EXPECT_EQ(label(stages[2])->color, Color::white());
    Click(stages[2]);
    EXPECT_EQ(gm->SelectedLevel, 3);
    EXPECT_EQ(engine.settings().GetInt("SelectedLevel", -1), 3);
    EXPECT_EQ(stages[2]->GetComponent<Image>()->sprite, "UiStageSelected") << "marked";
    EXPECT_EQ(stages[0]->GetComponent<Image>()->sprite, "UiStageNormal");

    // Play follows the choice: SelectedLevel is 3, so Level3 loads, where an untouched menu starts
    // Level1.
    Click(Named("PlayBt"));
    Frames(2);
    EXPECT_EQ(engine.scenes().activeSceneName(), "Level3");
}

TEST_F(MenuInputTest, TheNicknameFieldStoresNickname) {
    GameObject* field = Named("NameInput");
    // A copy, since the field's edits replace gm->Nickname. Its length sets how many backspaces
    // empty the field.
    const std::string before = gm->Nickname;
    Click(field);
    ASSERT_TRUE(field->GetComponent<InputField>()->isFocused());
    Frames(1);
    for (size_t i = 0; i < before.size(); ++i) Key(SDL_SCANCODE_BACKSPACE);
    Type("Eva");
    Key(SDL_SCANCODE_RETURN);
    EXPECT_EQ(gm->Nickname, "Eva");
    EXPECT_EQ(engine.settings().GetString("Nickname"), "Eva");

    // An emptied field is refused: the name comes back and stays.
    Click(field);
    Frames(1);
    // Three, one for each letter of "Eva".
    for (int i = 0; i < 3; ++i) Key(SDL_SCANCODE_BACKSPACE);
    Key(SDL_SCANCODE_RETURN);
    EXPECT_EQ(field->GetComponent<InputField>()->text(), "Eva");
    EXPECT_EQ(engine.settings().GetString("Nickname"), "Eva");
}

TEST_F(MenuInputTest, AQualityButtonStoresQLevelAndSwitchesThePreset) {
    // Lower numbers are the better presets: 0 is High, 1 the middle one and 2 Low.
    EXPECT_EQ(Rendering(engine).GetQualityLevel(), 1) << "Middle on a first start";
    Click(Named("LowBt"));
    EXPECT_EQ(engine.settings().GetInt("QLevel", -1), 2);
    EXPECT_EQ(Rendering(engine).GetQualityLevel(), 2);
    EXPECT_EQ(Rendering(engine).currentQuality().name, "Low");
    Frames(1);
    GameObject* low = Named("LowBt");
    EXPECT_EQ(low->transform().GetChild(0)->gameObject().GetComponent<Text>()->color,
              Color::yellow());
    Click(Named("HighBt"));
    EXPECT_EQ(engine.settings().GetInt("QLevel", -1), 0);
    EXPECT_EQ(Rendering(engine).currentQuality().name, "High");
}

TEST_F(MenuInputTest, TabAndEnterPlayWithoutAMouse) {
    Key(SDL_SCANCODE_DOWN);  // highlights the first control
    Key(SDL_SCANCODE_DOWN);  // then the one below it
    Key(SDL_SCANCODE_UP);
    Key(SDL_SCANCODE_TAB);
    Key(SDL_SCANCODE_RETURN);  // "Choose stage"
    ASSERT_TRUE(gm->Levels.size() >= 1);
    auto* menuCanvas = engine.Find("Canvas")->GetComponent<MenuCanvas>();
    // Menus[3] is the stage list and Menus[0] the front page; other tests here use the same
    // indices.
    EXPECT_TRUE(menuCanvas->Menus[3]->activeSelf()) << "the stage list";
    Key(SDL_SCANCODE_ESCAPE);
    EXPECT_TRUE(menuCanvas->Menus[0]->activeSelf()) << "Escape goes back";
    Key(SDL_SCANCODE_RETURN);  // "Play": a page shown by keys starts on its first control
    Frames(2);
    EXPECT_EQ(engine.scenes().activeSceneName(), "Level1");
}

TEST_F(MenuInputTest, SettingsAreStoredAtOnceAndReset) {
    Click(Named("SettingsBt"));
    GameObject* row = Named("MasterVolume");
    ASSERT_NE(row, nullptr);
    Click(&row->transform().Find("Less")->gameObject());
    // One press of Less takes 0.05 off the starting 1.0. The value is read straight after the
    // click, with no step to save or leave the page.
    EXPECT_FLOAT_EQ(engine.settings().GetFloat("MasterVolume", -1), 0.95f);
    GameObject* captions = Named("Captions");
    Click(&captions->transform().Find("More")->gameObject());
    EXPECT_EQ(engine.settings().GetInt("Captions", -1), 1);

    // Rebinding: press the key button, then the new key.
    GameObject* use = Named("Bind.Use");
    Click(&use->transform().Find("Key")->gameObject());
    // While the row waits for a key, this press becomes the binding, stored by its lower-case
    // name.
    Key(SDL_SCANCODE_R);
    EXPECT_EQ(engine.settings().GetString("Bind.Use"), "r");

    Click(Named("ResetBt"));
    // Reset writes the defaults out instead of removing the keys; otherwise the -1 fallback would
    // come back here.
    EXPECT_FLOAT_EQ(engine.settings().GetFloat("MasterVolume", -1), 1.0f);
    EXPECT_EQ(engine.settings().GetInt("Captions", -1), 0);
    EXPECT_EQ(engine.settings().GetString("Bind.Use"), "e");
    Click(Named("BackBt"));
    EXPECT_TRUE(engine.Find("Canvas")->GetComponent<MenuCanvas>()->Menus[0]->activeSelf());
}

TEST_F(MenuInputTest, MultiplayerSaysWhenTheServerDoesNotAnswer) {
    auto* client = gm->GetComponent<ClientScr>();
    ASSERT_NE(client, nullptr);
    client->ServerPort = 1;  // nothing listens there
    // The lookup by base type yields a MenuCanvas pointer, and the wait time belongs to the
    // derived class.
    auto* menu = dynamic_cast<CanvasMenuScr*>(engine.Find("Canvas")->GetComponent<MenuCanvas>());
    ASSERT_NE(menu, nullptr);
    // Must be set before the click that starts the wait. It also has to outlast the three frames
    // Click runs, 0.05 s, or the "Connecting" text would be gone before it is checked.
    menu->ConnectWaitSeconds = 1.0f;
    Click(Named("MultiplayerBt"));
    Text* status = Named("ConnectStatus")->GetComponent<Text>();
    EXPECT_EQ(status->text(), "Connecting to 127.0.0.1:1...");
    // 70 frames are about 1.17 s of engine time, just past the one-second wait.
    Frames(70);
    EXPECT_EQ(status->text(), "No answer from 127.0.0.1:1. Is the relay server running?");
    EXPECT_FALSE(gm->IsMultiplayer);
    EXPECT_TRUE(engine.Find("Canvas")->GetComponent<MenuCanvas>()->Menus[0]->activeSelf());
}

TEST_F(MenuInputTest, AFingerTapPressesAButtonAsAClickDoes) {
    SDL_Point p = WhereIs(Named("StagesBt"));
    SDL_Event e{};
    e.type = SDL_FINGERDOWN;
    e.tfinger.fingerId = 3;
    // SDL gives finger positions as fractions of the window, not pixels: x 640 of 1280 is 0.5.
    e.tfinger.x = static_cast<float>(p.x) / 1280.0f;
    e.tfinger.y = static_cast<float>(p.y) / 720.0f;
    SDL_PushEvent(&e);
    Frames(1);
    // Reusing the event keeps the finger id, so the release belongs to the same touch as the
    // press.
    e.type = SDL_FINGERUP;
    SDL_PushEvent(&e);
    Frames(2);
    EXPECT_TRUE(engine.Find("Canvas")->GetComponent<MenuCanvas>()->Menus[3]->activeSelf())
        << "the stage list, opened by a finger";
}

}  // namespace karvoth::testing
