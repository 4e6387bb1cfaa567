/*
 * Forwards a body's properties, motion requests and enabled state to the Bullet world, and
 * registers joints there in the same way. The link is state_: while it is null, the property and
 * velocity setters only store their values in the component, and the getters fall back to the
 * transform or the pending velocities. Enabling goes through Physics(), which creates the world if
 * needed, whereas teardown only looks the world up and does nothing when there is none.
 */
#include "engine/physics/Rigidbody.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/physics/Joint.h"
#include "engine/physics/PhysicsInternal.h"

namespace karvoth {

namespace {
PhysicsWorld* WorldOf(const Component& c) {
    return c.engine().GetSystem<PhysicsWorld>();
}
}  // namespace

// ------------------------------------------------------------------ Rigidbody

Rigidbody::~Rigidbody() {
    if (state_)
        if (PhysicsWorld* w = WorldOf(*this)) w->impl().RemoveBody(this);
}

void Rigidbody::SetMass(float m) {
    // The floor keeps the mass above zero, which AddImpulse needs for its division; SetMass(0)
    // stores 0.001.
    mass_ = std::max(m, 1e-3f);
    if (PhysicsWorld* w = state_ ? WorldOf(*this) : nullptr) w->impl().BodyPropsChanged(this);
}

void Rigidbody::SetIsKinematic(bool on) {
    if (on == isKinematic_) return;
    isKinematic_ = on;
    if (PhysicsWorld* w = state_ ? WorldOf(*this) : nullptr) w->impl().SetKinematic(this, on);
}

void Rigidbody::SetUseGravity(bool on) {
    if (on == useGravity_) return;
    useGravity_ = on;
    if (PhysicsWorld* w = state_ ? WorldOf(*this) : nullptr) w->impl().BodyPropsChanged(this);
}

Vector3 Rigidbody::position() const {
    if (!state_ || !state_->body) return transform().position();
    const btTransform& wt = state_->body->getWorldTransform();
    // The offset is turned into world space and taken off Bullet's origin: an unrotated body at
    // (0, 2, 0) with offset (0, 1, 0) puts the object at (0, 1, 0).
    return FromBt(wt.getOrigin()) - FromBt(wt.getRotation()) * state_->offset;
}

Quaternion Rigidbody::rotation() const {
    if (!state_ || !state_->body) return transform().rotation();
    return FromBt(state_->body->getWorldTransform().getRotation());
}

Vector3 Rigidbody::velocity() const {
    if (state_ && state_->body) return FromBt(state_->body->getLinearVelocity());
    return pendingVelocity_;
}

void Rigidbody::SetVelocity(Vector3 v) {
    // For a kinematic body the value is only stored here, and velocity() goes on reporting
    // Bullet's own.
    pendingVelocity_ = v;
    if (state_ && state_->body && !isKinematic_) {
        state_->body->setLinearVelocity(ToBt(v));
        // Bullet does not move a sleeping body, so without waking it the new velocity would have
        // no effect yet.
        state_->body->activate(true);
    }
}

Vector3 Rigidbody::angularVelocity() const {
    if (state_ && state_->body) return FromBt(state_->body->getAngularVelocity());
    return pendingAngular_;
}

void Rigidbody::SetAngularVelocity(Vector3 w) {
    pendingAngular_ = w;
    if (state_ && state_->body && !isKinematic_) {
        state_->body->setAngularVelocity(ToBt(w));
        state_->body->activate(true);
    }
}

void Rigidbody::AddForce(Vector3 force) {
    // Without a live body the force is dropped, not saved up as AddImpulse does.
    if (state_ && state_->body && !isKinematic_) {
        state_->body->applyCentralForce(ToBt(force));
        state_->body->activate(true);
    }
}

void Rigidbody::AddImpulse(Vector3 impulse) {
    if (state_ && state_->body && !isKinematic_) {
        state_->body->applyCentralImpulse(ToBt(impulse));
        state_->body->activate(true);
    } else if (!isKinematic_) {
        // Impulse over mass is the change in velocity: 10 newton-seconds on a mass of 2 adds 5.
        pendingVelocity_ += impulse / mass_;
    }
}

void Rigidbody::MovePosition(Vector3 p) {
    transform().SetPosition(p);
    // The world notices the moved transform at its next sync.
    if (PhysicsWorld* w = state_ ? WorldOf(*this) : nullptr) w->impl().dirty = true;
}

bool Rigidbody::isSleeping() const {
    return state_ && state_->body && !isKinematic_ && !state_->body->isActive();
}

void Rigidbody::WakeUp() {
    if (state_ && state_->body) state_->body->activate(true);
}

void Rigidbody::OnEnable() {
    Physics(engine()).impl().AddBody(this);
}

void Rigidbody::OnDisable() {
    if (state_)
        if (PhysicsWorld* w = WorldOf(*this)) w->impl().RemoveBody(this);
}

void Rigidbody::OnDestroy() {
    OnDisable();
}

// ------------------------------------------------------------------ Joint

Joint::~Joint() {
    if (state_)
        if (PhysicsWorld* w = engine().GetSystem<PhysicsWorld>()) w->impl().RemoveJoint(this);
}

void Joint::OnEnable() {
    Physics(engine()).impl().AddJoint(this);
}

void Joint::OnDisable() {
    if (state_)
        if (PhysicsWorld* w = engine().GetSystem<PhysicsWorld>()) w->impl().RemoveJoint(this);
}

void Joint::OnDestroy() {
    OnDisable();
}

}  // namespace karvoth
