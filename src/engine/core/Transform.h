/*
 * Stores an object's position, rotation and scale relative to its parent and offers them in both
 * local and world form. Local setters write the fields directly, while world setters and the
 * direction vectors go through position() and rotation(), which climb the parent chain on each
 * call. Nothing is cached, so moving a parent shows in its descendants at once, and deep trees pay
 * for it on each world read.
 */
#pragma once
#include <vector>

#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace karvoth {

class GameObject;

// Placement of one object: local values relative to the parent, world values
// derived on demand. Children keep their insertion order.
class Transform {
public:
    explicit Transform(GameObject& owner) : owner_(owner) {}

    GameObject& gameObject() const { return owner_; }
    Transform* parent() const { return parent_; }
    const std::vector<Transform*>& children() const { return children_; }
    int childCount() const { return static_cast<int>(children_.size()); }
    // The bounds are checked: an index past the end throws std::out_of_range, and so does a
    // negative one, which turns into a huge size_t.
    Transform* GetChild(int i) const { return children_.at(static_cast<size_t>(i)); }
    Transform* root();
    // First direct child with that name, or a path "a/b/c" of names.
    Transform* Find(std::string_view path) const;
    // True for the transform itself as well as for any ancestor.
    bool IsChildOf(const Transform* other) const;

    // worldPositionStays keeps the world placement; otherwise the local values stay.
    void SetParent(Transform* newParent, bool worldPositionStays = true);

    Vector3 localPosition() const { return localPosition_; }
    Quaternion localRotation() const { return localRotation_; }
    Vector3 localScale() const { return localScale_; }
    Vector3 localEulerAngles() const { return localRotation_.eulerAngles(); }
    void SetLocalPosition(Vector3 p) { localPosition_ = p; }
    void SetLocalRotation(Quaternion q) { localRotation_ = q; }
    void SetLocalScale(Vector3 s) { localScale_ = s; }
    void SetLocalEulerAngles(Vector3 e) { localRotation_ = Quaternion::Euler(e); }

    Vector3 position() const;
    Quaternion rotation() const;
    Vector3 eulerAngles() const { return rotation().eulerAngles(); }
    Vector3 lossyScale() const;
    void SetPosition(Vector3 p);
    void SetRotation(Quaternion q);
    void SetEulerAngles(Vector3 e) { SetRotation(Quaternion::Euler(e)); }
    // The two steps don't affect each other: each converts through the parent, not through this
    // transform's other values.
    void SetPositionAndRotation(Vector3 p, Quaternion q) {
        SetPosition(p);
        SetRotation(q);
    }

    Vector3 forward() const { return rotation() * Vector3::forward(); }
    Vector3 right() const { return rotation() * Vector3::right(); }
    Vector3 up() const { return rotation() * Vector3::up(); }
    void SetForward(Vector3 f) { SetRotation(Quaternion::LookRotation(f)); }

    Vector3 TransformPoint(Vector3 p) const;
    Vector3 InverseTransformPoint(Vector3 p) const;
    // Directions are only rotated; position and scale play no part, so the length stays the same
    // for a unit rotation.
    Vector3 TransformDirection(Vector3 d) const { return rotation() * d; }
    Vector3 InverseTransformDirection(Vector3 d) const {
        return Quaternion::Inverse(rotation()) * d;
    }
    void Translate(Vector3 worldDelta) { SetPosition(position() + worldDelta); }
    // Multiplying on the right turns the object about its own axes; on the left it would turn
    // about the parent's axes.
    void Rotate(Vector3 eulerLocal) { localRotation_ = localRotation_ * Quaternion::Euler(eulerLocal); }
    void LookAt(Vector3 worldTarget, Vector3 up = Vector3::up());

private:
    friend class GameObject;
    friend class Engine;
    // Removes the child from the list but leaves the child's parent_ to the caller.
    void DetachChild(Transform* child);

    GameObject& owner_;
    // Null for a root. This link and the parent's children_ entry describe the same relation and
    // must change together, as in SetParent. Neither pointer owns its target.
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    Vector3 localPosition_;
    Quaternion localRotation_;
    Vector3 localScale_ = Vector3::one();
};

}  // namespace karvoth
