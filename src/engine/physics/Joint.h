#pragma once
#include "engine/core/Component.h"
#include "engine/math/Vector3.h"

namespace karvoth {

class Rigidbody;
struct JointState;

// Links this object's Rigidbody to `connectedBody` (or to the world when null)
// at `anchor`, given in this object's local space. The constraint is made at
// the next fixed step once both bodies are in the world; linked bodies do not
// collide with each other. Set the fields before the first fixed step.
class Joint : public Component {
public:
    ~Joint() override;
    Rigidbody* connectedBody = nullptr;
    Vector3 anchor;
    Vector3 axis{1.0f, 0.0f, 0.0f};  // local; hinge axis or twist axis

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    JointState* state() const { return state_; }
    void SetState(JointState* s) { state_ = s; }

    enum class Kind { Fixed, Hinge, Character };
    virtual Kind kind() const = 0;

private:
    JointState* state_ = nullptr;
};

// Rigid link: no relative motion.
class FixedJoint : public Joint {
public:
    Kind kind() const override { return Kind::Fixed; }
};

// Rotation about `axis` only, between the limits (degrees).
class HingeJoint : public Joint {
public:
    float lowerLimit = -90.0f;
    float upperLimit = 90.0f;
    Kind kind() const override { return Kind::Hinge; }
};

// Ball-and-socket with a swing cone and a twist range about `axis` (degrees):
// what ragdoll shoulders, hips and necks use.
class CharacterJoint : public Joint {
public:
    float swingLimit1 = 45.0f;
    float swingLimit2 = 45.0f;
    float twistLimit = 30.0f;
    Kind kind() const override { return Kind::Character; }
};

}  // namespace karvoth
