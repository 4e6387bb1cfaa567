#pragma once
#include <string>

#include "engine/core/Component.h"
#include "engine/math/Vector2.h"

namespace karvoth {

// An interface element that drives a control path as if a device did:
// a mobile stick writes "<Gamepad>/leftStick", a button "<Keyboard>/e",
// so the actions bound to those paths respond to it. The interface toolkit
// calls the pointer operations; they take effect at the next frame.
class OnScreenControl : public Component {
public:
    std::string controlPath;
    void SendValueToControl(Vector2 value);
    void OnDisable() override;

protected:
    bool sent_ = false;
};

class OnScreenButton : public OnScreenControl {
public:
    void Awake() override;  // binds "OnPointerDown", "OnPointerUp" by name
    void OnPointerDown() { SendValueToControl({1.0f, 0.0f}); }
    void OnPointerUp() { SendValueToControl({0.0f, 0.0f}); }
};

class OnScreenStick : public OnScreenControl {
public:
    float movementRange = 50.0f;  // pixels of drag for a full deflection
    void OnPointerDown(Vector2 screenPosition);
    void OnDrag(Vector2 screenPosition);
    void OnPointerUp();
    Vector2 value() const { return value_; }

private:
    Vector2 start_;
    Vector2 value_;
};

}  // namespace karvoth
