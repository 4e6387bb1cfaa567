/*
 * Keeps a 2D body's place in its object's transform, which Integrate advances by the velocities
 * and MovePosition overwrites at once, both leaving z as it was.
 */
#include "engine/physics2d/Rigidbody2D.h"

#include "engine/core/Engine.h"
#include "engine/physics2d/Physics2DWorld.h"

namespace karvoth {

Vector2 Rigidbody2D::position() const {
    return transform().position().xy();
}

void Rigidbody2D::MovePosition(Vector2 p) {
    Vector3 now = transform().position();
    transform().SetPosition({p.x, p.y, now.z});
}

void Rigidbody2D::Integrate(Vector2 gravity, float dt) {
    if (bodyType == BodyType::Static) return;
    if (bodyType == BodyType::Dynamic) {
        velocity += gravity * (gravityScale * dt);
        // Dividing keeps the factor between 0 and 1, so even strong drag cannot reverse the
        // motion: drag 1 with dt 0.02 gives about 0.98.
        if (drag > 0.0f) velocity *= 1.0f / (1.0f + drag * dt);
    }
    Vector3 p = transform().position();
    transform().SetPosition({p.x + velocity.x * dt, p.y + velocity.y * dt, p.z});
    if (angularVelocity != 0.0f)
        transform().SetRotation(Quaternion::AngleAxis(angularVelocity * dt, Vector3::forward()) *
                                transform().rotation());
}

void Rigidbody2D::Awake() {
    Physics2D(engine()).AddBody(this);
}

void Rigidbody2D::OnDestroy() {
    if (auto* w = engine().GetSystem<Physics2DWorld>()) w->RemoveBody(this);
}

}  // namespace karvoth
