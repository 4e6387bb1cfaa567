#pragma once
#include <limits>
#include <vector>

#include "engine/core/EngineSystem.h"
#include "engine/math/Vector2.h"

namespace karvoth {

class BoxCollider2D;
class Engine;
class GameObject;
class Rigidbody2D;
class Transform;

// One hit of a 2D query. Empty (collider null, false as a bool) when nothing was hit.
struct RaycastHit2D {
    BoxCollider2D* collider = nullptr;
    Vector2 point;     // where the ray or box first touches the collider
    Vector2 normal;    // collider surface normal there (against the motion)
    Vector2 centroid;  // box casts: the box's centre at the moment of contact
    float distance = 0.0f;
    float fraction = 0.0f;  // distance / the query's length (0 for a zero length)

    explicit operator bool() const { return collider != nullptr; }
    GameObject* gameObject() const;
    Transform* transform() const;
    Rigidbody2D* rigidbody() const;
};

inline constexpr int kAllLayers = ~0;

// The 2D colliders of one engine, for point, ray and box queries in the x-y
// plane. Colliders are listed in creation order; disabled colliders and
// inactive objects take no part. A query that starts inside a collider hits
// it at distance 0.
class Physics2DWorld : public EngineSystem {
public:
    SystemPhase phase() const override { return SystemPhase::Physics2D; }
    explicit Physics2DWorld(Engine& engine) : engine_(engine) {}

    Vector2 gravity{0.0f, -9.81f};

    // Every collider containing the point, in creation order.
    std::vector<BoxCollider2D*> OverlapPointAll(Vector2 point, int layerMask = kAllLayers) const;
    BoxCollider2D* OverlapPoint(Vector2 point, int layerMask = kAllLayers) const;

    // A zero direction asks what lies at the origin (hit at distance 0).
    RaycastHit2D Raycast(Vector2 origin, Vector2 direction,
                         float distance = std::numeric_limits<float>::infinity(),
                         int layerMask = kAllLayers) const;
    // All hits, nearest first (ties in creation order).
    std::vector<RaycastHit2D> RaycastAll(Vector2 origin, Vector2 direction,
                                         float distance = std::numeric_limits<float>::infinity(),
                                         int layerMask = kAllLayers) const;

    // A box of `size` at `origin`, turned by `angle` degrees about z, swept
    // along `direction` for `distance`.
    RaycastHit2D BoxCast(Vector2 origin, Vector2 size, float angle, Vector2 direction,
                         float distance = std::numeric_limits<float>::infinity(),
                         int layerMask = kAllLayers) const;
    std::vector<RaycastHit2D> BoxCastAll(Vector2 origin, Vector2 size, float angle,
                                         Vector2 direction,
                                         float distance = std::numeric_limits<float>::infinity(),
                                         int layerMask = kAllLayers) const;

    const std::vector<BoxCollider2D*>& colliders() const { return colliders_; }

    // Registration, called by the components themselves.
    void AddCollider(BoxCollider2D* c);
    void RemoveCollider(BoxCollider2D* c);
    void AddBody(Rigidbody2D* b);
    void RemoveBody(Rigidbody2D* b);

    void FixedStep(float fixedDt) override;

private:
    bool Eligible(const BoxCollider2D* c, int layerMask) const;
    Engine& engine_;
    std::vector<BoxCollider2D*> colliders_;
    std::vector<Rigidbody2D*> bodies_;
};

// The 2D physics world of an engine, created on first use.
Physics2DWorld& Physics2D(Engine& engine);

}  // namespace karvoth
