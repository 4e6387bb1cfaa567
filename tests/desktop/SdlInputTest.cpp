/*
 * Pushes hand-made SDL events onto SDL's queue and checks what the engine's keyboard, mouse,
 * touchscreen, gamepad and a UI text field make of them. A pushed event has no effect until
 * Frame(): there PumpEvents passes it through the window's listener to sdl->Handle, and
 * engine.Step then runs a frame on the result. Pumping has to come first, or the checks would see
 * the input one frame late. The window, engine and backend are shared by the helpers and the test
 * bodies.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "support/OffscreenWindow.h"
#include "engine/core/Engine.h"
#include "engine/desktop/DesktopWindow.h"
#include "engine/desktop/SdlInput.h"
#include "engine/input/InputSystem.h"
#include "engine/ui/Ui.h"

namespace karvoth::testing {

namespace {

// SDL events pushed into the real queue of an offscreen window, read back
// through the engine's input model and interface toolkit.
class SdlInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string err;
        window = OpenOffscreenWindow(640, 360, err);
        if (!window) GTEST_SKIP() << "no offscreen window: " << err;
        auto in = std::make_unique<SdlInput>(engine, window);
        // Taken before the move below leaves `in` empty; the input system owns the backend from
        // then on.
        sdl = in.get();
        window->AddEventListener([this](const SDL_Event& e) { sdl->Handle(e); });
        Input(engine).AddBackend(std::move(in));
    }

    void Frame() {
        window->PumpEvents();
        engine.Step(1.0f / 60.0f);
    }
    void Key(SDL_Scancode sc, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.scancode = sc;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&e);
    }
    // SDL reports typed text apart from key presses, so typing a letter takes this event as well
    // as Key(). SDL_strlcpy cuts text that does not fit the event's fixed array and still ends it
    // with a zero.
    void Type(const char* text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        SDL_strlcpy(e.text.text, text, sizeof e.text.text);
        SDL_PushEvent(&e);
    }
    void MouseButton(int x, int y, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    }

    // Declared before the engine, so it is released after it: the backend inside the engine was
    // built with this window.
    std::shared_ptr<DesktopWindow> window;
    Engine engine{EngineConfig{.name = "input", .dataDir = "", .inMemorySettings = true}};
    SdlInput* sdl = nullptr;
};

}  // namespace

TEST_F(SdlInputTest, KeysReachTheKeyboard) {
    struct Case {
        SDL_Scancode sc;
        // Qualified because the fixture's Key() method hides the enum's plain name here. Key::W
        // below still works, since lookup before :: ignores functions.
        karvoth::Key key;
    };
    for (Case c : {Case{SDL_SCANCODE_W, Key::W}, Case{SDL_SCANCODE_SPACE, Key::Space},
                   Case{SDL_SCANCODE_LCTRL, Key::LeftCtrl}, Case{SDL_SCANCODE_5, Key::Digit5}}) {
        Key(c.sc, true);
        Frame();
        EXPECT_TRUE((*Input(engine).keyboard())[c.key].isPressed) << KeyName(c.key);
        Key(c.sc, false);
        Frame();
        EXPECT_FALSE((*Input(engine).keyboard())[c.key].isPressed) << KeyName(c.key);
    }
}

TEST_F(SdlInputTest, MouseIsReportedInPixelsFromTheBottomLeft) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = 100;
    e.motion.y = 60;
    e.motion.xrel = 5;
    e.motion.yrel = -3;  // SDL y grows downward: this is a move up
    SDL_PushEvent(&e);
    Frame();
    Mouse* m = Input(engine).mouse();
    ASSERT_NE(m, nullptr);
    EXPECT_FLOAT_EQ(m->position.x, 100.0f);
    // SDL counts y from the top and the engine from the bottom: 360 - 60 = 300.
    EXPECT_FLOAT_EQ(m->position.y, 300.0f);
    EXPECT_FLOAT_EQ(m->delta.x, 5.0f);
    EXPECT_FLOAT_EQ(m->delta.y, 3.0f);

    sdl->invertLook = true;
    sdl->mouseSensitivity = 2.0f;
    // The same event again: x gives 5 * 2 = 10, and y gives 3 * 2 = 6, turned to -6 by invertLook.
    // A delta carried over from the frame before would not match.
    SDL_PushEvent(&e);
    Frame();
    EXPECT_FLOAT_EQ(m->delta.x, 10.0f);
    EXPECT_FLOAT_EQ(m->delta.y, -6.0f);
}

TEST_F(SdlInputTest, TypingGoesToTheFocusedFieldAndNotToTheGame) {
    GameObject* canvas = engine.CreateGameObject("Canvas");
    canvas->AddComponent<Canvas>();
    GameObject* fieldObj = engine.CreateGameObject("Nick", &canvas->transform());
    auto* rt = fieldObj->AddComponent<RectTransform>();
    rt->sizeDelta = {800, 120};  // centred: screen (160..480, 156..204) at 640x360
    fieldObj->AddComponent<Image>();
    auto* field = fieldObj->AddComponent<InputField>();
    GameObject* textObj = engine.CreateGameObject("Text", &fieldObj->transform());
    field->textComponent = textObj->AddComponent<Text>();
    Frame();

    // The centre of the field and of the window, where y is 180 from either edge, so this click
    // does not depend on the y flip.
    MouseButton(320, 180, true);
    MouseButton(320, 180, false);
    Frame();
    ASSERT_TRUE(field->isFocused()) << "a click on the field focuses it";
    Frame();  // text input follows the focus from the next frame on
    EXPECT_TRUE(SDL_IsTextInputActive());

    Key(SDL_SCANCODE_E, true);
    Type("Eva");
    Key(SDL_SCANCODE_E, false);
    Frame();
    EXPECT_EQ(field->text(), "Eva");
    EXPECT_FALSE((*Input(engine).keyboard())[Key::E].wasPressedThisFrame)
        << "typing does not press Use";

    // Backspace is sent only as a key, with no text event, so the field must edit from key events
    // too: "Eva" becomes "Ev".
    Key(SDL_SCANCODE_BACKSPACE, true);
    Key(SDL_SCANCODE_BACKSPACE, false);
    Frame();
    EXPECT_EQ(field->text(), "Ev");

    std::string submitted;
    field->onSubmit.Subscribe(nullptr, [&](const std::string& s) { submitted = s; });
    Key(SDL_SCANCODE_RETURN, true);
    Key(SDL_SCANCODE_RETURN, false);
    Frame();
    EXPECT_EQ(submitted, "Ev");
    EXPECT_FALSE(field->isFocused());
    Frame();
    EXPECT_FALSE(SDL_IsTextInputActive());
}

TEST_F(SdlInputTest, FingersBecomeTouches) {
    SDL_Event e{};
    e.type = SDL_FINGERDOWN;
    e.tfinger.fingerId = 7;
    e.tfinger.x = 0.75f;
    e.tfinger.y = 0.25f;
    SDL_PushEvent(&e);
    Frame();
    Touchscreen* ts = Input(engine).touchscreen();
    ASSERT_NE(ts, nullptr);
    ASSERT_EQ(ts->touches().size(), 1u);
    // Finger positions run from 0 to 1 with y from the top: 0.75 * 640 = 480 and (1 - 0.25) * 360
    // = 270.
    EXPECT_FLOAT_EQ(ts->touches()[0].screenPosition.x, 480.0f);
    EXPECT_FLOAT_EQ(ts->touches()[0].screenPosition.y, 270.0f);
    e.type = SDL_FINGERUP;
    SDL_PushEvent(&e);
    Frame();
    EXPECT_TRUE(ts->touches().empty());
}

TEST_F(SdlInputTest, CursorLockIsNotFatalWithoutRelativeMode) {
    engine.log().SetCapture(true);
    engine.platform().cursorLocked = true;
    Frame();  // offscreen has no relative mode: one warning, and play goes on
    engine.platform().cursorLocked = false;
    Frame();
    engine.platform().cursorLocked = true;
    Frame();
    int warnings = 0;
    for (const LogEntry& e : engine.log().Captured())
        if (e.text.find("Relative mouse mode unavailable") != std::string::npos) ++warnings;
    // At most one, though the lock was asked for twice; zero also passes, for a driver that does
    // have relative mode.
    EXPECT_LE(warnings, 1);
    Key(SDL_SCANCODE_W, true);
    Frame();
    EXPECT_TRUE((*Input(engine).keyboard())[Key::W].isPressed);
}

TEST_F(SdlInputTest, GamepadsArePluggedInAndOut) {
    int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                          SDL_CONTROLLER_BUTTON_MAX, 0);
    if (index < 0) GTEST_SKIP() << "no virtual joysticks: " << SDL_GetError();
    Frame();
    Frame();
    if (sdl->connectedGamepads() == 0) {
        // Skipping returns from the test at once, so the virtual device is detached first and does
        // not linger for later tests in this process.
        SDL_JoystickDetachVirtual(index);
        GTEST_SKIP() << "the virtual joystick is not seen as a game controller here";
    }
    ASSERT_NE(Input(engine).gamepad(), nullptr);
    // Controller events as SDL raises them for a pad.
    SDL_Event e{};
    e.type = SDL_CONTROLLERBUTTONDOWN;
    e.cbutton.button = SDL_CONTROLLER_BUTTON_A;
    SDL_PushEvent(&e);
    // SDL_Event is a union, so it is cleared before the axis fields are filled in over the button
    // ones.
    e = SDL_Event{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.axis = SDL_CONTROLLER_AXIS_LEFTX;
    e.caxis.value = 32767;
    SDL_PushEvent(&e);
    e.caxis.axis = SDL_CONTROLLER_AXIS_LEFTY;
    e.caxis.value = -32768;  // pushed up
    SDL_PushEvent(&e);
    Frame();
    Gamepad* pad = Input(engine).gamepad();
    ASSERT_NE(pad, nullptr);
    EXPECT_TRUE(pad->buttonSouth().isPressed);
    EXPECT_GT(pad->leftStick.x, 0.5f);
    EXPECT_GT(pad->leftStick.y, 0.5f) << "up is +y";
    SDL_JoystickDetachVirtual(index);
    Frame();
    Frame();
    EXPECT_EQ(sdl->connectedGamepads(), 0);
    EXPECT_EQ(Input(engine).gamepad(), nullptr);
}

}  // namespace karvoth::testing
