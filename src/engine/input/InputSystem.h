#pragma once
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/EngineSystem.h"
#include "engine/core/Event.h"
#include "engine/input/InputAction.h"
#include "engine/input/InputBackend.h"
#include "engine/input/InputDevices.h"
#include "engine/input/ScriptedInput.h"

namespace karvoth {

class Engine;

// Devices, actions and back ends of one engine. At the start of every frame
// (PreUpdate) it clears the per-frame flags, polls the back ends, applies
// their events in order, updates the enabled actions and then delivers the
// action callbacks and finger events, all on the main thread.
//
// The scripted back end is always there (tests, bots); the desktop adds its
// window events with AddBackend. A keyboard and a mouse are connected at
// start; a gamepad and a touch screen when a back end says so.
class InputSystem : public EngineSystem {
public:
    SystemPhase phase() const override { return SystemPhase::Input; }
    explicit InputSystem(Engine& engine);
    ~InputSystem() override;

    void AddBackend(std::unique_ptr<InputBackend> backend);
    ScriptedInput& script() { return script_; }

    // Current devices; null when not connected.
    Keyboard* keyboard() { return keyboardOn_ ? &keyboard_ : nullptr; }
    Mouse* mouse() { return mouseOn_ ? &mouse_ : nullptr; }
    Gamepad* gamepad() { return gamepadOn_ ? &gamepad_ : nullptr; }
    Touchscreen* touchscreen() { return touchOn_ ? &touch_ : nullptr; }

    // Per-finger tracking: finger events and activeTouches only while enabled.
    void EnableTouchTracking() { touchTracking_ = true; }
    void DisableTouchTracking() { touchTracking_ = false; }
    bool touchTracking() const { return touchTracking_; }
    const std::vector<Touch>& activeTouches() const;
    Event<const Finger&> onFingerDown;
    Event<const Finger&> onFingerUp;

    // Cursor lock lives in the engine's platform facts; this tells the back ends.
    void SetCursorLocked(bool locked);
    bool cursorLocked() const;

    // Actions.
    std::shared_ptr<InputActionAsset> CreateAsset(std::string name);
    std::shared_ptr<InputActionAsset> CreateDefaultActions() {
        return InputActionAsset::CreateDefault(*this);
    }
    // A free-standing action ("PlayerJump" made in code).
    std::shared_ptr<InputAction> CreateAction(std::string name, InputActionType type);

    // Reads a control by path as a 2D value (buttons give (0|1, 0)); false when
    // the path names no known control.
    bool ReadControl(std::string_view path, Vector2& value) const;
    static bool IsValidPath(std::string_view path);

    // Applies one event now (back ends' events go through here in PreUpdate).
    void Apply(const InputEvent& e);

    void PreUpdate(float dt) override;

    // Used by InputAction.
    void RegisterAction(InputAction* action);
    void UnregisterAction(InputAction* action);
    Engine& engine() { return engine_; }

private:
    void UpdateActions();
    void UpdateAction(InputAction& a);
    void Deliver();
    Vector2 ReadRef(const ControlRef& r, std::string_view path) const;

    Engine& engine_;
    ScriptedInput script_;
    std::vector<std::unique_ptr<InputBackend>> backends_;
    std::vector<InputEvent> events_;
    std::vector<InputEvent> applying_;  // this frame's events while they are applied
    Keyboard keyboard_;
    Mouse mouse_;
    Gamepad gamepad_;
    Touchscreen touch_;
    bool keyboardOn_ = true, mouseOn_ = true, gamepadOn_ = false, touchOn_ = false;
    bool touchTracking_ = false;
    bool lastCursorLock_ = false;
    std::map<std::string, Vector2, std::less<>> overrides_;  // on-screen controls
    std::vector<InputAction*> actions_;
    struct Pending {
        enum class Kind : uint8_t { Started, Performed, Canceled, FingerDown, FingerUp, Text } kind;
        InputAction* action = nullptr;
        InputCallbackContext context;
        Finger finger;
        std::string text;
    };
    void Queue(InputAction& a, Pending::Kind kind);
    void ApplyTouch(const InputEvent& e);
    void ResetDevice(InputEvent::Device d);
    std::vector<Pending> pending_;
    std::vector<Touch> noTouches_;
    int nextTouchId_ = 1;
    int64_t frame_ = 0;
};

// This engine's input system, created on first use.
InputSystem& Input(Engine& engine);

}  // namespace karvoth
