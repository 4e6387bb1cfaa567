/*
 * Stores a box as centre and half size and derives its corners on demand. The tests compare centre
 * distances with extents axis by axis, so they rely on extents not being negative.
 */
#pragma once
#include <cmath>

#include "engine/math/Vector3.h"

namespace karvoth {

// Axis-aligned box in world space.
struct Bounds {
    Vector3 center;
    Vector3 extents;  // half the size
    Vector3 size() const { return extents * 2.0f; }
    Vector3 min() const { return center - extents; }
    Vector3 max() const { return center + extents; }
    // Points exactly on a face count as inside.
    bool Contains(Vector3 p) const {
        Vector3 d = p - center;
        return std::fabs(d.x) <= extents.x && std::fabs(d.y) <= extents.y &&
               std::fabs(d.z) <= extents.z;
    }
    // Boxes overlap when they do so on all three axes; merely touching counts.
    bool Intersects(const Bounds& o) const {
        Vector3 d = o.center - center;
        return std::fabs(d.x) <= extents.x + o.extents.x &&
               std::fabs(d.y) <= extents.y + o.extents.y &&
               std::fabs(d.z) <= extents.z + o.extents.z;
    }
    // Grows the box to hold `p`.
    void Encapsulate(Vector3 p) {
        // Both corners are taken before either field changes. On one axis, centre 0 and extent 1
        // with p = 3 give -1..3, so centre 1 and extent 2. A default box is the single point at
        // the origin, which therefore stays inside the grown box.
        Vector3 lo = min(), hi = max();
        lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
        hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
        center = (lo + hi) * 0.5f;
        extents = (hi - lo) * 0.5f;
    }
};

}  // namespace karvoth
