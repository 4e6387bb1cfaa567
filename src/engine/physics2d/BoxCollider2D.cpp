/*
 * Turns the box's size and offset into world corners through the object's transform and tests
 * points against them. Corners are worked out afresh on each call, so a moved object needs no
 * sync. The collider joins the 2D world in Awake and leaves it in OnDestroy.
 */
#include "engine/physics2d/BoxCollider2D.h"

#include "engine/core/Engine.h"
#include "engine/physics2d/Physics2DWorld.h"
#include "engine/physics2d/Rigidbody2D.h"

namespace karvoth {

std::array<Vector2, 4> BoxCollider2D::WorldCorners() const {
    const Transform& t = transform();
    Vector2 h = size * 0.5f;
    auto at = [&](float x, float y) {
        return t.TransformPoint({offset.x + x, offset.y + y, 0.0f}).xy();
    };
    return {at(-h.x, -h.y), at(h.x, -h.y), at(h.x, h.y), at(-h.x, h.y)};
}

Vector2 BoxCollider2D::WorldCenter() const {
    return transform().TransformPoint({offset.x, offset.y, 0.0f}).xy();
}

bool BoxCollider2D::OverlapPoint(Vector2 p) const {
    std::array<Vector2, 4> c = WorldCorners();
    // Inside a convex quad: on the same side of every edge (either winding).
    bool anyPos = false, anyNeg = false;
    for (size_t i = 0; i < 4; ++i) {
        Vector2 a = c[i], b = c[(i + 1) % 4];
        // Positive when p lies left of the edge. For corners (0,0), (2,0), (2,1), (0,1) and p =
        // (1,3), the bottom edge gives 6 and the top edge -4, so p is outside.
        float cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        if (cross > 1e-6f) anyPos = true;
        if (cross < -1e-6f) anyNeg = true;
    }
    // A degenerate box (zero size or a view edge-on) contains nothing.
    Vector2 e1 = c[1] - c[0], e2 = c[3] - c[0];
    if (std::fabs(e1.x * e2.y - e1.y * e2.x) < 1e-12f) return false;
    return !(anyPos && anyNeg);
}

Rigidbody2D* BoxCollider2D::attachedRigidbody() const {
    return GetComponentInParent<Rigidbody2D>();
}

void BoxCollider2D::Awake() {
    Physics2D(engine()).AddCollider(this);
}

void BoxCollider2D::OnDestroy() {
    if (auto* w = engine().GetSystem<Physics2DWorld>()) w->RemoveCollider(this);
}

}  // namespace karvoth
