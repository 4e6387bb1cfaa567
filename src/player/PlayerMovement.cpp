/*
 * Moves the local hero's CharacterController from the "Movement" action and a jump action, and
 * applies gravity. Each frame it tests the ground, moves horizontally, then updates velocity and
 * moves by that. HeroScr's flags decide whether it runs at all.
 */
#include "player/PlayerMovement.h"

#include <cmath>

#include "engine/core/Engine.h"
#include "engine/input/InputAction.h"
#include "engine/input/InputSystem.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/PhysicsWorld.h"
#include "player/HeroScr.h"

namespace karvoth {

void PlayerMovement::Start() {
    if (!controller) controller = GetComponent<CharacterController>();
    if (_InputActions) movement = _InputActions->FindAction("Movement");
    // Jump is built in code with its own bindings, while "Movement" comes from the shared asset.
    jump = Input(engine()).CreateAction("PlayerJump", InputActionType::Value);
    jump->AddBinding("<Gamepad>/a");
    jump->AddBinding("<Keyboard>/space");
    if (movement) movement->Enable();
    jump->Enable();
}

void PlayerMovement::OnDestroy() {
    if (jump) jump->Disable();
}

void PlayerMovement::Update() {
    auto* hero = GetComponent<HeroScr>();
    if (hero && hero->IsClient) return;
    const Vector2 input = movement ? movement->ReadValue<Vector2>() : Vector2::zero();
    const bool jumpPressed = jump && Mathf::Approximately(jump->ReadValue<float>(), 1.0f);
    // The wardrobe code sets the position itself in these states, so no input or gravity may be
    // added.
    if (hero && (hero->IsInShkaf || hero->IsOuting)) return;
    if (!controller) return;

    const float dt = engine().time().deltaTime();
    const Vector3 feet = groundCheck ? groundCheck->transform().position() : transform().position();
    isGrounded = Physics(engine()).CheckSphere(feet, groundDistance, groundMask,
                                               QueryTriggers::Ignore);
    if (isGrounded && velocity.y < 0.0f) velocity.y = -2.0f;  // keeps the body on the floor

    const Vector3 move = transform().right() * input.x + transform().forward() * input.y;
    controller->Move(move * speed * dt);

    // Take-off speed for a wanted height, v = sqrt(2gh): height 1 with gravity -9.81 gives about
    // 4.43. Gravity must be negative, or the root has no real value.
    if (jumpPressed && isGrounded) velocity.y = std::sqrt(jumpHeight * -2.0f * gravity);
    velocity.y += gravity * dt;
    controller->Move(velocity * dt);
}

}  // namespace karvoth
