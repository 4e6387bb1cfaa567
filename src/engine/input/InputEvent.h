#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/math/Vector2.h"

namespace karvoth {

// Keys by their control names ("<Keyboard>/space", "<Keyboard>/leftCtrl").
enum class Key : uint8_t {
    None,
    A,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    Digit0,
    Digit1,
    Digit2,
    Digit3,
    Digit4,
    Digit5,
    Digit6,
    Digit7,
    Digit8,
    Digit9,
    Space,
    Enter,
    Escape,
    Tab,
    Backspace,
    Delete,
    Home,
    End,
    LeftArrow,
    RightArrow,
    UpArrow,
    DownArrow,
    LeftShift,
    RightShift,
    LeftCtrl,
    RightCtrl,
    LeftAlt,
    RightAlt,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Count
};
// "space", "leftCtrl", "a", "1"/"digit1"; Key::None when unknown.
Key KeyFromName(std::string_view name);
const char* KeyName(Key key);

enum class MouseButton : uint8_t { Left, Right, Middle, Count };

// Gamepad buttons; "a"/"b"/"x"/"y" name the south/east/west/north face buttons.
enum class GamepadButton : uint8_t {
    South,
    East,
    West,
    North,
    LeftShoulder,
    RightShoulder,
    Start,
    Select,
    LeftStickPress,
    RightStickPress,
    DpadUp,
    DpadDown,
    DpadLeft,
    DpadRight,
    Count
};
enum class GamepadAxis : uint8_t { LeftStick, RightStick, LeftTrigger, RightTrigger };

enum class TouchPhase : uint8_t { None, Began, Moved, Stationary, Ended, Canceled };

// One thing a device reported. Back ends produce these; the input system
// applies them in order at the start of the next frame.
struct InputEvent {
    enum class Type : uint8_t {
        KeyDown,
        KeyUp,
        Text,
        MouseMove,
        MouseButtonDown,
        MouseButtonUp,
        MouseScroll,
        GamepadButtonDown,
        GamepadButtonUp,
        GamepadAxisMove,
        TouchBegan,
        TouchMoved,
        TouchEnded,
        TouchCanceled,
        DeviceConnected,
        DeviceDisconnected,
        // An on-screen control writes a value to a control path.
        ControlValue,
    };
    enum class Device : uint8_t { Keyboard, Mouse, Gamepad, Touchscreen };

    Type type = Type::KeyDown;
    Key key = Key::None;
    MouseButton mouseButton = MouseButton::Left;
    GamepadButton gamepadButton = GamepadButton::South;
    GamepadAxis axis = GamepadAxis::LeftStick;
    Device device = Device::Keyboard;
    int touchId = 0;
    Vector2 position;  // mouse or touch position in screen pixels (y up), or the axis value
    Vector2 delta;     // mouse movement or scroll
    std::string text;  // typed text (UTF-8) or the control path of ControlValue
    // MouseMove: which of position and delta the device gave; the missing
    // one is derived (a locked cursor gives only deltas).
    bool hasPosition = true;
    bool hasDelta = true;

    static InputEvent KeyEvent(Key k, bool down) {
        InputEvent e;
        e.type = down ? Type::KeyDown : Type::KeyUp;
        e.key = k;
        return e;
    }
};

}  // namespace karvoth
