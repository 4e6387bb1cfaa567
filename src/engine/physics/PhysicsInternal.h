#pragma once
// Bullet side of the physics world; included only by the physics sources.
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <utility>
#include <vector>

#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/physics/PhysicsWorld.h"

namespace karvoth {

inline btVector3 ToBt(Vector3 v) {
    return {v.x, v.y, v.z};
}
inline Vector3 FromBt(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
inline btQuaternion ToBt(Quaternion q) {
    return {q.x, q.y, q.z, q.w};
}
inline Quaternion FromBt(const btQuaternion& q) {
    return {q.x(), q.y(), q.z(), q.w()};
}

// Shape and collision object of one registered collider.
struct ColliderState {
    Collider* collider = nullptr;
    std::unique_ptr<btCollisionShape> shape;
    std::vector<std::unique_ptr<btCollisionShape>> children;  // of a compound shape
    std::unique_ptr<btTriangleMesh> mesh;
    // Own object when the collider is not the shape of a rigid body.
    std::unique_ptr<btCollisionObject> object;
    Rigidbody* body = nullptr;  // set when this collider shapes that body
    bool isController = false;  // upright capsule, moved by Move
    bool isStaticGeometry = false;
    unsigned shapeVersion = ~0u;
    Vector3 scale{1, 1, 1};
    // Placement last written to Bullet, to notice moves.
    Vector3 pos;
    Quaternion rot;
    uint64_t order = 0;
};

struct BodyState {
    Rigidbody* rb = nullptr;
    Collider* collider = nullptr;  // shape source
    std::unique_ptr<btRigidBody> body;
    Vector3 offset;  // collider centre in the object's frame (scaled)
    // Placement last written to the transform, to notice teleports.
    Vector3 pos;
    Quaternion rot;
};

struct JointState {
    Joint* joint = nullptr;
    std::unique_ptr<btTypedConstraint> constraint;
};

struct PhysicsWorld::Impl {
    explicit Impl(PhysicsWorld& owner);
    ~Impl();

    PhysicsWorld& owner;
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};

    // Drops pairs whose layers are set to ignore each other.
    struct LayerFilter : btOverlapFilterCallback {
        const uint32_t* ignored = nullptr;
        bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override;
    } layerFilter;
    std::vector<std::unique_ptr<ColliderState>> colliders;  // registration order
    std::vector<std::unique_ptr<BodyState>> bodies;
    std::vector<std::unique_ptr<JointState>> joints;
    uint64_t nextOrder = 0;
    bool dirty = true;
    int64_t syncedFrame = -1;
    // FixedStep's list of moved bodies (depth, body), kept between steps.
    std::vector<std::pair<int, BodyState*>> movedScratch;

    // --- Registration.
    void AddCollider(Collider* c);
    void RemoveCollider(Collider* c);
    void ColliderChanged(Collider* c);
    void AddBody(Rigidbody* rb);
    void RemoveBody(Rigidbody* rb);
    void SetKinematic(Rigidbody* rb, bool on);
    void BodyPropsChanged(Rigidbody* rb);
    void AddJoint(Joint* j);
    void RemoveJoint(Joint* j);

    // --- Internals.
    void BuildShape(ColliderState& s);
    void PlaceCollider(ColliderState& s, bool force);
    void MakeStandalone(ColliderState& s);
    void DropStandalone(ColliderState& s);
    void BuildBody(BodyState& b, ColliderState& cs);
    void DestroyBody(BodyState& b);
    void ReleaseJointsOf(btRigidBody* body);
    void TryCreateJoints();
    void EnsureSynced();
    void Sync();
    BodyState* FindBody(Rigidbody* rb);
    ColliderState* FindCollider(Collider* c);
    btTransform ColliderWorldTransform(const Collider& c) const;
    btTransform ColliderWorldTransform(const ColliderState& s, Vector3 scale) const;
    int CharacterMove(CharacterController& cc, Vector3 displacement);
    // Objects a sphere touches that pass the mask and trigger rule (the first only when asked).
    std::vector<const btCollisionObject*> SphereTouching(Vector3 center, float radius,
                                                         int layerMask, QueryTriggers triggers,
                                                         bool firstOnly);
};

}  // namespace karvoth
