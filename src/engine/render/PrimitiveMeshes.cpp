#include "engine/render/PrimitiveMeshes.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/math/Mathf.h"

namespace karvoth {

namespace {

// Steps along a curved shape's outline: `full` at full detail, about half
// far away and a quarter when tiny (never under `least`).
int Steps(int full, MeshDetail d, int least = 1) {
    switch (d) {
        case MeshDetail::Full: return full;
        case MeshDetail::Far: return std::max(least, (full + 1) / 2);
        case MeshDetail::Tiny: return std::max(least, (full + 2) / 4);
    }
    return full;
}

// Facets around a shape: `full`, or an even number near half of it far away,
// six when tiny (even, so the widest rings still reach across the whole box).
int Around(int full, MeshDetail d) {
    switch (d) {
        case MeshDetail::Full: return full;
        case MeshDetail::Far: return std::max(8, (full / 2 + 1) & ~1);
        case MeshDetail::Tiny: return 6;
    }
    return full;
}

void Push(MeshData& m, Vector3 p, Vector3 n, float u, float v) {
    m.vertices.push_back({p.x, p.y, p.z, n.x, n.y, n.z, u, v});
}

// The world is left-handed, so a triangle that reads counter-clockwise on
// screen from outside has cross(b - a, c - a) pointing inward. Orient every
// triangle against its vertices' outward normal instead of trusting each
// generator's loop order.
void Orient(MeshData& m) {
    // Only the sign of the summed normal matters, so it is not normalized. Zero-area triangles
    // give a dot of 0 and are left as they are. Writing the test as i + 2 < size also holds for an
    // empty mesh, where size - 2 would wrap around.
    for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
        const MeshVertex& a = m.vertices[m.indices[i]];
        const MeshVertex& b = m.vertices[m.indices[i + 1]];
        const MeshVertex& c = m.vertices[m.indices[i + 2]];
        Vector3 e1{b.px - a.px, b.py - a.py, b.pz - a.pz};
        Vector3 e2{c.px - a.px, c.py - a.py, c.pz - a.pz};
        Vector3 n{a.nx + b.nx + c.nx, a.ny + b.ny + c.ny, a.nz + b.nz + c.nz};
        if (Vector3::Dot(Vector3::Cross(e1, e2), n) > 0.0f)
            std::swap(m.indices[i + 1], m.indices[i + 2]);
    }
}

// Adds a rectangle centred on c, spanned by u and v with half sizes hu and hv. It gets four
// vertices of its own, so neighbouring faces keep hard edges and each shows the full 0..1 texture
// range.
void Face(MeshData& m, Vector3 n, Vector3 u, Vector3 v, Vector3 c, float hu, float hv) {
    // Taken before the pushes, so the indices refer to this face: with 4 vertices present the
    // triangles are 4, 5, 6 and 4, 6, 7.
    uint32_t base = static_cast<uint32_t>(m.vertices.size());
    Push(m, c - u * hu - v * hv, n, 0, 0);
    Push(m, c + u * hu - v * hv, n, 1, 0);
    Push(m, c + u * hu + v * hv, n, 1, 1);
    Push(m, c - u * hu + v * hv, n, 0, 1);
    for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) m.indices.push_back(base + k);
}

MeshData Box() {
    MeshData m;
    const Vector3 axes[3] = {Vector3::right(), Vector3::up(), Vector3::forward()};
    for (int a = 0; a < 3; ++a)
        for (float s : {1.0f, -1.0f}) {
            Vector3 n = axes[a] * s;
            // The other two axes in cyclic order: the x faces span y and z, the y faces span z and
            // x. Opposite faces share u and v, so one of each pair is wound the wrong way until
            // Orient runs. The box ends with 24 vertices and 36 indices.
            Vector3 u = axes[(a + 1) % 3], v = axes[(a + 2) % 3];
            Face(m, n, u, v, n * 0.5f, 0.5f, 0.5f);
        }
    return m;
}

// Latitude/longitude surface of revolution around y: `profile(t)` gives
// (radius, y, normal radial part, normal y part) for t in 0..1 from bottom to top.
template <class Profile>
MeshData Revolve(int rings, int segments, Profile profile) {
    MeshData m;
    for (int r = 0; r <= rings; ++r) {
        float t = static_cast<float>(r) / rings;
        auto [radius, y, nr, ny] = profile(t);
        // Runs to segments inclusive, so the first and last columns share a position but have u =
        // 0 and u = 1. Without the duplicate, the last strip would squeeze the whole texture
        // backwards into one segment.
        for (int s = 0; s <= segments; ++s) {
            float a = static_cast<float>(s) / segments * 2.0f * Mathf::PI;
            float ca = std::cos(a), sa = std::sin(a);
            Push(m, {ca * radius, y, sa * radius}, Vector3{ca * nr, ny, sa * nr}.normalized(),
                 static_cast<float>(s) / segments, t);
        }
    }
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            // Each row holds segments + 1 vertices. With 18 segments, r = 1 and s = 0 give i0 =
            // 19, i1 = 20, and i2 = 38, i3 = 39 in the row above.
            uint32_t i0 = static_cast<uint32_t>(r * (segments + 1) + s), i1 = i0 + 1;
            uint32_t i2 = i0 + static_cast<uint32_t>(segments + 1), i3 = i2 + 1;
            for (uint32_t k : {i0, i1, i3, i0, i3, i2}) m.indices.push_back(k);
        }
    // Degenerate triangles at the poles stay; they cover no pixels.
    return m;
}

// Field order matters: Revolve unpacks a profile's result by position.
struct Ring {
    float radius, y, nr, ny;
};

MeshData Sphere(MeshDetail d) {
    return Revolve(Steps(12, d, 4), Around(18, d), [](float t) {
        float phi = (t - 0.5f) * Mathf::PI;
        return Ring{0.5f * std::cos(phi), 0.5f * std::sin(phi), std::cos(phi), std::sin(phi)};
    });
}

MeshData Capsule(MeshDetail d) {
    // Two hemispheres of radius 0.5 joined by a cylinder: total height 2.
    const int cap = Steps(6, d, 2);
    MeshData m = Revolve(2 * cap + 1, Around(18, d), [&](float t) {
        int r = static_cast<int>(std::lround(t * (2 * cap + 1)));
        if (r <= cap) {
            float phi = (static_cast<float>(r) / cap - 1.0f) * Mathf::PI * 0.5f;
            return Ring{0.5f * std::cos(phi), -0.5f + 0.5f * std::sin(phi), std::cos(phi),
                        std::sin(phi)};
        }
        float phi = static_cast<float>(r - cap - 1) / cap * Mathf::PI * 0.5f;
        return Ring{0.5f * std::cos(phi), 0.5f + 0.5f * std::sin(phi), std::cos(phi),
                    std::sin(phi)};
    });
    return m;
}

MeshData Cylinder(MeshDetail d) {
    const int around = Around(18, d);
    MeshData m =
        Revolve(1, around, [](float t) { return Ring{0.5f, t * 2.0f - 1.0f, 1.0f, 0.0f}; });
    // Caps.
    for (float y : {1.0f, -1.0f}) {
        uint32_t centre = static_cast<uint32_t>(m.vertices.size());
        Vector3 n{0, y, 0};
        Push(m, {0, y, 0}, n, 0.5f, 0.5f);
        for (int s = 0; s <= around; ++s) {
            float a = static_cast<float>(s) / static_cast<float>(around) * 2.0f * Mathf::PI;
            Push(m, {std::cos(a) * 0.5f, y, std::sin(a) * 0.5f}, n, 0.5f + std::cos(a) * 0.5f,
                 0.5f + std::sin(a) * 0.5f);
        }
        for (uint32_t s = 0; s < static_cast<uint32_t>(around); ++s)
            for (uint32_t k : {centre, centre + 1 + s, centre + 2 + s}) m.indices.push_back(k);
    }
    return m;
}

// A surface of revolution through an outline of (radius, y) points from the
// bottom pole to the top one; normals come from the outline's slope, so any
// outline shades smoothly.
MeshData RevolveOutline(const std::vector<Ring>& outline, int segments) {
    const int last = static_cast<int>(outline.size()) - 1;
    return Revolve(last, segments, [&](float t) {
        const int i = std::clamp(static_cast<int>(std::lround(t * static_cast<float>(last))), 0, last);
        const Ring& lo = outline[static_cast<size_t>(std::max(0, i - 1))];
        const Ring& hi = outline[static_cast<size_t>(std::min(last, i + 1))];
        // The outward normal is the outline's tangent turned a quarter.
        const float dr = hi.radius - lo.radius, dy = hi.y - lo.y;
        Ring r = outline[static_cast<size_t>(i)];
        r.nr = dy;
        r.ny = -dr;
        if (i == 0) r.nr = 0.0f, r.ny = -1.0f;
        if (i == last) r.nr = 0.0f, r.ny = 1.0f;
        return r;
    });
}

// An outline capped with a half round of radius `r` at height `y`, its pole
// `up` or down.
void RoundCap(std::vector<Ring>& out, float r, float y, bool up, int steps) {
    for (int k = 0; k <= steps; ++k) {
        const float phi = static_cast<float>(up ? k : steps - k) / steps * Mathf::PI * 0.5f;
        out.push_back({r * std::cos(phi), y + (up ? 1.0f : -1.0f) * r * std::sin(phi), 0, 0});
    }
}

// A limb segment: wide where it hangs from its joint, a muscle swelling a
// third of the way down, narrowing to a wrist or an ankle half as thick.
MeshData Limb(MeshDetail d) {
    const float top = 0.5f, bottom = 0.25f;
    auto radius = [&](float s) {  // s: 0 at the bottom, 1 at the top of the shaft
        const float taper = bottom + (top - bottom) * std::pow(s, 0.8f);
        const float belly = 0.07f * std::exp(-(s - 0.66f) * (s - 0.66f) / 0.03f);
        // A tendon's cord at the narrow end.
        const float cord = -0.03f * std::exp(-(s - 0.12f) * (s - 0.12f) / 0.004f);
        return std::min(0.5f, taper + belly + cord);
    };
    const float y0 = -1.0f + bottom, y1 = 1.0f - top;
    std::vector<Ring> outline;
    RoundCap(outline, bottom, y0, false, Steps(4, d));
    const int shaft = Steps(14, d, 4);
    for (int k = 1; k < shaft; ++k) {
        const float s = static_cast<float>(k) / shaft;
        outline.push_back({radius(s), y0 + (y1 - y0) * s, 0, 0});
    }
    RoundCap(outline, top, y1, true, Steps(5, d));
    return RevolveOutline(outline, Around(14, d));
}

// A claw or a horn: round at its root, narrowing to a point at the bottom.
MeshData Claw(MeshDetail d) {
    std::vector<Ring> outline;
    outline.push_back({0.0f, -1.0f, 0, 0});
    const int steps = Steps(8, d, 2);
    for (int k = 1; k <= steps; ++k) {
        const float s = static_cast<float>(k) / steps;
        outline.push_back({0.5f * std::pow(s, 0.7f), -1.0f + 1.5f * s, 0, 0});
    }
    RoundCap(outline, 0.5f, 0.5f, true, Steps(4, d));
    outline.erase(outline.begin() + steps + 1);  // the cap's first ring repeats the last
    outline.back().y = std::min(outline.back().y, 1.0f);
    return RevolveOutline(outline, Around(10, d));
}

// A rib cage: a sphere whose middle band stands out in ribs with hollows
// between them.
MeshData RibCage(MeshDetail d) {
    std::vector<Ring> outline;
    // Far away the ribs are under a pixel apart: a plain round body.
    const int rings = d == MeshDetail::Full ? 40 : d == MeshDetail::Far ? 8 : 4;
    const int ribs = 6;
    for (int k = 0; k <= rings; ++k) {
        const float t = static_cast<float>(k) / rings;
        const float phi = (t - 0.5f) * Mathf::PI;
        // Ribs from below the middle up to the collar bones.
        const float band = std::clamp((t - 0.22f) / 0.55f, 0.0f, 1.0f);
        const float inBand = band > 0.0f && band < 1.0f ? std::sin(band * Mathf::PI) : 0.0f;
        const float ridge = std::pow(0.5f + 0.5f * std::cos(band * Mathf::PI * 2.0f * ribs), 3.0f);
        const float relief = d == MeshDetail::Full ? inBand * (0.06f * ridge - 0.02f) : 0.0f;
        const float r = 0.5f * std::cos(phi) * (1.0f + relief);
        outline.push_back({r, 0.5f * std::sin(phi), 0, 0});
    }
    return RevolveOutline(outline, Around(18, d));
}

}  // namespace

MeshData BuildPrimitive(PrimitiveType type, MeshDetail detail) {
    MeshData m;
    switch (type) {
        case PrimitiveType::Box:
            m = Box();
            break;
        case PrimitiveType::Plane:
            Face(m, Vector3::up(), Vector3::right(), Vector3::forward(), {}, 0.5f, 0.5f);
            break;
        case PrimitiveType::Quad:
            Face(m, Vector3::back(), Vector3::right(), Vector3::up(), {}, 0.5f, 0.5f);
            break;
        case PrimitiveType::Sphere:
            m = Sphere(detail);
            break;
        case PrimitiveType::Capsule:
            m = Capsule(detail);
            break;
        case PrimitiveType::Cylinder:
            m = Cylinder(detail);
            break;
        case PrimitiveType::Limb:
            m = Limb(detail);
            break;
        case PrimitiveType::Claw:
            m = Claw(detail);
            break;
        case PrimitiveType::RibCage:
            m = RibCage(detail);
            break;
    }
    Orient(m);
    return m;
}

}  // namespace karvoth
