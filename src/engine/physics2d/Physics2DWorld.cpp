/*
 * Answers point, ray and box queries against the registered 2D colliders and moves the registered
 * bodies once per fixed step. A query walks the colliders in creation order, drops those that
 * Eligible refuses, and tests the current world corners of the rest with OverlapPoint, RayQuad or
 * SweepQuad. Ray and box hits are then sorted by distance, and the single-hit forms return the
 * front of that list. Both lists hold plain pointers, so components must unregister before they
 * die.
 */
#include "engine/physics2d/Physics2DWorld.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

#include "engine/core/Engine.h"
#include "engine/physics2d/BoxCollider2D.h"
#include "engine/physics2d/Rigidbody2D.h"

namespace karvoth {

namespace {

using Quad = std::array<Vector2, 4>;
constexpr float kEps = 1e-5f;

float Cross(Vector2 a, Vector2 b) {
    return a.x * b.y - a.y * b.x;
}
Vector2 Perp(Vector2 v) {
    return {v.y, -v.x};
}

// Outward normal of edge i (from corner i to i + 1) of a convex quad of either winding.
Vector2 OutwardNormal(const Quad& q, size_t i) {
    // The sum is twice the signed area, positive for counter-clockwise corners. Perp turns an edge
    // clockwise, (1, 0) to (0, -1), which points outward only for that winding; a mirrored box
    // needs the opposite sign.
    float area = 0.0f;
    for (size_t k = 0; k < 4; ++k) area += Cross(q[k], q[(k + 1) % 4]);
    Vector2 e = q[(i + 1) % 4] - q[i];
    Vector2 n = area >= 0.0f ? Perp(e) : -Perp(e);
    return n.normalized();
}

void Project(const Quad& q, Vector2 axis, float& mn, float& mx) {
    mn = mx = Vector2::Dot(q[0], axis);
    for (size_t i = 1; i < 4; ++i) {
        float d = Vector2::Dot(q[i], axis);
        mn = std::min(mn, d);
        mx = std::max(mx, d);
    }
}

// Zero-size boxes (or boxes seen edge-on) have no inside and are never hit.
bool Degenerate(const Quad& q) {
    return std::fabs(Cross(q[1] - q[0], q[3] - q[0])) < 1e-12f;
}

float FractionOf(float distance, float length) {
    return std::isfinite(length) && length > 0.0f ? distance / length : 0.0f;
}

// Ray against one convex quad; false when it misses within [0, length].
bool RayQuad(Vector2 o, Vector2 d, float length, const Quad& q, float& tHit, Vector2& normal) {
    // Clips the stretch [0, length] by each edge: edges crossed inward raise tEnter, edges crossed
    // outward lower tExit, and the ray misses once they pass each other. From (-2, 0) along +x
    // against a unit square centred on the origin, the left edge gives 1.5 and the right edge 2.5,
    // so the hit is at 1.5 with normal (-1, 0). A start inside leaves tEnter at 0 and reports -d
    // as the normal.
    float tEnter = 0.0f, tExit = length;
    Vector2 enterNormal = -d;
    bool entered = false;
    for (size_t i = 0; i < 4; ++i) {
        Vector2 n = OutwardNormal(q, i);
        float s = Vector2::Dot(n, o - q[i]);  // > 0: outside this edge
        float v = Vector2::Dot(n, d);
        // A ray parallel to the edge has no crossing to divide for: it is either outside all the
        // way or not limited by this edge.
        if (std::fabs(v) < 1e-9f) {
            if (s > kEps) return false;
            continue;
        }
        float t = -s / v;
        if (v < 0.0f) {
            if (t > tEnter) {
                tEnter = t;
                enterNormal = n;
                entered = true;
            }
        } else {
            tExit = std::min(tExit, t);
        }
        if (tEnter > tExit + kEps) return false;
    }
    tHit = tEnter;
    normal = entered ? enterNormal : -d;
    return true;
}

Quad BoxQuad(Vector2 center, Vector2 size, float angle) {
    float r = angle * Mathf::Deg2Rad;
    Vector2 ax{std::cos(r), std::sin(r)}, ay{-std::sin(r), std::cos(r)};
    // Half extents along the turned axes. Size (2, 1) at 90 degrees gives hx = (0, 1) and hy =
    // (-0.5, 0), a box 1 wide and 2 tall.
    Vector2 hx = ax * (size.x * 0.5f), hy = ay * (size.y * 0.5f);
    return {center - hx - hy, center + hx - hy, center + hx + hy, center - hx + hy};
}

// Where a moving box A touching B along hit normal n (pointing from B to A) meets it.
Vector2 ContactPoint(const Quad& a, const Quad& b, Vector2 n) {
    // Finds the face or corner of each box that lies foremost towards the other. The 1e-3 band
    // below lets both corners of a flat face count despite rounding.
    float aMin = 1e30f, bMax = -1e30f;
    for (const Vector2& v : a) aMin = std::min(aMin, Vector2::Dot(v, n));
    for (const Vector2& v : b) bMax = std::max(bMax, Vector2::Dot(v, n));
    Vector2 t = Perp(n);
    float lo = 1e30f, hi = -1e30f, lo2 = 1e30f, hi2 = -1e30f;
    for (const Vector2& v : a)
        if (Vector2::Dot(v, n) <= aMin + 1e-3f) {
            lo = std::min(lo, Vector2::Dot(v, t));
            hi = std::max(hi, Vector2::Dot(v, t));
        }
    for (const Vector2& v : b)
        if (Vector2::Dot(v, n) >= bMax - 1e-3f) {
            lo2 = std::min(lo2, Vector2::Dot(v, t));
            hi2 = std::max(hi2, Vector2::Dot(v, t));
        }
    // The point lies midway along the shared part of the two faces: spans 0..2 and 1..5 share
    // 1..2, giving 1.5. If the spans do not meet, the middle of the shorter one is used.
    float from = std::max(lo, lo2), to = std::min(hi, hi2);
    float along = from <= to ? (from + to) * 0.5f
                             : ((hi - lo) <= (hi2 - lo2) ? (lo + hi) * 0.5f : (lo2 + hi2) * 0.5f);
    return n * bMax + t * along;
}

// Box A swept along d for up to length against quad B (separating axes).
bool SweepQuad(const Quad& a, Vector2 d, float length, const Quad& b, float& tHit,
               Vector2& normal) {
    // Two normals per box are enough because opposite edges are parallel.
    std::array<Vector2, 4> axes{OutwardNormal(a, 0), OutwardNormal(a, 1), OutwardNormal(b, 0),
                                OutwardNormal(b, 1)};
    // Starts far below zero, unlike RayQuad, so that an overlap at the start shows up as a
    // negative tEnter.
    float tEnter = -1e30f, tExit = 1e30f;
    Vector2 enterAxis = -d;
    for (Vector2 axis : axes) {
        float aMin, aMax, bMin, bMax;
        Project(a, axis, aMin, aMax);
        Project(b, axis, bMin, bMax);
        float v = Vector2::Dot(d, axis);
        if (std::fabs(v) < 1e-9f) {
            if (aMax < bMin - kEps || aMin > bMax + kEps) return false;
            continue;
        }
        // Travel at which the spans on this axis begin and cease to overlap. With A at -0.5..0.5,
        // B at 2.5..3.5 and v = 1, that is 2 and 4. The boxes touch only while all axes overlap,
        // hence the latest start and earliest end are kept.
        float t0 = (bMin - aMax) / v, t1 = (bMax - aMin) / v;
        if (t0 > t1) std::swap(t0, t1);
        if (t0 > tEnter) {
            tEnter = t0;
            // Flipped to face against the motion, so the normal points from B back to A.
            enterAxis = Vector2::Dot(axis, d) > 0.0f ? -axis : axis;
        }
        tExit = std::min(tExit, t1);
    }
    if (tEnter > tExit + kEps || tExit < 0.0f || tEnter > length) return false;
    // A zero d also ends up here when the boxes overlap: each axis takes the parallel branch, so
    // tEnter keeps its starting value.
    if (tEnter < 0.0f) {  // already overlapping at the start
        tHit = 0.0f;
        normal = d == Vector2{} ? Vector2{} : -d;
    } else {
        tHit = tEnter;
        normal = enterAxis;
    }
    return true;
}

}  // namespace

GameObject* RaycastHit2D::gameObject() const {
    return collider ? &collider->gameObject() : nullptr;
}
Transform* RaycastHit2D::transform() const {
    return collider ? &collider->transform() : nullptr;
}
Rigidbody2D* RaycastHit2D::rigidbody() const {
    return collider ? collider->attachedRigidbody() : nullptr;
}

Physics2DWorld& Physics2D(Engine& engine) {
    if (auto* w = engine.GetSystem<Physics2DWorld>()) return *w;
    return engine.AddSystem(std::make_unique<Physics2DWorld>(engine));
}

namespace {
// Creation order: the object's, then the collider's place on it. A collider
// registers when its object first becomes active, which may be later.
std::pair<uint64_t, size_t> OrderKey(const BoxCollider2D* c) {
    const auto& list = c->gameObject().components();
    size_t index = 0;
    while (index < list.size() && list[index].get() != c) ++index;
    return {c->gameObject().serial(), index};
}
}  // namespace

void Physics2DWorld::AddCollider(BoxCollider2D* c) {
    if (std::find(colliders_.begin(), colliders_.end(), c) != colliders_.end()) return;
    auto key = OrderKey(c);
    // The search relies on the list already being sorted by this key, so colliders must enter only
    // through here. Among serials 1, 4 and 7, a collider with serial 5 goes before 7.
    auto at = std::upper_bound(
        colliders_.begin(), colliders_.end(), key,
        [](const auto& k, const BoxCollider2D* other) { return k < OrderKey(other); });
    colliders_.insert(at, c);
}
void Physics2DWorld::RemoveCollider(BoxCollider2D* c) {
    std::erase(colliders_, c);
}
void Physics2DWorld::AddBody(Rigidbody2D* b) {
    if (std::find(bodies_.begin(), bodies_.end(), b) == bodies_.end()) bodies_.push_back(b);
}
void Physics2DWorld::RemoveBody(Rigidbody2D* b) {
    std::erase(bodies_, b);
}

bool Physics2DWorld::Eligible(const BoxCollider2D* c, int layerMask) const {
    if (c->isPendingDestroy() || !c->isActiveAndEnabled()) return false;
    int layer = c->gameObject().layer();
    // The range check must come before the shift, which is undefined for a negative count or one
    // of 32 and more. Layer 3 tests mask value 8.
    return layer >= 0 && layer < 32 && (layerMask & (1 << layer)) != 0;
}

std::vector<BoxCollider2D*> Physics2DWorld::OverlapPointAll(Vector2 point, int layerMask) const {
    std::vector<BoxCollider2D*> out;
    for (BoxCollider2D* c : colliders_)
        if (Eligible(c, layerMask) && c->OverlapPoint(point)) out.push_back(c);
    return out;
}

BoxCollider2D* Physics2DWorld::OverlapPoint(Vector2 point, int layerMask) const {
    for (BoxCollider2D* c : colliders_)
        if (Eligible(c, layerMask) && c->OverlapPoint(point)) return c;
    return nullptr;
}

std::vector<RaycastHit2D> Physics2DWorld::RaycastAll(Vector2 origin, Vector2 direction,
                                                     float distance, int layerMask) const {
    std::vector<RaycastHit2D> hits;
    if (!(distance >= 0.0f)) return hits;  // also refuses NaN
    Vector2 d = direction.normalized();
    for (BoxCollider2D* c : colliders_) {
        if (!Eligible(c, layerMask) || Degenerate(c->WorldCorners())) continue;
        RaycastHit2D h;
        // Without a direction there is nothing to trace, so this becomes a point test, and
        // distance and fraction keep their zero defaults.
        if (d == Vector2{}) {
            if (!c->OverlapPoint(origin)) continue;
            h.collider = c;
            h.point = origin;
            h.centroid = origin;
            hits.push_back(h);
            continue;
        }
        float t;
        Vector2 n;
        if (!RayQuad(origin, d, distance, c->WorldCorners(), t, n)) continue;
        h.collider = c;
        h.distance = t;
        h.fraction = FractionOf(t, distance);
        h.point = origin + d * t;
        h.centroid = h.point;
        h.normal = n;
        hits.push_back(h);
    }
    // A stable sort keeps creation order among equal distances, such as several colliders that all
    // contain the origin.
    std::stable_sort(hits.begin(), hits.end(), [](const RaycastHit2D& a, const RaycastHit2D& b) {
        return a.distance < b.distance;
    });
    return hits;
}

RaycastHit2D Physics2DWorld::Raycast(Vector2 origin, Vector2 direction, float distance,
                                     int layerMask) const {
    std::vector<RaycastHit2D> hits = RaycastAll(origin, direction, distance, layerMask);
    return hits.empty() ? RaycastHit2D{} : hits.front();
}

std::vector<RaycastHit2D> Physics2DWorld::BoxCastAll(Vector2 origin, Vector2 size, float angle,
                                                     Vector2 direction, float distance,
                                                     int layerMask) const {
    std::vector<RaycastHit2D> hits;
    // Written as negations so that NaN is refused too. A zero size is allowed.
    if (!(distance >= 0.0f) || !(size.x >= 0.0f && size.y >= 0.0f)) return hits;
    Vector2 d = direction.normalized();
    float length = d == Vector2{} ? 0.0f : distance;
    Quad box = BoxQuad(origin, size, angle);
    for (BoxCollider2D* c : colliders_) {
        if (!Eligible(c, layerMask)) continue;
        Quad other = c->WorldCorners();
        if (Degenerate(other)) continue;
        float t;
        Vector2 n;
        if (!SweepQuad(box, d, length, other, t, n)) continue;
        RaycastHit2D h;
        h.collider = c;
        h.distance = t;
        h.fraction = FractionOf(t, distance);
        h.normal = n;
        h.centroid = origin + d * t;
        // The contact point needs the box where it touches, not where it started. A hit at
        // distance 0 has no such moment, so it reports the origin.
        if (t > 0.0f) {
            Quad moved = box;
            for (Vector2& v : moved) v += d * t;
            h.point = ContactPoint(moved, other, n);
        } else {
            h.point = origin;
        }
        hits.push_back(h);
    }
    std::stable_sort(hits.begin(), hits.end(), [](const RaycastHit2D& a, const RaycastHit2D& b) {
        return a.distance < b.distance;
    });
    return hits;
}

RaycastHit2D Physics2DWorld::BoxCast(Vector2 origin, Vector2 size, float angle, Vector2 direction,
                                     float distance, int layerMask) const {
    std::vector<RaycastHit2D> hits =
        BoxCastAll(origin, size, angle, direction, distance, layerMask);
    return hits.empty() ? RaycastHit2D{} : hits.front();
}

void Physics2DWorld::FixedStep(float fixedDt) {
    // Walking a copy keeps the loop's iterators valid if bodies_ changes meanwhile; a body added
    // during the step first moves in the next one.
    std::vector<Rigidbody2D*> list = bodies_;
    for (Rigidbody2D* b : list)
        if (!b->isPendingDestroy() && b->isActiveAndEnabled()) b->Integrate(gravity, fixedDt);
}

}  // namespace karvoth
