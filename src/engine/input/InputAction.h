#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Event.h"
#include "engine/input/ControlPath.h"
#include "engine/math/Vector2.h"

namespace karvoth {

class InputAction;
class InputSystem;

enum class InputActionType : uint8_t {
    // Continuous value ("Movement"): started when it leaves zero, performed on
    // every change while non-zero, canceled when back to zero.
    Value,
    // Press ("Use"): started and performed when pressed past 0.5, canceled on release.
    Button,
};

enum class InputActionPhase : uint8_t { Disabled, Waiting, Started, Performed, Canceled };

// What a started/performed/canceled listener is given. Listeners run on the
// main thread in the frame's input phase, before any Update.
struct InputCallbackContext {
    InputAction* action = nullptr;
    InputActionPhase phase = InputActionPhase::Waiting;
    Vector2 value;        // the action's value when it happened (x for scalars)
    std::string control;  // the control path that drove it
    double time = 0.0;
    template <class T>
    T ReadValue() const;
    bool ReadValueAsButton() const { return value.magnitude() >= 0.5f; }
    bool performed() const { return phase == InputActionPhase::Performed; }
};
template <>
inline float InputCallbackContext::ReadValue<float>() const {
    return value.x;
}
template <>
inline Vector2 InputCallbackContext::ReadValue<Vector2>() const {
    return value;
}

// One binding: a control path ("<Keyboard>/space", "<Gamepad>/leftStick",
// "<Mouse>/delta") or a 2D composite made of four button paths.
struct InputBinding {
    std::string path;  // empty for a composite
    bool composite = false;
    std::string up, down, left, right;  // composite parts

    // Parsed once when added: [0] the path, or up/down/left/right of a composite.
    ControlRef refs[4];
    bool valid[4] = {false, false, false, false};
};

// A named input of the game. Created by an InputActionAsset or by
// InputSystem::CreateAction; values come from the bound controls, the one
// actuated most winning when several are.
class InputAction {
public:
    InputAction(std::string name, InputActionType type, InputSystem* system);
    ~InputAction();
    InputAction(const InputAction&) = delete;
    InputAction& operator=(const InputAction&) = delete;

    const std::string& name() const { return name_; }
    InputActionType type() const { return type_; }
    const std::vector<InputBinding>& bindings() const { return bindings_; }

    InputAction& AddBinding(std::string path);
    // A 2D vector from four buttons (WASD): each part 0 or 1, the sum
    // normalised so a diagonal is not faster.
    InputAction& AddCompositeBinding2D(std::string up, std::string down, std::string left,
                                       std::string right);
    // Re-points binding `index` at another control (a player's rebinding):
    // its path, or part 0..3 (up, down, left, right) of a composite. False
    // when there is no such binding or part, or the path names no control.
    bool SetBindingPath(size_t index, int part, std::string path);

    void Enable();
    void Disable();
    bool enabled() const { return enabled_; }
    InputActionPhase phase() const { return phase_; }

    template <class T>
    T ReadValue() const;
    bool IsPressed() const { return pressed_; }
    bool WasPressedThisFrame() const { return pressedFrame_ == frame_ && pressedFrame_ >= 0; }
    bool WasReleasedThisFrame() const { return releasedFrame_ == frame_ && releasedFrame_ >= 0; }
    // Performed at least once this frame.
    bool triggered() const { return performedFrame_ == frame_ && performedFrame_ >= 0; }

    Event<const InputCallbackContext&> started;
    Event<const InputCallbackContext&> performed;
    Event<const InputCallbackContext&> canceled;

private:
    friend class InputSystem;
    void Detach() {
        system_ = nullptr;
        enabled_ = false;
    }

    std::string name_;
    InputActionType type_;
    InputSystem* system_;
    std::vector<InputBinding> bindings_;
    bool enabled_ = false;
    InputActionPhase phase_ = InputActionPhase::Disabled;
    Vector2 value_;
    bool pressed_ = false;
    std::string activeControl_;
    int64_t frame_ = 0;
    int64_t pressedFrame_ = -1, releasedFrame_ = -1, performedFrame_ = -1;
};
template <>
inline float InputAction::ReadValue<float>() const {
    return value_.x;
}
template <>
inline Vector2 InputAction::ReadValue<Vector2>() const {
    return value_;
}

// A named set of actions shared by the components of one object tree
// (the hero, its mover and its camera look read the same asset).
class InputActionAsset {
public:
    InputActionAsset(std::string name, InputSystem& system)
        : name_(std::move(name)), system_(&system) {}

    const std::string& name() const { return name_; }
    InputAction& AddAction(std::string name, InputActionType type);
    // By name, or "Map/Name" (the map part is ignored); null when missing.
    InputAction* FindAction(std::string_view name) const;
    const std::vector<std::unique_ptr<InputAction>>& actions() const { return actions_; }
    void Enable();
    void Disable();

    // The game's actions with the desktop and gamepad bindings a player expects:
    // "Movement" (WASD, arrows, left stick), "Use" (E, gamepad X), "Sit"
    // (C, left Ctrl, gamepad B), "Flashlight" (F, gamepad Y), "MouseView"
    // (mouse delta, right stick). Not enabled.
    static std::shared_ptr<InputActionAsset> CreateDefault(InputSystem& system);

private:
    std::string name_;
    InputSystem* system_;
    std::vector<std::unique_ptr<InputAction>> actions_;
};

}  // namespace karvoth
