#pragma once
#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Vector3.h"
#include "engine/physics/LayerMask.h"

namespace karvoth {

class CharacterController;
class InputAction;
class InputActionAsset;

// Moves the local hero's character controller from "Movement" at `speed`
// (the hero sets it every frame), with gravity and a jump on "PlayerJump".
// Does nothing on a remote hero or while the hero is in or leaving a wardrobe.
class PlayerMovement : public Component {
public:
    CharacterController* controller = nullptr;
    float speed = 12.0f;
    float gravity = -10.0f;
    float jumpHeight = 2.0f;
    Handle<GameObject> groundCheck;  // centre of the ground test sphere (the feet)
    float groundDistance = 0.4f;
    int groundMask = LayerMask::DefaultRaycastLayers;
    std::shared_ptr<InputActionAsset> _InputActions;
    Vector3 velocity;  // only its vertical part is used
    bool isGrounded = false;
    InputAction* movement = nullptr;
    std::shared_ptr<InputAction> jump;  // made in code

    void Start() override;
    void Update() override;
    void OnDestroy() override;
};

}  // namespace karvoth
