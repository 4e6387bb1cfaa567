#include "engine/input/ScriptedInput.h"

namespace karvoth {

namespace {
InputEvent Make(InputEvent::Type t) {
    InputEvent e;
    e.type = t;
    return e;
}
}  // namespace

void ScriptedInput::Poll(std::vector<InputEvent>& out) {
    for (auto& e : queue_) out.push_back(std::move(e));
    queue_.clear();
}

void ScriptedInput::PressKey(Key k) {
    Queue(InputEvent::KeyEvent(k, true));
}
void ScriptedInput::ReleaseKey(Key k) {
    Queue(InputEvent::KeyEvent(k, false));
}

void ScriptedInput::TypeText(std::string utf8) {
    InputEvent e = Make(InputEvent::Type::Text);
    e.text = std::move(utf8);
    Queue(std::move(e));
}

void ScriptedInput::MoveMouse(Vector2 delta) {
    InputEvent e = Make(InputEvent::Type::MouseMove);
    e.delta = delta;
    e.hasPosition = false;  // the position follows the delta
    Queue(std::move(e));
}

void ScriptedInput::SetMousePosition(Vector2 position) {
    InputEvent e = Make(InputEvent::Type::MouseMove);
    e.position = position;
    e.hasDelta = false;  // the delta follows the position
    Queue(std::move(e));
}

void ScriptedInput::PressMouse(MouseButton b) {
    InputEvent e = Make(InputEvent::Type::MouseButtonDown);
    e.mouseButton = b;
    Queue(std::move(e));
}

void ScriptedInput::ReleaseMouse(MouseButton b) {
    InputEvent e = Make(InputEvent::Type::MouseButtonUp);
    e.mouseButton = b;
    Queue(std::move(e));
}

void ScriptedInput::Scroll(Vector2 amount) {
    InputEvent e = Make(InputEvent::Type::MouseScroll);
    e.delta = amount;
    Queue(std::move(e));
}

void ScriptedInput::ConnectGamepad() {
    InputEvent e = Make(InputEvent::Type::DeviceConnected);
    e.device = InputEvent::Device::Gamepad;
    Queue(std::move(e));
}

void ScriptedInput::DisconnectGamepad() {
    InputEvent e = Make(InputEvent::Type::DeviceDisconnected);
    e.device = InputEvent::Device::Gamepad;
    Queue(std::move(e));
}

void ScriptedInput::PressButton(GamepadButton b) {
    InputEvent e = Make(InputEvent::Type::GamepadButtonDown);
    e.gamepadButton = b;
    Queue(std::move(e));
}

void ScriptedInput::ReleaseButton(GamepadButton b) {
    InputEvent e = Make(InputEvent::Type::GamepadButtonUp);
    e.gamepadButton = b;
    Queue(std::move(e));
}

void ScriptedInput::SetStick(GamepadAxis stick, Vector2 value) {
    InputEvent e = Make(InputEvent::Type::GamepadAxisMove);
    e.axis = stick;
    e.position = value;
    Queue(std::move(e));
}

void ScriptedInput::SetTrigger(GamepadAxis trigger, float value) {
    SetStick(trigger, {value, 0.0f});
}

void ScriptedInput::ConnectTouchscreen() {
    InputEvent e = Make(InputEvent::Type::DeviceConnected);
    e.device = InputEvent::Device::Touchscreen;
    Queue(std::move(e));
}

void ScriptedInput::DisconnectTouchscreen() {
    InputEvent e = Make(InputEvent::Type::DeviceDisconnected);
    e.device = InputEvent::Device::Touchscreen;
    Queue(std::move(e));
}

void ScriptedInput::TouchDown(int touchId, Vector2 position) {
    InputEvent e = Make(InputEvent::Type::TouchBegan);
    e.touchId = touchId;
    e.position = position;
    Queue(std::move(e));
}

void ScriptedInput::TouchMove(int touchId, Vector2 position) {
    InputEvent e = Make(InputEvent::Type::TouchMoved);
    e.touchId = touchId;
    e.position = position;
    Queue(std::move(e));
}

void ScriptedInput::TouchUp(int touchId, Vector2 position) {
    InputEvent e = Make(InputEvent::Type::TouchEnded);
    e.touchId = touchId;
    e.position = position;
    Queue(std::move(e));
}

}  // namespace karvoth
