#pragma once
#include "engine/core/Component.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace karvoth {

class Collider;
struct BodyState;

// A simulated body: it uses the first collider of its object as its shape and
// drives the object's transform after each fixed step. A kinematic body is not
// simulated: it stays where its transform puts it (and pushes others).
class Rigidbody : public Component {
public:
    ~Rigidbody() override;

    float mass() const { return mass_; }
    void SetMass(float m);
    bool isKinematic() const { return isKinematic_; }
    void SetIsKinematic(bool on);
    bool useGravity() const { return useGravity_; }
    void SetUseGravity(bool on);
    float drag = 0.0f;
    float angularDrag = 0.05f;

    // Where the simulation has the object (its transform after the last step).
    Vector3 position() const;
    Quaternion rotation() const;
    Vector3 velocity() const;
    void SetVelocity(Vector3 v);
    Vector3 angularVelocity() const;  // radians per second
    void SetAngularVelocity(Vector3 w);
    void AddForce(Vector3 force);      // continuous, newtons
    void AddImpulse(Vector3 impulse);  // at once, newton-seconds
    // Moves a body to a new place at once (kinematic or not), with no velocity change.
    void MovePosition(Vector3 p);
    bool isSleeping() const;
    void WakeUp();

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    BodyState* state() const { return state_; }
    void SetState(BodyState* s) { state_ = s; }

private:
    friend class PhysicsWorld;
    BodyState* state_ = nullptr;
    float mass_ = 1.0f;
    bool isKinematic_ = false;
    bool useGravity_ = true;
    Vector3 pendingVelocity_;
    Vector3 pendingAngular_;
};

}  // namespace karvoth
