#pragma once
#include "engine/physics/Collider.h"

namespace karvoth {

// Which sides touched something during the last Move.
enum CollisionFlags : int {
    CollisionNone = 0,
    CollisionSides = 1,
    CollisionAbove = 2,
    CollisionBelow = 4,
};

// An upright capsule moved only by Move: it slides along walls, climbs steps
// up to stepOffset, stands on floors not steeper than slopeLimit and is
// never pushed by rigid bodies. It is a collider too, so rays hit it.
// It collides with every non-trigger collider whose layer is in collisionMask.
class CharacterController : public Collider {
public:
    float height() const { return height_; }
    void SetHeight(float h);
    float radius() const { return radius_; }
    void SetRadius(float r);
    float stepOffset = 0.3f;
    float slopeLimit = 45.0f;  // degrees
    float skinWidth = 0.02f;
    int collisionMask = ~0;

    // Moves by `displacement` (world units, not per second) and returns the
    // CollisionFlags of the sides that touched.
    int Move(Vector3 displacement);
    // Move with `speed` units per second over the frame time, plus gravity.
    bool SimpleMove(Vector3 speed);

    bool isGrounded() const { return isGrounded_; }
    int collisionFlags() const { return flags_; }
    // Actual displacement of the last Move divided by the frame time.
    Vector3 velocity() const { return velocity_; }

    Bounds bounds() const override;

private:
    float height_ = 2.0f;
    float radius_ = 0.5f;
    bool isGrounded_ = false;
    int flags_ = 0;
    Vector3 velocity_;
    float fallSpeed_ = 0.0f;
};

}  // namespace karvoth
