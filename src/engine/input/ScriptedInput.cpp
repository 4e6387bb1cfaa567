/*
 * Translates script calls into InputEvent records and holds them in queue_ until Poll hands them
 * over. Nothing here touches a device: a call only appends, so call order is event order and
 * device state is unchanged when the call returns. The small builders in the unnamed namespace
 * fill in the fields an event type needs, and the public methods pass the result to Queue.
 */
#include "engine/input/ScriptedInput.h"

namespace karvoth {

namespace {
// Sets the type alone; the other fields keep InputEvent's defaults until the caller fills them in.
InputEvent Make(InputEvent::Type t) {
    InputEvent e;
    e.type = t;
    return e;
}
InputEvent DeviceEvent(bool connected, InputEvent::Device d) {
    InputEvent e =
        Make(connected ? InputEvent::Type::DeviceConnected : InputEvent::Type::DeviceDisconnected);
    e.device = d;
    return e;
}
InputEvent MouseButtonEvent(bool down, MouseButton b) {
    InputEvent e = Make(down ? InputEvent::Type::MouseButtonDown : InputEvent::Type::MouseButtonUp);
    e.mouseButton = b;
    return e;
}
InputEvent GamepadButtonEvent(bool down, GamepadButton b) {
    InputEvent e =
        Make(down ? InputEvent::Type::GamepadButtonDown : InputEvent::Type::GamepadButtonUp);
    e.gamepadButton = b;
    return e;
}
InputEvent TouchEvent(InputEvent::Type t, int touchId, Vector2 position) {
    InputEvent e = Make(t);
    e.touchId = touchId;
    e.position = position;
    return e;
}
}  // namespace

// Appends to `out` without clearing it, so events already collected stay in front. The queue is
// empty afterwards, and a second call adds nothing until something new is queued.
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

// The whole string travels as one event, not one event per character.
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
    Queue(MouseButtonEvent(true, b));
}

void ScriptedInput::ReleaseMouse(MouseButton b) {
    Queue(MouseButtonEvent(false, b));
}

// The scroll amount travels in `delta`, the same field that MoveMouse uses for motion.
void ScriptedInput::Scroll(Vector2 amount) {
    InputEvent e = Make(InputEvent::Type::MouseScroll);
    e.delta = amount;
    Queue(std::move(e));
}

// A gamepad starts out disconnected, and InputSystem::gamepad() stays null after this call until
// the queued event has been applied.
void ScriptedInput::ConnectGamepad() {
    Queue(DeviceEvent(true, InputEvent::Device::Gamepad));
}

void ScriptedInput::DisconnectGamepad() {
    Queue(DeviceEvent(false, InputEvent::Device::Gamepad));
}

void ScriptedInput::PressButton(GamepadButton b) {
    Queue(GamepadButtonEvent(true, b));
}

void ScriptedInput::ReleaseButton(GamepadButton b) {
    Queue(GamepadButtonEvent(false, b));
}

// One event carries both axes of the stick in `position`. The value is passed on as given, with no
// clamping to unit length here.
void ScriptedInput::SetStick(GamepadAxis stick, Vector2 value) {
    InputEvent e = Make(InputEvent::Type::GamepadAxisMove);
    e.axis = stick;
    e.position = value;
    Queue(std::move(e));
}

// A trigger shares the stick's event type with its value in x, so 0.5 is queued as position (0.5,
// 0).
void ScriptedInput::SetTrigger(GamepadAxis trigger, float value) {
    SetStick(trigger, {value, 0.0f});
}

void ScriptedInput::ConnectTouchscreen() {
    Queue(DeviceEvent(true, InputEvent::Device::Touchscreen));
}

void ScriptedInput::DisconnectTouchscreen() {
    Queue(DeviceEvent(false, InputEvent::Device::Touchscreen));
}

// The id is what ties the later TouchMove and TouchUp events to this finger, so pass the same one
// to all three. It is not checked here against fingers already down.
void ScriptedInput::TouchDown(int touchId, Vector2 position) {
    Queue(TouchEvent(InputEvent::Type::TouchBegan, touchId, position));
}

void ScriptedInput::TouchMove(int touchId, Vector2 position) {
    Queue(TouchEvent(InputEvent::Type::TouchMoved, touchId, position));
}

void ScriptedInput::TouchUp(int touchId, Vector2 position) {
    Queue(TouchEvent(InputEvent::Type::TouchEnded, touchId, position));
}

}  // namespace karvoth
