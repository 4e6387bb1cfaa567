#pragma once
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/EngineSystem.h"
#include "engine/math/Vector3.h"
#include "engine/physics/LayerMask.h"
#include "engine/physics/RaycastHit.h"

namespace karvoth {

class Engine;
class Collider;
class Rigidbody;
class Joint;
class CharacterController;

// One Bullet world per engine, advanced by the fixed physics clock (one
// simulation step per engine fixed step). Colliders, rigid bodies, joints and
// character controllers register themselves when enabled.
//
// Colliders without a rigid body follow their object's transform: the world
// re-reads moved transforms before each fixed step and lazily before the first
// query of a frame (and after any collider was added). Call SyncTransforms()
// to make a move visible to queries within the same frame.
//
// Queries never report a collider whose convex shape contains the ray's start
// point, disabled colliders, or objects that are inactive.
class PhysicsWorld : public EngineSystem {
public:
    SystemPhase phase() const override { return SystemPhase::Physics; }
    static constexpr float Infinity = std::numeric_limits<float>::infinity();

    explicit PhysicsWorld(Engine& engine);
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    Engine& engine() const { return engine_; }

    Vector3 gravity() const { return gravity_; }
    void SetGravity(Vector3 g);

    // --- Queries. `direction` need not be normalised; a zero direction hits nothing.
    bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance = Infinity,
                 int layerMask = LayerMask::DefaultRaycastLayers,
                 QueryTriggers triggers = QueryTriggers::Collide);
    bool Raycast(Vector3 origin, Vector3 direction, float maxDistance = Infinity,
                 int layerMask = LayerMask::DefaultRaycastLayers,
                 QueryTriggers triggers = QueryTriggers::Collide);
    // Every collider the ray passes, each once (its nearest hit), nearest first.
    std::vector<RaycastHit> RaycastAll(Vector3 origin, Vector3 direction,
                                       float maxDistance = Infinity,
                                       int layerMask = LayerMask::DefaultRaycastLayers,
                                       QueryTriggers triggers = QueryTriggers::Collide);
    // First hit on the segment start..end; `hit` may be null.
    bool Linecast(Vector3 start, Vector3 end, RaycastHit* hit = nullptr,
                  int layerMask = LayerMask::DefaultRaycastLayers,
                  QueryTriggers triggers = QueryTriggers::Collide);
    // Whether any collider on the mask touches or lies inside the sphere.
    bool CheckSphere(Vector3 center, float radius, int layerMask = LayerMask::DefaultRaycastLayers,
                     QueryTriggers triggers = QueryTriggers::Collide);
    // Every collider touching the sphere, each once, in registration order.
    std::vector<Collider*> OverlapSphere(Vector3 center, float radius,
                                         int layerMask = LayerMask::AllLayers,
                                         QueryTriggers triggers = QueryTriggers::Collide);

    // Re-reads the transforms of every collider not driven by a rigid body.
    void SyncTransforms();

    // --- Layer names (per engine). 0 "Default", 1 "TransparentFX",
    // 2 "Ignore Raycast", 4 "Water", 5 "UI" are preset.
    void SetLayerName(int layer, std::string name);
    const std::string& LayerToName(int layer) const;
    // -1 when no layer has that name.
    int NameToLayer(std::string_view name) const;
    // Mask of the named layers; unknown names are ignored.
    int GetMask(std::initializer_list<std::string_view> names) const;

    // --- Which layers' bodies collide (all pairs do by default). Ignoring a
    // pair stops contacts between simulated bodies and colliders on those
    // layers (a ragdoll made inside the capsule of the hero it came from);
    // queries are not affected.
    void IgnoreLayerCollision(int layer1, int layer2, bool ignore = true);
    bool GetIgnoreLayerCollision(int layer1, int layer2) const;

    // Number of colliders currently in the world (tests, diagnostics).
    size_t colliderCount() const;

    // --- EngineSystem.
    void FixedStep(float fixedDt) override;

    // --- Used by the physics components; not for game code.
    struct Impl;
    Impl& impl() { return *impl_; }

private:
    Engine& engine_;
    Vector3 gravity_{0.0f, -9.81f, 0.0f};
    std::unique_ptr<Impl> impl_;
    std::string layerNames_[32];
    uint32_t ignoredLayers_[32] = {};  // bit n of [m]: layers m and n do not collide
};

// The engine's physics world, created on first use.
PhysicsWorld& Physics(Engine& engine);

}  // namespace karvoth
