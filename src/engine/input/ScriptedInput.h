#pragma once
#include <string>
#include <vector>

#include "engine/input/InputBackend.h"

namespace karvoth {

// Devices driven by a script. Each call queues an event; they are applied in
// order at the start of the next frame, so a press followed by a release
// before the next Step is one tap that performs a button action once.
class ScriptedInput : public InputBackend {
public:
    void Poll(std::vector<InputEvent>& out) override;

    void PressKey(Key k);
    void ReleaseKey(Key k);
    void TapKey(Key k) {
        PressKey(k);
        ReleaseKey(k);
    }
    void TypeText(std::string utf8);

    void MoveMouse(Vector2 delta);            // relative, position follows
    void SetMousePosition(Vector2 position);  // absolute, delta follows
    void PressMouse(MouseButton b);
    void ReleaseMouse(MouseButton b);
    void Scroll(Vector2 amount);

    void ConnectGamepad();
    void DisconnectGamepad();
    void PressButton(GamepadButton b);
    void ReleaseButton(GamepadButton b);
    void TapButton(GamepadButton b) {
        PressButton(b);
        ReleaseButton(b);
    }
    void SetStick(GamepadAxis stick, Vector2 value);  // LeftStick or RightStick
    void SetTrigger(GamepadAxis trigger, float value);

    void ConnectTouchscreen();
    void DisconnectTouchscreen();
    void TouchDown(int touchId, Vector2 position);
    void TouchMove(int touchId, Vector2 position);
    void TouchUp(int touchId, Vector2 position);

    void Queue(InputEvent e) { queue_.push_back(std::move(e)); }
    size_t pending() const { return queue_.size(); }

private:
    std::vector<InputEvent> queue_;
};

}  // namespace karvoth
