#include "engine/physics/CharacterController.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Engine.h"
#include "engine/physics/PhysicsInternal.h"

namespace karvoth {

namespace {

// What the capsule collides with: solid, active colliders on its mask other than itself.
bool Blocks(const btBroadphaseProxy* proxy, const btCollisionObject* self, int mask) {
    auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (o == self) return false;
    auto* c = static_cast<Collider*>(o->getUserPointer());
    if (!c || c->isTrigger() || !c->isActiveAndEnabled()) return false;
    return LayerMask::Contains(mask, c->gameObject().layer());
}

// Blocks a sweep of the controller's capsule: solid colliders on its mask
// other than itself, ignoring surfaces it is already moving away from.
struct SweepCallback : btCollisionWorld::ClosestConvexResultCallback {
    SweepCallback(const btCollisionObject* self, int mask, const btVector3& dir)
        : ClosestConvexResultCallback(btVector3(0, 0, 0), btVector3(0, 0, 0)),
          self(self),
          mask(mask),
          dir(dir) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return Blocks(proxy, self, mask);
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r,
                             bool normalInWorldSpace) override {
        btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                         : r.m_hitCollisionObject->getWorldTransform().getBasis() *
                                               r.m_hitNormalLocal;
        if (n.dot(dir) > 0.0f) return 1.0f;  // separating
        return ClosestConvexResultCallback::addSingleResult(r, normalInWorldSpace);
    }
    const btCollisionObject* self;
    int mask;
    btVector3 dir;
};

// Pushes the capsule out of whatever it already overlaps.
struct PenetrationCallback : btCollisionWorld::ContactResultCallback {
    PenetrationCallback(const btCollisionObject* self, int mask) : self(self), mask(mask) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return Blocks(proxy, self, mask);
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
        float d = cp.getDistance();
        if (d >= 0.0f) return 0;
        // Normal on B points from B toward A.
        btVector3 n = a->getCollisionObject() == self ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
        if (-d > deepest) {
            deepest = -d;
            push = n * -d;
        }
        return 0;
    }
    const btCollisionObject* self;
    int mask;
    float deepest = 0.0f;
    btVector3 push{0, 0, 0};
};

}  // namespace

int PhysicsWorld::Impl::CharacterMove(CharacterController& cc, Vector3 motion) {
    ColliderState* s = FindCollider(&cc);
    Transform& t = cc.transform();
    Vector3 offset = t.rotation() * Vector3::Scale(cc.center(), t.lossyScale());
    if (!std::isfinite(motion.x) || !std::isfinite(motion.y) || !std::isfinite(motion.z)) {
        owner.engine().log().Warning(
            cc.name() + ": CharacterController.Move ignored a non-finite displacement");
        return CollisionNone;
    }
    if (!s || !s->object) {
        // Not in the world (disabled): moves freely, as a disabled controller does.
        t.SetPosition(t.position() + motion);
        return CollisionNone;
    }
    EnsureSynced();
    btCollisionObject* self = s->object.get();
    auto* shape = static_cast<btConvexShape*>(s->shape.get());
    const float skin = std::max(cc.skinWidth, 0.001f);
    const float minNormalY = std::cos(std::clamp(cc.slopeLimit, 0.0f, 90.0f) * Mathf::Deg2Rad);
    Vector3 pos = t.position() + offset;
    auto place = [&](Vector3 p) {
        self->setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(p)));
    };

    // 1. Get out of anything we overlap (a door closed on us, a spawn in a wall).
    for (int i = 0; i < 4; ++i) {
        place(pos);
        PenetrationCallback pc(self, cc.collisionMask);
        world.contactTest(self, pc);
        if (pc.deepest <= 1e-4f) break;
        pos += FromBt(pc.push) * 1.01f;
    }

    // Sweeps the capsule; returns the distance it may travel along `d`
    // keeping `skin` from the surface, and the hit normal.
    Vector3 hitPoint;
    auto sweep = [&](Vector3 from, Vector3 d, Vector3& normal) -> float {
        float len = d.magnitude();
        if (len < 1e-6f) return len;
        Vector3 dir = d / len;
        SweepCallback cb(self, cc.collisionMask, ToBt(dir));
        btTransform a(btQuaternion::getIdentity(), ToBt(from));
        btTransform b(btQuaternion::getIdentity(), ToBt(from + dir * (len + skin)));
        world.convexSweepTest(shape, a, b, cb, 0.0f);
        if (!cb.hasHit()) return -1.0f;  // free
        normal = FromBt(cb.m_hitNormalWorld.normalized());
        hitPoint = FromBt(cb.m_hitPointWorld);
        float travel = cb.m_closestHitFraction * (len + skin) - skin;
        return std::clamp(travel, 0.0f, len);
    };

    int flags = CollisionNone;
    Vector3 horizontal{motion.x, 0.0f, motion.z};
    float vertical = motion.y;
    Vector3 n;

    // 2. Step up so low ledges and stairs are walked over.
    const float feetY = pos.y - cc.height() * std::fabs(t.lossyScale().y) * 0.5f;
    float stepUp = 0.0f;
    if (horizontal.sqrMagnitude() > 1e-12f && cc.stepOffset > 0.0f && vertical <= 0.0f) {
        float d = sweep(pos, {0, cc.stepOffset, 0}, n);
        stepUp = d < 0 ? cc.stepOffset : d;
        pos.y += stepUp;
    }
    if (vertical > 0.0f) {
        float d = sweep(pos, {0, vertical, 0}, n);
        if (d >= 0) {
            pos.y += d;
            flags |= CollisionAbove;
        } else {
            pos.y += vertical;
        }
    }

    // 3. Horizontal move, sliding along what blocks it.
    Vector3 remaining = horizontal;
    for (int i = 0; i < 4 && remaining.sqrMagnitude() > 1e-12f; ++i) {
        float len = remaining.magnitude();
        float d = sweep(pos, remaining, n);
        if (d < 0) {
            pos += remaining;
            break;
        }
        pos += remaining / len * d;
        if (n.y >= minNormalY) {
            flags |= CollisionBelow;  // a walkable ramp: slide up along it
        } else if (n.y < -0.7f) {
            flags |= CollisionAbove;
        } else {
            flags |= CollisionSides;
            n = Vector3{n.x, 0.0f, n.z}.normalized();  // walls do not lift or sink us
        }
        Vector3 rest = remaining / len * (len - d);
        remaining = rest - n * Vector3::Dot(rest, n);
        // Never turn back against the intended motion.
        if (Vector3::Dot(remaining, horizontal) <= 0.0f) break;
    }

    // 4. Down: undo the step and apply the downward part of the motion.
    float down = stepUp + (vertical < 0.0f ? -vertical : 0.0f);
    if (down > 0.0f) {
        float d = sweep(pos, {0, -down, 0}, n);
        if (d < 0) {
            pos.y -= down;
        } else {
            pos.y -= d;
            if (n.y >= minNormalY) {
                flags |= CollisionBelow;
            } else if (stepUp > 0.0f && hitPoint.y <= feetY + cc.stepOffset + 1e-3f) {
                flags |= CollisionBelow;  // standing on the edge of a step
            } else {
                // Too steep to stand on: slide down along it.
                flags |= CollisionSides;
                Vector3 rest{0, -(down - d), 0};
                Vector3 slide = rest - n * Vector3::Dot(rest, n);
                float d2 = sweep(pos, slide, n);
                pos += d2 < 0 ? slide : slide.normalized() * d2;
            }
        }
    }

    place(pos);
    world.updateSingleAabb(self);
    t.SetPosition(pos - offset);
    s->pos = pos;
    s->rot = Quaternion::identity();
    return flags;
}

// ------------------------------------------------------------------ component

void CharacterController::SetHeight(float h) {
    h = std::fabs(h);
    if (h == height_) return;
    height_ = h;
    ShapeChanged();
}

void CharacterController::SetRadius(float r) {
    r = std::fabs(r);
    if (r == radius_) return;
    radius_ = r;
    ShapeChanged();
}

int CharacterController::Move(Vector3 displacement) {
    Vector3 before = transform().position();
    flags_ = Physics(engine()).impl().CharacterMove(*this, displacement);
    float dt = engine().time().deltaTime();
    velocity_ = dt > 0 ? (transform().position() - before) / dt : Vector3::zero();
    isGrounded_ = (flags_ & CollisionBelow) != 0;
    return flags_;
}

bool CharacterController::SimpleMove(Vector3 speed) {
    float dt = engine().time().deltaTime();
    float g = Physics(engine()).gravity().y;
    fallSpeed_ = isGrounded_ ? g * dt : fallSpeed_ + g * dt;
    Move(Vector3{speed.x, 0.0f, speed.z} * dt + Vector3{0.0f, fallSpeed_ * dt, 0.0f});
    if (isGrounded_) fallSpeed_ = 0.0f;
    return isGrounded_;
}

Bounds CharacterController::bounds() const {
    const Transform& t = transform();
    Vector3 s = t.lossyScale();
    float r = radius_ * std::max(std::fabs(s.x), std::fabs(s.z));
    float h = std::max(height_ * std::fabs(s.y), 2.0f * r);
    return {t.position() + t.rotation() * Vector3::Scale(center(), s), {r, h * 0.5f, r}};
}

}  // namespace karvoth
