#pragma once
#include "engine/math/Vector3.h"

namespace karvoth {

class Collider;
class GameObject;
class Transform;
class Rigidbody;

// One hit of a ray, line or sweep query. `collider` stays valid until the
// collider's object is destroyed.
struct RaycastHit {
    Vector3 point;
    Vector3 normal;
    float distance = 0.0f;
    Collider* collider = nullptr;

    GameObject* gameObject() const;
    Transform* transform() const;
    // The rigid body the collider belongs to, if any.
    Rigidbody* rigidbody() const;
};

}  // namespace karvoth
