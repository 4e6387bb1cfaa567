#pragma once
#include <string_view>

#include "engine/input/InputEvent.h"

namespace karvoth {

// A parsed control path such as "<Gamepad>/leftStick/x" or "<Keyboard>/space".
struct ControlRef {
    enum class Kind : uint8_t {
        Key,
        AnyKey,
        MouseButton,
        MouseDelta,
        MousePosition,
        MouseScroll,
        GamepadButton,
        GamepadStick,
        GamepadTrigger,
        GamepadDpad,
        TouchPosition,
        TouchDelta,
        TouchPress,
    };
    enum class Part : uint8_t { Whole, X, Y, Up, Down, Left, Right };
    Kind kind = Kind::Key;
    int index = 0;  // key, button or axis
    Part part = Part::Whole;
};

// False for anything that names no control of our devices.
bool ParseControlPath(std::string_view path, ControlRef& out);

}  // namespace karvoth
