#pragma once
#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Vector2.h"

namespace karvoth {

class GeneralScr;
class InputAction;
class InputActionAsset;

// On the local hero's camera: the mouse and a gamepad's right stick (or
// "MouseView" on a phone) turn the body about y and the camera's pitch,
// limited to xRotationMin..xRotationMax. Paused while an interface window
// (tag "Windows") is open.
class LookWithMouse : public Component {
public:
    float mouseSensitivity = 100.0f;  // degrees per second per unit of look input
    Handle<GameObject> playerBody;
    float xRotation = 0.0f;  // positive looks down
    float xRotationMin = -60.0f;
    float xRotationMax = 60.0f;
    std::shared_ptr<InputActionAsset> _InputActions;
    InputAction* MouseInput = nullptr;
    GeneralScr* _GeneralScr = nullptr;
    Vector2 MouseInputVector;

    void Start() override;
    void Update() override;
};

}  // namespace karvoth
