/*
 * Turns pointer operations on interface elements into ControlValue events queued on the scripted
 * back end. Buttons and sticks both send through SendValueToControl, which remembers whether the
 * last value was non-zero so that OnDisable can let go of a control still held.
 */
#include "engine/input/OnScreenControls.h"

#include "engine/core/Engine.h"
#include "engine/input/InputSystem.h"

namespace karvoth {

void OnScreenControl::SendValueToControl(Vector2 value) {
    // With no path nothing is queued and sent_ keeps its value.
    if (controlPath.empty()) return;
    InputEvent e;
    e.type = InputEvent::Type::ControlValue;
    e.text = controlPath;
    e.position = value;
    Input(engine()).script().Queue(std::move(e));
    sent_ = value.sqrMagnitude() > 0.0f;
}

// Input() creates the system on first use, so GetSystem is asked first to avoid creating one just
// to release a control.
void OnScreenControl::OnDisable() {
    // A control that goes away lets go of its path.
    if (sent_ && engine().GetSystem<InputSystem>()) SendValueToControl(Vector2::zero());
}

void OnScreenButton::Awake() {
    Bind("OnPointerDown", [this] { OnPointerDown(); });
    Bind("OnPointerUp", [this] { OnPointerUp(); });
}

void OnScreenStick::OnPointerDown(Vector2 screenPosition) {
    start_ = screenPosition;
    value_ = Vector2::zero();
    SendValueToControl(value_);
}

void OnScreenStick::OnDrag(Vector2 screenPosition) {
    // A zero or negative range falls back to 1 pixel, which keeps the division below defined.
    float range = movementRange > 0.0f ? movementRange : 1.0f;
    // With a range of 50, a 25 pixel drag gives length 0.5 and an 80 pixel drag is cut to length
    // 1, keeping its direction.
    value_ = Vector2::ClampMagnitude((screenPosition - start_) / range, 1.0f);
    SendValueToControl(value_);
}

void OnScreenStick::OnPointerUp() {
    value_ = Vector2::zero();
    SendValueToControl(value_);
}

}  // namespace karvoth
