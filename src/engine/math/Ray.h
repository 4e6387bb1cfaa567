/*
 * Pairs a start point with a direction normalized on construction, so distances along the ray are
 * in world units.
 */
#pragma once
#include <ostream>

#include "engine/math/Vector3.h"

namespace karvoth {

// A half line: origin and unit direction.
struct Ray {
    Vector3 origin;
    Vector3 direction = Vector3::forward();

    constexpr Ray() = default;
    // A direction too short to normalize becomes zero, and GetPoint then returns the origin for
    // any finite distance. Assigning `direction` directly skips the normalizing.
    Ray(Vector3 o, Vector3 d) : origin(o), direction(d.normalized()) {}
    Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

inline std::ostream& operator<<(std::ostream& os, const Ray& r) {
    return os << "Ray(" << r.origin.x << ", " << r.origin.y << ", " << r.origin.z << " -> "
              << r.direction.x << ", " << r.direction.y << ", " << r.direction.z << ')';
}

}  // namespace karvoth
