#include "player/LookWithMouse.h"

#include <cmath>

#include "core/GeneralScr.h"
#include "engine/core/Engine.h"
#include "engine/input/InputAction.h"
#include "engine/input/InputSystem.h"

namespace karvoth {

void LookWithMouse::Start() {
    if (_InputActions) MouseInput = _InputActions->FindAction("MouseView");
    if (MouseInput) MouseInput->Enable();
    _GeneralScr = FindGeneralScr(engine());
    // The phone controls tried on a desktop need the pointer free.
    if (!_GeneralScr || !_GeneralScr->IsMobile) Input(engine()).SetCursorLocked(true);
}

void LookWithMouse::Update() {
    MouseInputVector = MouseInput ? MouseInput->ReadValue<Vector2>() : Vector2::zero();
    if (engine().FindWithTag("Windows")) return;

    InputSystem& input = Input(engine());
    Vector2 look;
    if (_GeneralScr && _GeneralScr->IsMobile) {
        Vector2 v = MouseInputVector;
        // On a desktop trying the phone controls, the mouse drives the touch
        // look area instead.
        if (!engine().platform().isMobilePlatform())
            if (Mouse* mouse = input.mouse(); mouse && v == mouse->delta) v = Vector2::zero();
        if (v.magnitude() == 0.0f) return;
        look = v * 2.0f;
    } else {
        if (Mouse* mouse = input.mouse()) look = mouse->delta / 15.0f;
        if (Gamepad* pad = input.gamepad()) look += pad->rightStick * 2.0f;
    }

    // The touch look, a wardrobe or a script may have turned the camera since.
    const float current = Mathf::DeltaAngle(0.0f, transform().localEulerAngles().x);
    if (std::fabs(current - xRotation) > 0.01f)
        xRotation = Mathf::Clamp(current, xRotationMin, xRotationMax);
    const float dt = engine().time().deltaTime();
    xRotation = Mathf::Clamp(xRotation - look.y * mouseSensitivity * dt, xRotationMin, xRotationMax);
    transform().SetLocalRotation(Quaternion::Euler(xRotation, 0.0f, 0.0f));
    if (playerBody)
        playerBody->transform().Rotate(Vector3(0.0f, look.x * mouseSensitivity * dt, 0.0f));
}

}  // namespace karvoth
