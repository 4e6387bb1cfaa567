/*
 * Builds and applies the transforms that carry points from object to world, view and clip space.
 * Points are treated as column vectors, so translation sits in column 3 and in a product the
 * right-hand matrix acts first. A default matrix is the identity, and most builders rely on that
 * by writing just the cells that differ. TRS places objects, View undoes an eye's placement, and a
 * projection follows, whose result needs the divide by w that MultiplyPoint performs.
 */
#include "engine/render/Matrix4x4.h"

#include <cmath>

#include "engine/math/Mathf.h"

namespace karvoth {

Matrix4x4 Matrix4x4::Translate(Vector3 t) {
    Matrix4x4 r;
    r(0, 3) = t.x;
    r(1, 3) = t.y;
    r(2, 3) = t.z;
    return r;
}

Matrix4x4 Matrix4x4::Scale(Vector3 s) {
    Matrix4x4 r;
    r(0, 0) = s.x;
    r(1, 1) = s.y;
    r(2, 2) = s.z;
    return r;
}

Matrix4x4 Matrix4x4::Rotate(const Quaternion& q) {
    // Columns are the rotated basis vectors, so this agrees with q * v.
    Vector3 c0 = q * Vector3::right(), c1 = q * Vector3::up(), c2 = q * Vector3::forward();
    Matrix4x4 r;
    r(0, 0) = c0.x;
    r(1, 0) = c0.y;
    r(2, 0) = c0.z;
    r(0, 1) = c1.x;
    r(1, 1) = c1.y;
    r(2, 1) = c1.z;
    r(0, 2) = c2.x;
    r(1, 2) = c2.y;
    r(2, 2) = c2.z;
    return r;
}

// Equals Translate * Rotate * Scale without the two products: scaling on the right multiplies
// whole columns of the rotation. A point is therefore scaled first, then rotated, then moved.
Matrix4x4 Matrix4x4::TRS(Vector3 t, const Quaternion& q, Vector3 s) {
    Matrix4x4 r = Rotate(q);
    for (int row = 0; row < 3; ++row) {
        r(row, 0) *= s.x;
        r(row, 1) *= s.y;
        r(row, 2) *= s.z;
    }
    r(0, 3) = t.x;
    r(1, 3) = t.y;
    r(2, 3) = t.z;
    return r;
}

Matrix4x4 Matrix4x4::Perspective(float fovDegrees, float aspect, float n, float f) {
    // View space looks down +z; clip w = z, depth -1 at near, 1 at far.
    float t = 1.0f / std::tan(fovDegrees * Mathf::Deg2Rad * 0.5f);
    Matrix4x4 r;
    // The identity's 1 at (3, 3) has to go, or w would be z + 1 instead of z.
    r.m.fill(0.0f);
    r(0, 0) = t / aspect;
    r(1, 1) = t;
    // With n = 1 and f = 3 these two cells are 2 and -3: depth 1 gives (2 - 3) / 1 = -1 and depth
    // 3 gives (6 - 3) / 3 = 1. The planes must differ, and n must be above zero for the near plane
    // to map to -1.
    r(2, 2) = (f + n) / (f - n);
    r(2, 3) = -2.0f * f * n / (f - n);
    r(3, 2) = 1.0f;
    return r;
}

// Maps the box linearly to -1..1 on each axis. The bottom row stays that of the identity, so w is
// 1 and no divide is needed. Opposite sides must differ.
Matrix4x4 Matrix4x4::Orthographic(float l, float rt, float b, float t, float n, float f) {
    Matrix4x4 r;
    r(0, 0) = 2.0f / (rt - l);
    r(1, 1) = 2.0f / (t - b);
    r(2, 2) = 2.0f / (f - n);
    r(0, 3) = -(rt + l) / (rt - l);
    r(1, 3) = -(t + b) / (t - b);
    r(2, 3) = -(f + n) / (f - n);
    return r;
}

Matrix4x4 Matrix4x4::View(Vector3 position, const Quaternion& rotation) {
    // Normalized first so that the inverse is a pure rotation and adds no scale.
    Quaternion inv = Quaternion::Inverse(rotation.normalized());
    Matrix4x4 r = Rotate(inv);
    // The offset is rotated too, because the inverse of "rotate, then move" is "move back, then
    // rotate back". The eye's own position thus maps to the origin.
    Vector3 t = inv * (-position);
    r(0, 3) = t.x;
    r(1, 3) = t.y;
    r(2, 3) = t.z;
    return r;
}

Matrix4x4 Matrix4x4::operator*(const Matrix4x4& o) const {
    Matrix4x4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k) s += (*this)(row, k) * o(k, c);
            r(row, c) = s;
        }
    return r;
}

Vector3 Matrix4x4::MultiplyPoint(Vector3 p) const {
    const Matrix4x4& a = *this;
    float x = a(0, 0) * p.x + a(0, 1) * p.y + a(0, 2) * p.z + a(0, 3);
    float y = a(1, 0) * p.x + a(1, 1) * p.y + a(1, 2) * p.z + a(1, 3);
    float z = a(2, 0) * p.x + a(2, 1) * p.y + a(2, 2) * p.z + a(2, 3);
    float w = a(3, 0) * p.x + a(3, 1) * p.y + a(3, 2) * p.z + a(3, 3);
    // Keeps the divide finite for points in the eye's plane, where a perspective w is zero; their
    // coordinates come out huge instead.
    if (std::fabs(w) < 1e-12f) w = 1e-12f;
    return {x / w, y / w, z / w};
}

Vector3 Matrix4x4::MultiplyPoint3x4(Vector3 p) const {
    const Matrix4x4& a = *this;
    return {a(0, 0) * p.x + a(0, 1) * p.y + a(0, 2) * p.z + a(0, 3),
            a(1, 0) * p.x + a(1, 1) * p.y + a(1, 2) * p.z + a(1, 3),
            a(2, 0) * p.x + a(2, 1) * p.y + a(2, 2) * p.z + a(2, 3)};
}

// Leaves out column 3, so directions and offsets turn and scale but do not move. The result is not
// normalized.
Vector3 Matrix4x4::MultiplyVector(Vector3 v) const {
    const Matrix4x4& a = *this;
    return {a(0, 0) * v.x + a(0, 1) * v.y + a(0, 2) * v.z,
            a(1, 0) * v.x + a(1, 1) * v.y + a(1, 2) * v.z,
            a(2, 0) * v.x + a(2, 1) * v.y + a(2, 2) * v.z};
}

Matrix4x4 Matrix4x4::transpose() const {
    Matrix4x4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r(i, j) = (*this)(j, i);
    return r;
}

Matrix4x4 Matrix4x4::inverse() const {
    // Gauss-Jordan with partial pivoting; a singular matrix gives identity.
    float a[4][8];
    // The left half starts as this matrix and the right half as the identity. Row steps that turn
    // the left into the identity turn the right into the inverse.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            a[i][j] = (*this)(i, j);
            a[i][j + 4] = i == j ? 1.0f : 0.0f;
        }
    for (int c = 0; c < 4; ++c) {
        int p = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
        // The threshold is absolute, so a valid matrix with extremely small scale, such as 1e-13,
        // also counts as singular.
        if (std::fabs(a[p][c]) < 1e-12f) return identity();
        if (p != c)
            for (int j = 0; j < 8; ++j) std::swap(a[p][j], a[c][j]);
        // Copied out because the loop overwrites a[c][c] on its way; the factor f below is copied
        // for the same reason.
        float d = a[c][c];
        for (int j = 0; j < 8; ++j) a[c][j] /= d;
        for (int r = 0; r < 4; ++r) {
            if (r == c) continue;
            float f = a[r][c];
            if (f == 0.0f) continue;
            for (int j = 0; j < 8; ++j) a[r][j] -= f * a[c][j];
        }
    }
    Matrix4x4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r(i, j) = a[i][j + 4];
    return r;
}

}  // namespace karvoth
