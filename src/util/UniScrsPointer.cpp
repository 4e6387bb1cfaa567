#include "engine/core/Engine.h"
#include "engine/input/InputSystem.h"
#include "engine/physics2d/BoxCollider2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderSystem.h"
#include "util/UniScrsMath.h"

// The pointer helpers: the input system's mouse seen through the main camera.
namespace karvoth::UniScrs {

Vector2 MouseXY(Engine& engine) {
    // The pointer is the input system's mouse; no mouse or no camera: origin.
    Mouse* mouse = Input(engine).mouse();
    Camera* cam = Rendering(engine).mainCamera();
    if (!mouse || !cam) return {};
    return cam->ScreenPointToRay(mouse->position).origin.xy();
}

Vector2 ObjectMakeDeltaMouse(GameObject& obj) {
    return MouseXY(obj.engine()) - PositionXY(obj);
}

void ObjectMoveToMouse(GameObject& obj, Vector2 delta_mouse, float koef) {
    auto* body = obj.GetComponent<Rigidbody2D>();
    if (!body) return;
    body->velocity = (MouseXY(obj.engine()) - PositionXY(obj) - delta_mouse) * koef;
}

RaycastHit2D MouseRaycast2D(Engine& engine) {
    return Physics2D(engine).Raycast(MouseXY(engine), Vector2{});
}

BoxCollider2D* MouseCollider2D(Engine& engine) {
    return MouseRaycast2D(engine).collider;
}

}  // namespace karvoth::UniScrs
