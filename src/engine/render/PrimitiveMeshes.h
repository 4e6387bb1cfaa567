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

// Triangles of each primitive, in the unit sizes MeshRenderer documents,
// wound counter-clockwise as seen from outside on screen.
MeshData BuildPrimitive(PrimitiveType type);

}  // namespace karvoth
