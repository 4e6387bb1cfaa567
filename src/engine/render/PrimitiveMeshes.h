#pragma once
#include <cstdint>
#include <vector>

#include "engine/math/Vector3.h"
#include "engine/render/MeshRenderer.h"

namespace karvoth {

struct MeshVertex {
    float px, py, pz;
    float nx, ny, nz;
    float u, v;
};

struct MeshData {
    std::vector<MeshVertex> vertices;
    std::vector<uint32_t> indices;
};

// How finely a curved primitive is cut. Far has about a quarter of Full's
// triangles, for shapes a few dozen pixels across, where more facets cannot
// show; Tiny is a few dozen triangles, for shapes of a handful of pixels.
enum class MeshDetail { Full, Far, Tiny };

// Triangles of each primitive, in the unit sizes MeshRenderer documents,
// wound counter-clockwise as seen from outside on screen. Boxes, planes and
// quads are the same at every detail.
MeshData BuildPrimitive(PrimitiveType type, MeshDetail detail = MeshDetail::Full);

// Planes and quads are one sheet, meant to be seen (and to cast) from both
// sides; every other primitive is closed.
inline bool IsTwoSided(PrimitiveType type) {
    return type == PrimitiveType::Plane || type == PrimitiveType::Quad;
}

}  // namespace karvoth
