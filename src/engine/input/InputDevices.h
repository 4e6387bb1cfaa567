#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "engine/core/Event.h"
#include "engine/input/InputEvent.h"
#include "engine/math/Vector2.h"

namespace karvoth {

// A button's state for this frame.
struct ButtonControl {
    bool isPressed = false;
    bool wasPressedThisFrame = false;
    bool wasReleasedThisFrame = false;
    float ReadValue() const { return isPressed ? 1.0f : 0.0f; }
    void Set(bool down) {
        if (down == isPressed) return;
        isPressed = down;
        (down ? wasPressedThisFrame : wasReleasedThisFrame) = true;
    }
    void NewFrame() { wasPressedThisFrame = wasReleasedThisFrame = false; }
};

class Keyboard {
public:
    const ButtonControl& operator[](Key k) const { return keys_[static_cast<size_t>(k)]; }
    ButtonControl& operator[](Key k) { return keys_[static_cast<size_t>(k)]; }
    bool anyKeyPressed() const;
    // Typed text (UTF-8), raised as it arrives, for text fields.
    Event<const std::string&> onTextInput;

private:
    friend class InputSystem;
    std::array<ButtonControl, static_cast<size_t>(Key::Count)> keys_{};
};

class Mouse {
public:
    Vector2 position;  // screen pixels, origin bottom left
    Vector2 delta;     // movement since the last frame
    Vector2 scroll;    // wheel since the last frame
    ButtonControl leftButton, rightButton, middleButton;
    ButtonControl& button(MouseButton b) {
        return b == MouseButton::Left ? leftButton
                                      : (b == MouseButton::Right ? rightButton : middleButton);
    }
};

class Gamepad {
public:
    // Sticks come through a radial dead zone: below this nothing, above the
    // upper bound full deflection, rescaled between.
    static constexpr float kDeadzoneMin = 0.125f;
    static constexpr float kDeadzoneMax = 0.925f;
    Vector2 leftStick, rightStick;  // each component in [-1, 1], dead zone applied
    float leftTrigger = 0.0f, rightTrigger = 0.0f;
    const ButtonControl& operator[](GamepadButton b) const {
        return buttons_[static_cast<size_t>(b)];
    }
    ButtonControl& operator[](GamepadButton b) { return buttons_[static_cast<size_t>(b)]; }
    const ButtonControl& buttonSouth() const { return (*this)[GamepadButton::South]; }
    const ButtonControl& buttonEast() const { return (*this)[GamepadButton::East]; }
    const ButtonControl& buttonWest() const { return (*this)[GamepadButton::West]; }
    const ButtonControl& buttonNorth() const { return (*this)[GamepadButton::North]; }

private:
    friend class InputSystem;
    std::array<ButtonControl, static_cast<size_t>(GamepadButton::Count)> buttons_{};
};

// A contact on the touch screen, from finger-down to finger-up.
struct Touch {
    int touchId = 0;      // unique per contact, counting up from 1
    int sourceId = 0;     // the back end's id for the contact (may be reused)
    int fingerIndex = 0;  // slot of the finger, reused after it lifts
    Vector2 screenPosition;
    Vector2 startScreenPosition;
    Vector2 delta;  // movement this frame
    TouchPhase phase = TouchPhase::None;
    double startTime = 0.0;
    bool isInProgress() const {
        return phase == TouchPhase::Began || phase == TouchPhase::Moved ||
               phase == TouchPhase::Stationary;
    }
};

// What finger-down and finger-up listeners are given.
struct Finger {
    int index = 0;
    Touch currentTouch;
    Vector2 screenPosition() const { return currentTouch.screenPosition; }
};

class Touchscreen {
public:
    // Contacts in progress this frame, in the order they began.
    const std::vector<Touch>& touches() const { return touches_; }
    const Touch* primaryTouch() const { return touches_.empty() ? nullptr : &touches_.front(); }

private:
    friend class InputSystem;
    std::vector<Touch> touches_;
    std::vector<Touch> ended_;  // ended this frame
};

}  // namespace karvoth
