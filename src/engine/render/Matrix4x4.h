#pragma once
#include <array>

#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace karvoth {

// Column-major 4x4 matrix (m[column * 4 + row]), the layout OpenGL takes.
// Clip space follows OpenGL: x, y, z in -1..1. World space is left-handed
// (+z forward), so projections flip z into the right-handed clip convention.
struct Matrix4x4 {
    std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    static Matrix4x4 identity() { return {}; }
    static Matrix4x4 Translate(Vector3 t);
    static Matrix4x4 Scale(Vector3 s);
    static Matrix4x4 Rotate(const Quaternion& q);
    static Matrix4x4 TRS(Vector3 t, const Quaternion& q, Vector3 s);
    // Vertical field of view in degrees; looks down +z in view space.
    static Matrix4x4 Perspective(float fovDegrees, float aspect, float zNear, float zFar);
    static Matrix4x4 Orthographic(float left, float right, float bottom, float top, float zNear,
                                  float zFar);
    // View matrix of an eye at `position` with `rotation` (inverse of its TRS).
    static Matrix4x4 View(Vector3 position, const Quaternion& rotation);

    float operator()(int row, int col) const { return m[static_cast<size_t>(col * 4 + row)]; }
    float& operator()(int row, int col) { return m[static_cast<size_t>(col * 4 + row)]; }
    Matrix4x4 operator*(const Matrix4x4& o) const;
    // Full projective transform of a point (divides by w).
    Vector3 MultiplyPoint(Vector3 p) const;
    // Affine transform of a point (no divide).
    Vector3 MultiplyPoint3x4(Vector3 p) const;
    Vector3 MultiplyVector(Vector3 v) const;
    Matrix4x4 inverse() const;
    Matrix4x4 transpose() const;
    const float* data() const { return m.data(); }
};

}  // namespace karvoth
