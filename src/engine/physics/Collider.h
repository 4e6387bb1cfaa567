#pragma once
#include <vector>

#include "engine/core/Component.h"
#include "engine/math/Bounds.h"
#include "engine/math/Vector3.h"

namespace karvoth {

class PhysicsWorld;
class Rigidbody;
struct ColliderState;

// Base of every 3D collider. It is in the physics world while the component is
// enabled and its object active; disabling it (an opened door, a taken item)
// takes it out of every query at once. Its layer is its object's layer.
// A collider on an object with a Rigidbody moves with that body; any other
// collider follows its object's transform.
class Collider : public Component {
public:
    Collider() = default;
    ~Collider() override;

    bool isTrigger() const { return isTrigger_; }
    void SetIsTrigger(bool on);
    // Offset of the shape in the object's local space.
    Vector3 center() const { return center_; }
    void SetCenter(Vector3 c);

    // World-space axis-aligned box around the shape.
    virtual Bounds bounds() const = 0;
    // Closest point of the shape to `p` (p itself when inside).
    Vector3 ClosestPoint(Vector3 p) const;

    Rigidbody* attachedRigidbody() const;

    // World-space triangles of the shape (navigation mesh input). Indices
    // refer into `vertices`, three per triangle, counter-clockwise seen
    // from outside.
    virtual void AppendTriangles(std::vector<Vector3>& vertices, std::vector<int>& indices) const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    // --- Physics world bookkeeping.
    ColliderState* state() const { return state_; }
    void SetState(ColliderState* s) { state_ = s; }
    // Bumped whenever the shape's parameters change, so the world rebuilds it.
    unsigned shapeVersion() const { return shapeVersion_; }

protected:
    void ShapeChanged();
    // Sets a size of the shape (its magnitude: sizes are never negative),
    // rebuilding the shape only when it changes.
    void SetDimension(float& field, float value);

private:
    ColliderState* state_ = nullptr;
    PhysicsWorld* world_ = nullptr;
    Vector3 center_;
    bool isTrigger_ = false;
    unsigned shapeVersion_ = 0;
};

class BoxCollider : public Collider {
public:
    Vector3 size() const { return size_; }
    void SetSize(Vector3 s);
    Bounds bounds() const override;
    void AppendTriangles(std::vector<Vector3>& vertices, std::vector<int>& indices) const override;

private:
    Vector3 size_ = Vector3::one();
};

class SphereCollider : public Collider {
public:
    float radius() const { return radius_; }
    void SetRadius(float r);
    Bounds bounds() const override;

private:
    float radius_ = 0.5f;
};

// Upright capsule along the object's local axis `direction` (0 x, 1 y, 2 z).
class CapsuleCollider : public Collider {
public:
    float radius() const { return radius_; }
    void SetRadius(float r);
    float height() const { return height_; }
    void SetHeight(float h);
    int direction() const { return direction_; }
    void SetDirection(int axis);
    Bounds bounds() const override;

private:
    float radius_ = 0.5f;
    float height_ = 2.0f;
    int direction_ = 1;
};

// Static level geometry made of triangles and/or boxes, given in the object's
// local space. Not meant to move (it is not re-read from the transform after
// being built unless Rebuild() is called).
class StaticGeometry : public Collider {
public:
    struct Box {
        Vector3 center;
        Vector3 size;
    };
    // Triangles: three indices per triangle into `vertices`.
    void SetTriangles(std::vector<Vector3> vertices, std::vector<int> indices);
    void AddBox(Vector3 center, Vector3 size);
    void Clear();
    // Re-reads geometry and transform after changes.
    void Rebuild() { ShapeChanged(); }

    const std::vector<Vector3>& vertices() const { return vertices_; }
    const std::vector<int>& indices() const { return indices_; }
    const std::vector<Box>& boxes() const { return boxes_; }

    Bounds bounds() const override;
    void AppendTriangles(std::vector<Vector3>& vertices, std::vector<int>& indices) const override;

private:
    std::vector<Vector3> vertices_;
    std::vector<int> indices_;
    std::vector<Box> boxes_;
};

}  // namespace karvoth
