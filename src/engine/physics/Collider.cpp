/*
 * Keeps the shape parameters of the 3D colliders and works out their world bounds and triangles
 * from those and the object's transform, without asking Bullet. A component joins the physics
 * world in OnEnable and leaves it in OnDisable, OnDestroy or its destructor; in between, a
 * non-null state_ marks it as registered. Setters ignore values that change nothing and otherwise
 * go through ShapeChanged, which has a registered collider rebuilt at once. The scaling of sizes
 * must stay in step with BuildShape in the physics world, or bounds would disagree with what rays
 * hit.
 */
#include "engine/physics/Collider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Engine.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/PhysicsInternal.h"
#include "engine/physics/Rigidbody.h"

namespace karvoth {

namespace {

// World-space AABB of a box given by its centre, rotation and half sizes.
Bounds OrientedBounds(Vector3 center, Quaternion r, Vector3 half) {
    // Each rotated half axis adds the magnitude of its parts to the world axes, which gives the
    // tightest enclosing box. Half sizes (1, 2, 3) turned 90 degrees about y give extents (3, 2,
    // 1).
    Vector3 ax = r * Vector3{half.x, 0, 0};
    Vector3 ay = r * Vector3{0, half.y, 0};
    Vector3 az = r * Vector3{0, 0, half.z};
    Vector3 e{std::fabs(ax.x) + std::fabs(ay.x) + std::fabs(az.x),
              std::fabs(ax.y) + std::fabs(ay.y) + std::fabs(az.y),
              std::fabs(ax.z) + std::fabs(ay.z) + std::fabs(az.z)};
    return {center, e};
}

Vector3 Abs(Vector3 v) {
    return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)};
}

// Twelve triangles of a box, wound so that cross(v1-v0, v2-v0) points out.
void AppendBox(std::vector<Vector3>& vs, std::vector<int>& ix, Vector3 c, Quaternion r, Vector3 h) {
    // The caller's lists may already hold other shapes, so the corner numbers below are shifted by
    // the vertices present before this box.
    int base = static_cast<int>(vs.size());
    for (int i = 0; i < 8; ++i) {
        Vector3 l{(i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z};
        vs.push_back(c + r * l);
    }
    // Corners: bit0 x, bit1 y, bit2 z.
    static constexpr int kQuads[6][4] = {
        {2, 6, 7, 3},  // +y
        {0, 1, 5, 4},  // -y
        {1, 3, 7, 5},  // +x
        {0, 4, 6, 2},  // -x
        {4, 5, 7, 6},  // +z
        {0, 2, 3, 1},  // -z
    };
    for (const auto& q : kQuads) {
        ix.insert(ix.end(), {base + q[0], base + q[1], base + q[2]});
        ix.insert(ix.end(), {base + q[0], base + q[2], base + q[3]});
    }
}

}  // namespace

// ------------------------------------------------------------------ Collider

Collider::~Collider() {
    // A state means the world is still alive (it clears states when it goes).
    if (state_ && world_) world_->impl().RemoveCollider(this);
}

// The trigger flag is written into the Bullet object when that is made, so a change needs the same
// rebuild as a new size.
void Collider::SetIsTrigger(bool on) {
    if (on == isTrigger_) return;
    isTrigger_ = on;
    ShapeChanged();
}

void Collider::SetCenter(Vector3 c) {
    if (c == center_) return;
    center_ = c;
    ShapeChanged();
}

void Collider::ShapeChanged() {
    // The version goes up first because BuildShape records it as the one it built. An unregistered
    // collider only counts; its shape is built from the current fields when it is enabled.
    ++shapeVersion_;
    if (state_ && world_) world_->impl().ColliderChanged(this);
}

void Collider::SetDimension(float& field, float value) {
    // The sign is dropped before comparing, so setting -2 on a size of 2 changes nothing and
    // triggers no rebuild.
    value = std::fabs(value);
    if (value == field) return;
    field = value;
    ShapeChanged();
}

Rigidbody* Collider::attachedRigidbody() const {
    // These two kinds never become the shape of a body, even on an object with a Rigidbody;
    // AddCollider and AddBody make the same exception.
    if (dynamic_cast<const CharacterController*>(this) || dynamic_cast<const StaticGeometry*>(this))
        return nullptr;
    return GetComponent<Rigidbody>();
}

Vector3 Collider::ClosestPoint(Vector3 p) const {
    Bounds b = bounds();
    Vector3 lo = b.min(), hi = b.max();
    return {std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y), std::clamp(p.z, lo.z, hi.z)};
}

void Collider::AppendTriangles(std::vector<Vector3>& vertices, std::vector<int>& indices) const {
    // Fallback for shapes without triangles of their own, such as spheres and capsules: their
    // world-aligned bounds stand in as a box.
    Bounds b = bounds();
    AppendBox(vertices, indices, b.center, Quaternion::identity(), b.extents);
}

void Collider::OnEnable() {
    world_ = &Physics(engine());
    world_->impl().AddCollider(this);
}

void Collider::OnDisable() {
    // Without a state there is nothing to remove, so calling this again through OnDestroy does no
    // harm.
    if (state_ && world_) world_->impl().RemoveCollider(this);
}

void Collider::OnDestroy() {
    OnDisable();
}

// ------------------------------------------------------------------ BoxCollider

void BoxCollider::SetSize(Vector3 s) {
    s = Abs(s);
    if (s == size_) return;
    size_ = s;
    ShapeChanged();
}

Bounds BoxCollider::bounds() const {
    const Transform& t = transform();
    Vector3 scale = t.lossyScale();
    Quaternion r = t.rotation();
    // The offset keeps the sign of the scale while the size loses it: a scale of (-2, 1, 1) moves
    // a centre of (1, 0, 0) to -2 along the object's x, but half sizes must stay positive.
    Vector3 c = t.position() + r * Vector3::Scale(center(), scale);
    return OrientedBounds(c, r, Abs(Vector3::Scale(size_, scale)) * 0.5f);
}

void BoxCollider::AppendTriangles(std::vector<Vector3>& vertices, std::vector<int>& indices) const {
    const Transform& t = transform();
    Vector3 scale = t.lossyScale();
    Quaternion r = t.rotation();
    Vector3 c = t.position() + r * Vector3::Scale(center(), scale);
    AppendBox(vertices, indices, c, r, Abs(Vector3::Scale(size_, scale)) * 0.5f);
}

// ------------------------------------------------------------------ SphereCollider

void SphereCollider::SetRadius(float r) {
    SetDimension(radius_, r);
}

Bounds SphereCollider::bounds() const {
    const Transform& t = transform();
    Vector3 s = Abs(t.lossyScale());
    // A sphere stays round under uneven scale by taking the largest factor: radius 0.5 at scale
    // (1, 3, 2) becomes 1.5.
    float r = radius_ * std::max({s.x, s.y, s.z});
    return {t.position() + t.rotation() * Vector3::Scale(center(), t.lossyScale()), {r, r, r}};
}

// ------------------------------------------------------------------ CapsuleCollider

void CapsuleCollider::SetRadius(float r) {
    SetDimension(radius_, r);
}

void CapsuleCollider::SetHeight(float h) {
    SetDimension(height_, h);
}

void CapsuleCollider::SetDirection(int axis) {
    axis = std::clamp(axis, 0, 2);
    if (axis == direction_) return;
    direction_ = axis;
    ShapeChanged();
}

Bounds CapsuleCollider::bounds() const {
    const Transform& t = transform();
    Vector3 s = Abs(t.lossyScale());
    float along = direction_ == 0 ? s.x : (direction_ == 2 ? s.z : s.y);
    float across = direction_ == 0 ? std::max(s.y, s.z)
                                   : (direction_ == 2 ? std::max(s.x, s.y) : std::max(s.x, s.z));
    float r = radius_ * across;
    // The length can't drop below the two end caps. With radius 0.5, height 2 and scale (3, 1, 1)
    // along y, the radius becomes 1.5 and the half length 1.5 instead of 1, so the capsule is a
    // sphere.
    float halfLen = std::max(height_ * along * 0.5f, r);
    Vector3 half{r, r, r};
    if (direction_ == 0)
        half.x = halfLen;
    else if (direction_ == 2)
        half.z = halfLen;
    else
        half.y = halfLen;
    Quaternion q = t.rotation();
    return OrientedBounds(t.position() + q * Vector3::Scale(center(), t.lossyScale()), q, half);
}

// ------------------------------------------------------------------ StaticGeometry

void StaticGeometry::SetTriangles(std::vector<Vector3> vertices, std::vector<int> indices) {
    // Drop indices that point nowhere and a dangling partial triangle.
    std::vector<int> clean;
    clean.reserve(indices.size());
    // Writing i + 2 on the left keeps an empty list from wrapping the unsigned size. Seven indices
    // give two triangles and the last index is dropped.
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        bool ok = true;
        for (size_t k = 0; k < 3; ++k)
            if (indices[i + k] < 0 || static_cast<size_t>(indices[i + k]) >= vertices.size())
                ok = false;
        if (ok) clean.insert(clean.end(), {indices[i], indices[i + 1], indices[i + 2]});
    }
    vertices_ = std::move(vertices);
    indices_ = std::move(clean);
    ShapeChanged();
}

void StaticGeometry::AddBox(Vector3 center, Vector3 size) {
    boxes_.push_back({center, Abs(size)});
    // While registered, each added box rebuilds the whole shape, so many boxes are added more
    // cheaply before the component is enabled.
    ShapeChanged();
}

void StaticGeometry::Clear() {
    vertices_.clear();
    indices_.clear();
    boxes_.clear();
    ShapeChanged();
}

Bounds StaticGeometry::bounds() const {
    // Transforms every triangle on each call, so the cost grows with the geometry. Empty geometry
    // gives a box at the object's position.
    std::vector<Vector3> vs;
    std::vector<int> ix;
    AppendTriangles(vs, ix);
    if (vs.empty()) return {transform().position(), {}};
    Vector3 lo = vs[0], hi = vs[0];
    for (Vector3 v : vs) {
        lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
        hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
    return {(lo + hi) * 0.5f, (hi - lo) * 0.5f};
}

void StaticGeometry::AppendTriangles(std::vector<Vector3>& vertices,
                                     std::vector<int>& indices) const {
    const Transform& t = transform();
    // Stored indices count from this collider's first vertex; with 8 vertices already in the list,
    // index 2 becomes 10. AppendBox takes its own base for each box.
    int base = static_cast<int>(vertices.size());
    for (Vector3 v : vertices_) vertices.push_back(t.TransformPoint(v));
    for (int i : indices_) indices.push_back(base + i);
    Vector3 scale = t.lossyScale();
    Quaternion r = t.rotation();
    for (const Box& b : boxes_)
        AppendBox(vertices, indices, t.TransformPoint(b.center), r,
                  Abs(Vector3::Scale(b.size, scale)) * 0.5f);
}

}  // namespace karvoth
