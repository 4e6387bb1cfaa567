/*
 * Drives the input system through a real engine: a test queues key, mouse, gamepad or touch events
 * on the scripted source, steps a frame, then reads actions, device state or callback counts.
 * Scripted input takes effect only when the frame is stepped, so the order of script calls, Frame
 * and expectations matters. The base fixture counts performed callbacks of the default actions,
 * and the touch fixture adds a record of fingers going down and up. On-screen controls and extra
 * back ends are checked against the same actions, while control paths are parsed without an
 * engine.
 */
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/input/InputSystem.h"
#include "engine/input/OnScreenControls.h"

namespace karvoth::testing {
namespace {

class InputFixture : public ::testing::Test {
protected:
    // The members below are initialised from one another in declaration order: the input system
    // from the engine, then the script and the actions from the input system. Reordering them
    // would use a member before it exists.
    Engine engine{EngineConfig{.name = "input", .inMemorySettings = true}};
    InputSystem& input = Input(engine);
    ScriptedInput& script = input.script();
    std::shared_ptr<InputActionAsset> asset = input.CreateDefaultActions();
    // Callback counts by action name. Reading a missing name with [] gives 0 but also adds an
    // entry, which matters wherever the size is checked.
    std::map<std::string, int> performed;

    void SetUp() override {
        // Captured messages are what Contains searches in the control path test.
        engine.log().SetCapture(true);
        engine.log().SetPrintLevel(LogLevel::Error);
        for (const auto& a : asset->actions()) {
            // The lambda copies this pointer, as the loop reference `a` is gone by the time the
            // callback runs.
            InputAction* raw = a.get();
            a->performed.Subscribe([this, raw](const InputCallbackContext& ctx) {
                EXPECT_EQ(ctx.action, raw);
                ++performed[raw->name()];
            });
        }
        // Enabled last, since disabled actions call no listeners.
        asset->Enable();
    }
    void Frame() { engine.Step(1.0f / 60.0f); }
    // FindAction gives null for an unknown name, so `action` must be one of the default actions.
    Vector2 Read(const char* action) { return asset->FindAction(action)->ReadValue<Vector2>(); }
};

TEST_F(InputFixture, ScriptedKeyPressPerformsUseOnce) {
    script.PressKey(Key::E);
    Frame();
    EXPECT_EQ(performed["Use"], 1);
    EXPECT_TRUE(asset->FindAction("Use")->WasPressedThisFrame());
    // The key is still down, so IsPressed stays true while WasPressedThisFrame falls back to
    // false.
    Frame();
    Frame();  // held: no repeat
    EXPECT_EQ(performed["Use"], 1);
    EXPECT_TRUE(asset->FindAction("Use")->IsPressed());
    EXPECT_FALSE(asset->FindAction("Use")->WasPressedThisFrame());
    script.ReleaseKey(Key::E);
    Frame();
    EXPECT_EQ(performed["Use"], 1);
    EXPECT_TRUE(asset->FindAction("Use")->WasReleasedThisFrame());
    script.TapKey(Key::E);  // down and up between two frames still counts
    Frame();
    EXPECT_EQ(performed["Use"], 2);
    // The release was handled in the same frame as the press, so the tap was counted but the
    // action already reads as up.
    EXPECT_FALSE(asset->FindAction("Use")->IsPressed());
}

TEST_F(InputFixture, DefaultButtonBindings) {
    struct Case {
        // `gamepad` chooses which of the two inputs is tapped. The other one is only a filler.
        const char* action;
        bool gamepad;
        Key key;
        GamepadButton button;
    } cases[] = {{"Use", false, Key::E, {}},
                 {"Use", true, Key::None, GamepadButton::West},
                 {"Sit", false, Key::C, {}},
                 {"Sit", false, Key::LeftCtrl, {}},
                 {"Sit", true, Key::None, GamepadButton::East},
                 {"Flashlight", false, Key::F, {}},
                 {"Flashlight", true, Key::None, GamepadButton::North}};
    script.ConnectGamepad();
    for (const auto& c : cases) {
        // Actions recur in the table, so counts left over from an earlier case would spoil the
        // next.
        performed.clear();
        if (c.gamepad)
            script.TapButton(c.button);
        else
            script.TapKey(c.key);
        Frame();
        EXPECT_EQ(performed[c.action], 1) << c.action;
        // The check above would itself add a missing entry, so a size of 1 proves only that no
        // other action fired. Both checks are needed.
        EXPECT_EQ(performed.size(), 1u) << c.action;  // nothing else fired
    }
}

TEST_F(InputFixture, MovementFromWasdArrowsAndStick) {
    script.PressKey(Key::W);
    Frame();
    EXPECT_EQ(Read("Movement"), Vector2(0, 1));
    script.PressKey(Key::D);
    Frame();
    // W and D together make (1, 1), which is scaled to length 1: 1 / sqrt(2) is about 0.7071 on
    // each axis, so diagonal movement is no faster.
    EXPECT_NEAR(Read("Movement").x, 0.7071f, 1e-4f);
    EXPECT_NEAR(Read("Movement").magnitude(), 1.0f, 1e-5f);
    script.ReleaseKey(Key::W);
    script.ReleaseKey(Key::D);
    script.PressKey(Key::LeftArrow);
    Frame();
    EXPECT_EQ(Read("Movement"), Vector2(-1, 0));
    script.ReleaseKey(Key::LeftArrow);
    Frame();
    EXPECT_EQ(Read("Movement"), Vector2(0, 0));
    // Back at zero the action is idle again, not performing with a zero value.
    EXPECT_EQ(asset->FindAction("Movement")->phase(), InputActionPhase::Waiting);

    script.ConnectGamepad();
    script.SetStick(GamepadAxis::LeftStick, {0.0f, -1.0f});
    Frame();
    EXPECT_EQ(Read("Movement"), Vector2(0, -1));
}

TEST_F(InputFixture, StickDeadZone) {
    script.ConnectGamepad();
    struct Case {
        Vector2 in;
        // Expected length after the dead zone. Small tilts read 0, and the rest is rescaled rather
        // than passed through: 0.525 gives 0.5, and 0.95 already gives a full 1.
        float out;
    } cases[] = {{{0.1f, 0.0f}, 0.0f}, {{0.0f, 0.95f}, 1.0f}, {{0.525f, 0.0f}, 0.5f}};
    for (const auto& c : cases) {
        script.SetStick(GamepadAxis::RightStick, c.in);
        Frame();
        EXPECT_NEAR(input.gamepad()->rightStick.magnitude(), c.out, 1e-5f);
        // The action must read the same length as the device. Applying the dead zone a second time
        // would bring 0.5 lower.
        EXPECT_NEAR(Read("MouseView").magnitude(), c.out, 1e-5f);
    }
}

TEST_F(InputFixture, MouseDeltaLastsOneFrame) {
    int canceled = 0;
    asset->FindAction("MouseView")->canceled.Subscribe([&](const InputCallbackContext&) {
        ++canceled;
    });
    // Moves within one frame add up, (3, 4) + (1, 0) = (4, 4), yet each one performs the action,
    // so the count below is 2.
    script.MoveMouse({3, 4});
    script.MoveMouse({1, 0});
    Frame();
    EXPECT_EQ(input.mouse()->delta, Vector2(4, 4));
    EXPECT_EQ(Read("MouseView"), Vector2(4, 4));
    EXPECT_EQ(performed["MouseView"], 2);
    // With no new movement the delta falls to zero, and that cancels the action once.
    Frame();
    EXPECT_EQ(input.mouse()->delta, Vector2(0, 0));
    EXPECT_EQ(Read("MouseView"), Vector2(0, 0));
    EXPECT_EQ(canceled, 1);
    // The two moves had left the pointer at (4, 4), so jumping to (100, 50) gives a delta of (96,
    // 46).
    script.SetMousePosition({100, 50});
    Frame();
    EXPECT_EQ(input.mouse()->position, Vector2(100, 50));
    EXPECT_EQ(input.mouse()->delta, Vector2(96, 46));
}

TEST_F(InputFixture, MouseButtonsPressedAndReleasedThisFrame) {
    script.PressMouse(MouseButton::Left);
    Frame();
    EXPECT_TRUE(input.mouse()->leftButton.wasPressedThisFrame);
    EXPECT_TRUE(input.mouse()->leftButton.isPressed);
    // The button is still held, but the pressed flag lasts only for the frame of the press.
    Frame();
    EXPECT_FALSE(input.mouse()->leftButton.wasPressedThisFrame);
    script.ReleaseMouse(MouseButton::Left);
    Frame();
    EXPECT_TRUE(input.mouse()->leftButton.wasReleasedThisFrame);
    EXPECT_FALSE(input.mouse()->rightButton.wasReleasedThisFrame);
}

TEST_F(InputFixture, JumpMadeInCodeReadsOneWhileHeld) {
    auto jump = input.CreateAction("PlayerJump", InputActionType::Value);
    jump->AddBinding("<Gamepad>/a");
    jump->AddBinding("<Keyboard>/space");
    // This action is not part of the default asset, so the fixture's Enable does not cover it.
    jump->Enable();
    script.PressKey(Key::Space);
    Frame();
    EXPECT_FLOAT_EQ(jump->ReadValue<float>(), 1.0f);
    script.ReleaseKey(Key::Space);
    // Space goes up and the pad button goes down within one frame. The value must stay 1, because
    // either binding can hold it. "<Gamepad>/a" is the South button.
    script.PressButton(GamepadButton::South);
    Frame();
    EXPECT_FLOAT_EQ(jump->ReadValue<float>(), 1.0f);
    script.ReleaseButton(GamepadButton::South);
    Frame();
    EXPECT_EQ(jump->ReadValue<float>(), 0.0f);
}

TEST_F(InputFixture, CallbacksRunBeforeUpdateOfTheSameFrame) {
    struct Reader : Component {
        InputAction* use = nullptr;
        bool flag = false, seenInUpdate = false;
        // Copies the flag as it stands during Update, so it turns true only if the callback ran
        // earlier in the same step. Checking `flag` after the frame would not show the order.
        void Update() override { seenInUpdate = flag; }
    };
    Reader* r = engine.CreateGameObject("hero")->AddComponent<Reader>();
    asset->FindAction("Use")->performed.Subscribe(
        r, [r](const InputCallbackContext&) { r->flag = true; });
    Frame();
    script.TapKey(Key::E);
    Frame();
    EXPECT_TRUE(r->seenInUpdate);
}

TEST_F(InputFixture, DisabledActionsAndRemovedListenersAreQuiet) {
    InputAction* use = asset->FindAction("Use");
    int calls = 0;
    int id = use->performed.Subscribe([&](const InputCallbackContext&) { ++calls; });
    use->Disable();
    script.TapKey(Key::E);
    Frame();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(use->ReadValue<float>(), 0.0f);
    use->Enable();
    // Only this test's listener goes. The fixture's own listener stays, which is why `performed`
    // reaches 1 while `calls` stays 0.
    use->performed.Unsubscribe(id);
    script.TapKey(Key::E);
    Frame();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(performed["Use"], 1);

    // A press queued, then the action disabled before delivery: no call.
    script.TapKey(Key::E);
    InputEvent down = InputEvent::KeyEvent(Key::E, true);
    // The key press is applied directly, ahead of the frame, while the action is still enabled.
    // Listeners must not be called from here, or the count below would already have passed 1.
    input.Apply(down);
    use->Disable();
    Frame();
    EXPECT_EQ(performed["Use"], 1);
}

TEST_F(InputFixture, ListenerOwnedByADestroyedComponentIsDropped) {
    struct Owner : Component {};
    Owner* o = engine.CreateGameObject("o")->AddComponent<Owner>();
    int calls = 0;
    // Passing the component as owner ties the listener's life to it, with no id to keep or
    // unsubscribe.
    asset->FindAction("Sit")->performed.Subscribe(o, [&](const InputCallbackContext&) { ++calls; });
    engine.Destroy(&o->gameObject());
    // Destruction takes effect at the end of a frame, so one must pass before the tap.
    Frame();
    script.TapKey(Key::C);
    Frame();
    EXPECT_EQ(calls, 0);
    // The action itself did fire, so `calls` staying at 0 is due to the dropped listener.
    EXPECT_EQ(performed["Sit"], 1);
}

TEST_F(InputFixture, FindActionByNameOrMapPath) {
    // Both spellings must give the very same action, not an equal one.
    EXPECT_EQ(asset->FindAction("Player/Use"), asset->FindAction("Use"));
    EXPECT_EQ(asset->FindAction("Nope"), nullptr);
}

TEST_F(InputFixture, UnknownControlPathIsLogged) {
    auto a = input.CreateAction("X", InputActionType::Button);
    a->AddBinding("<Keyboard>/notAKey");
    // The message is there as soon as the binding is added, with no frame stepped.
    EXPECT_TRUE(engine.log().Contains("unknown control path '<Keyboard>/notAKey'"));
}

// The rejected paths cover a missing control name, a device without brackets, an unknown device,
// an unknown stick direction, a part below a plain button, and an empty path.
TEST(ControlPathTest, Parse) {
    struct Case {
        const char* path;
        bool valid;
    } cases[] = {{"<Keyboard>/space", true},      {"<Keyboard>/e", true},
                 {"<Keyboard>/leftCtrl", true},   {"<Keyboard>/digit1", true},
                 {"<Gamepad>/a", true},           {"<Gamepad>/buttonSouth", true},
                 {"<Gamepad>/rightStick", true},  {"<Gamepad>/leftStick/up", true},
                 {"<Gamepad>/dpad/left", true},   {"<Mouse>/delta", true},
                 {"<Mouse>/leftButton", true},    {"<Touchscreen>/primaryTouch/position", true},
                 {"<Keyboard>/", false},          {"Keyboard/space", false},
                 {"<Joystick>/trigger", false},   {"<Gamepad>/leftStick/sideways", false},
                 {"<Mouse>/leftButton/x", false}, {"", false}};
    for (const auto& c : cases) EXPECT_EQ(InputSystem::IsValidPath(c.path), c.valid) << c.path;
    // An upper-case letter is accepted as a key name.
    EXPECT_EQ(KeyFromName("W"), Key::W);
    EXPECT_STREQ(KeyName(Key::LeftCtrl), "leftCtrl");
    EXPECT_EQ(KeyFromName(KeyName(Key::Digit7)), Key::Digit7);
}

class TouchFixture : public InputFixture {
protected:
    // 'd' for down or 'u' for up, with a copy of the finger passed to the callback.
    std::vector<std::pair<char, Finger>> fingers;
    void SetUp() override {
        // The base set-up must be called by hand, as this override replaces it. Without it the
        // actions would be neither counted nor enabled.
        InputFixture::SetUp();
        engine.platform().multiTouchEnabled = true;
        input.EnableTouchTracking();
        input.onFingerDown.Subscribe([this](const Finger& f) { fingers.push_back({'d', f}); });
        input.onFingerUp.Subscribe([this](const Finger& f) { fingers.push_back({'u', f}); });
    }
};

TEST_F(TouchFixture, FingersComeDownMoveAndLift) {
    script.TouchDown(77, {900, 300});
    Frame();
    ASSERT_EQ(fingers.size(), 1u);
    EXPECT_EQ(fingers[0].first, 'd');
    EXPECT_EQ(fingers[0].second.screenPosition(), Vector2(900, 300));
    // The system's own id for this contact, kept apart from the 77 the script uses. It must stay
    // the same until the finger lifts.
    int id = fingers[0].second.currentTouch.touchId;
    ASSERT_EQ(input.activeTouches().size(), 1u);
    EXPECT_EQ(input.activeTouches()[0].phase, TouchPhase::Began);

    script.TouchDown(78, {100, 100});
    script.TouchMove(77, {950, 310});
    Frame();
    ASSERT_EQ(input.activeTouches().size(), 2u);
    EXPECT_EQ(input.activeTouches()[0].touchId, id);
    // Measured from the last position: (950, 310) - (900, 300) = (50, 10).
    EXPECT_EQ(input.activeTouches()[0].delta, Vector2(50, 10));
    EXPECT_EQ(input.activeTouches()[0].phase, TouchPhase::Moved);
    EXPECT_EQ(input.activeTouches()[1].fingerIndex, 1);
    EXPECT_NE(input.activeTouches()[1].touchId, id);
    // Nothing is sent for this frame, so the finger that had moved turns Stationary.
    Frame();
    EXPECT_EQ(input.activeTouches()[0].phase, TouchPhase::Stationary);

    script.TouchUp(77, {960, 320});
    Frame();
    // Down, down, up: moving adds no entry. The last one carries the position of the lift, not
    // that of the last move.
    ASSERT_EQ(fingers.size(), 3u);
    EXPECT_EQ(fingers[2].first, 'u');
    EXPECT_EQ(fingers[2].second.currentTouch.touchId, id);
    EXPECT_EQ(fingers[2].second.screenPosition(), Vector2(960, 320));
    ASSERT_EQ(input.activeTouches().size(), 1u);
    // A new contact takes the free finger slot and a fresh id.
    script.TouchDown(77, {10, 10});
    Frame();
    // Touches are listed by arrival and not by finger slot: contact 78 is now first with slot 1,
    // and the new one follows in the freed slot 0. The script's 77 is used again, but the id is
    // new.
    EXPECT_EQ(input.activeTouches()[1].fingerIndex, 0);
    EXPECT_GT(input.activeTouches()[1].touchId, id);
}

TEST_F(TouchFixture, SingleTouchModeAndTrackingOff) {
    engine.platform().multiTouchEnabled = false;
    script.TouchDown(1, {10, 10});
    script.TouchDown(2, {20, 20});
    Frame();
    // With multi-touch off, a second contact is ignored while the first is down, and it gets no
    // callback either.
    EXPECT_EQ(input.activeTouches().size(), 1u);
    EXPECT_EQ(fingers.size(), 1u);
    script.TouchUp(2, {20, 20});  // the ignored finger lifts: nothing
    Frame();
    EXPECT_EQ(fingers.size(), 1u);
    // Turning tracking off empties the touch list and silences the callbacks, so contact 1 lifting
    // adds no 'u' entry.
    input.DisableTouchTracking();
    script.TouchUp(1, {10, 10});
    Frame();
    EXPECT_EQ(fingers.size(), 1u);
    EXPECT_TRUE(input.activeTouches().empty());
}

TEST_F(InputFixture, OnScreenControlsFeedTheirPaths) {
    GameObject* hud = engine.CreateGameObject("Canvas");
    auto* stick = hud->AddComponent<OnScreenStick>();
    stick->controlPath = "<Gamepad>/leftStick";
    auto* use = hud->AddComponent<OnScreenButton>();
    use->controlPath = "<Keyboard>/e";

    stick->OnPointerDown({100, 100});
    stick->OnDrag({100, 200});  // beyond the range: full deflection forward
    // The handler is called by its name, and the call must report that it succeeded.
    EXPECT_TRUE(use->CallMethod("OnPointerDown"));
    Frame();
    EXPECT_EQ(Read("Movement"), Vector2(0, 1));
    EXPECT_EQ(performed["Use"], 1);
    use->CallMethod("OnPointerUp");
    // The offset counts from where the pointer went down, not from the last drag: 25 to the right
    // of (100, 100) reads as 0.5, and the earlier upward push is gone.
    stick->OnDrag({125, 100});
    Frame();
    EXPECT_EQ(Read("Movement"), Vector2(0.5f, 0));
    EXPECT_FALSE(asset->FindAction("Use")->IsPressed());
    stick->SetEnabled(false);  // letting go of the path
    Frame();
    EXPECT_EQ(Read("Movement"), Vector2(0, 0));
}

TEST_F(InputFixture, CursorLockReachesTheBackEnds) {
    struct Probe : InputBackend {
        std::vector<bool>* seen;
        explicit Probe(std::vector<bool>* s) : seen(s) {}
        void Poll(std::vector<InputEvent>& out) override {
            // Sends F down on every poll. Over three frames that is still one press of Flashlight,
            // since the key never comes up in between.
            out.push_back(InputEvent::KeyEvent(Key::F, true));
        }
        void OnCursorLockChanged(bool locked) override { seen->push_back(locked); }
    };
    std::vector<bool> seen;
    input.AddBackend(std::make_unique<Probe>(&seen));
    input.SetCursorLocked(true);
    EXPECT_TRUE(engine.platform().cursorLocked);
    Frame();
    Frame();
    input.SetCursorLocked(false);
    Frame();
    // The probe was added while the cursor was unlocked and hears only the two changes, not the
    // state at the time it was added.
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    EXPECT_EQ(performed["Flashlight"], 1);  // the back end's events are applied too

    input.SetCursorLocked(true);
    std::vector<bool> late;
    input.AddBackend(std::make_unique<Probe>(&late));  // told at once
    EXPECT_EQ(late, std::vector<bool>{true});
}

TEST_F(InputFixture, TextAndDevicePresence) {
    std::string typed;
    input.keyboard()->onTextInput.Subscribe([&](const std::string& t) { typed += t; });
    script.TypeText("hi ");
    script.TypeText("там");
    // Neither device has shown up yet, so both are null, and callers must check before using them.
    EXPECT_EQ(input.gamepad(), nullptr);
    EXPECT_EQ(input.touchscreen(), nullptr);
    Frame();
    // Both pieces arrive in order in one frame, with the non-Latin text intact.
    EXPECT_EQ(typed, "hi там");
    script.ConnectGamepad();
    script.PressButton(GamepadButton::North);
    Frame();
    // An assertion that ends the test here, because the next line goes through the pointer.
    ASSERT_NE(input.gamepad(), nullptr);
    EXPECT_TRUE(input.gamepad()->buttonNorth().isPressed);
    script.DisconnectGamepad();
    Frame();
    EXPECT_EQ(input.gamepad(), nullptr);
}

}  // namespace
}  // namespace karvoth::testing
