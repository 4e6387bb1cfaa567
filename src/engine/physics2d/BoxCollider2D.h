#pragma once
#include <array>

#include "engine/core/Component.h"
#include "engine/math/Vector2.h"

namespace karvoth {

class Rigidbody2D;

// A box in the object's x-y plane for 2D point and box queries. Its corners
// are the object's transform applied to offset ± size/2 (z = 0), so the
// object's position, rotation and scale all count; the shape is the x and y
// of those corners.
class BoxCollider2D : public Component {
public:
    Vector2 size{1.0f, 1.0f};
    Vector2 offset;
    bool isTrigger = false;

    // Corners in world x-y, counter-clockwise when the box is not mirrored.
    std::array<Vector2, 4> WorldCorners() const;
    Vector2 WorldCenter() const;
    bool OverlapPoint(Vector2 point) const;
    // The body this collider moves with (on this object or a parent), or null.
    Rigidbody2D* attachedRigidbody() const;

    void Awake() override;
    void OnDestroy() override;
};

}  // namespace karvoth
