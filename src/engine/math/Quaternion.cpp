/*
 * Builds, combines and takes apart rotations held as quaternions. Euler composes three AngleAxis
 * turns and eulerAngles undoes that exact order, so the two must change together. LookRotation
 * makes an orthogonal basis and hands it to FromBasis, while RotateTowards measures with Angle and
 * steps with Slerp. Degenerate input such as a zero axis gives the identity, not NaN, and
 * interpolated results are normalized again because blending shortens them.
 */
#include "engine/math/Quaternion.h"

#include <cmath>

namespace karvoth {

// The axis may have any length but zero. 90 degrees about up gives roughly (0, 0.707, 0, 0.707),
// since the quaternion stores the half angle.
Quaternion Quaternion::AngleAxis(float degrees, Vector3 axis) {
    Vector3 n = axis.normalized();
    if (n.sqrMagnitude() == 0.0f) return identity();
    float half = degrees * Mathf::Deg2Rad * 0.5f;
    float s = std::sin(half);
    return {n.x * s, n.y * s, n.z * s, std::cos(half)};
}

Quaternion Quaternion::Euler(float pitchX, float yawY, float rollZ) {
    // Applied z, then x, then y: q = qy * qx * qz.
    return AngleAxis(yawY, Vector3::up()) * AngleAxis(pitchX, Vector3::right()) *
           AngleAxis(rollZ, Vector3::forward());
}

// Gives the same result as q * v * inverse(q) with fewer multiplications. It holds for unit
// quaternions only; other lengths would distort the vector.
Vector3 Quaternion::operator*(Vector3 v) const {
    // v' = v + 2w(q x v) + 2 q x (q x v)
    Vector3 q{x, y, z};
    Vector3 t = Vector3::Cross(q, v) * 2.0f;
    return v + t * w + Vector3::Cross(q, t);
}

Quaternion Quaternion::normalized() const {
    float m = std::sqrt(x * x + y * y + z * z + w * w);
    // Too short to carry a direction, so dividing would only amplify rounding noise or give NaN.
    if (m < 1e-12f) return identity();
    return {x / m, y / m, z / m, w / m};
}

// Expects orthogonal unit vectors. Each branch takes its square root for a component that is large
// enough and divides the others by s, which is four times that component. A half turn about y has
// trace -1, where w is 0 and could not be divided by; the m11 branch gives s = 4 and q = (0, 1, 0,
// 0).
static Quaternion FromBasis(Vector3 right, Vector3 up, Vector3 fwd) {
    // Columns of the rotation matrix are right, up, forward.
    float m00 = right.x, m01 = up.x, m02 = fwd.x;
    float m10 = right.y, m11 = up.y, m12 = fwd.y;
    float m20 = right.z, m21 = up.z, m22 = fwd.z;
    float trace = m00 + m11 + m22;
    Quaternion q;
    if (trace > 0.0f) {
        float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return q.normalized();
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 up) {
    Vector3 f = forward.normalized();
    if (f.sqrMagnitude() == 0.0f) return identity();
    Vector3 r = Vector3::Cross(up, f);
    // Also true when `up` is zero.
    if (r.sqrMagnitude() < 1e-10f) {
        // Looking straight along `up`: pick any perpendicular right.
        r = Vector3::Cross(std::fabs(f.x) < 0.9f ? Vector3::right() : Vector3::forward(), f);
        // The second cross product turns the helper a quarter turn about f. For f = +y the helper
        // is +z and r becomes +x, which leaves the view's up at -z.
        r = Vector3::Cross(f, r);
    }
    r = r.normalized();
    // f and r are perpendicular unit vectors, so u already has unit length. It replaces the
    // caller's `up`, which need not be perpendicular to forward.
    Vector3 u = Vector3::Cross(f, r);
    return FromBasis(r, u, f);
}

// Shortest turn that brings one direction onto the other; lengths do not matter. A zero vector on
// either side makes both d and c zero, which ends in the identity.
Quaternion Quaternion::FromToRotation(Vector3 from, Vector3 to) {
    Vector3 a = from.normalized(), b = to.normalized();
    float d = Vector3::Dot(a, b);
    if (d > 1.0f - 1e-6f) return identity();
    // Opposite directions have a near-zero cross product and so no axis of their own; any
    // perpendicular one serves for the half turn. If `a` lies along x, the up vector supplies it.
    if (d < -1.0f + 1e-6f) {
        Vector3 axis = Vector3::Cross(Vector3::right(), a);
        if (axis.sqrMagnitude() < 1e-6f) axis = Vector3::Cross(Vector3::up(), a);
        return AngleAxis(180.0f, axis);
    }
    Vector3 c = Vector3::Cross(a, b);
    // (cross, 1 + dot) points along the half-angle quaternion, so normalizing is enough and no
    // trigonometry is needed. At 90 degrees c has length 1 and w is 1, which become 0.707 each.
    return Quaternion{c.x, c.y, c.z, 1.0f + d}.normalized();
}

float Quaternion::Angle(const Quaternion& a, const Quaternion& b) {
    // q and -q are the same rotation, so the sign of the dot product is dropped. The result lies
    // in 0..180.
    float d = std::fabs(Dot(a, b));
    // Rotations closer than roughly 0.16 degrees count as equal.
    if (d > 1.0f - 1e-6f) return 0.0f;
    return std::acos(std::min(d, 1.0f)) * 2.0f * Mathf::Rad2Deg;
}

Quaternion Quaternion::Slerp(const Quaternion& a, const Quaternion& bIn, float t) {
    t = Mathf::Clamp01(t);
    Quaternion b = bIn;
    float cosom = Dot(a, b);
    // Negating b leaves its rotation unchanged but makes the blend take the shorter way round.
    if (cosom < 0.0f) {
        cosom = -cosom;
        b = {-b.x, -b.y, -b.z, -b.w};
    }
    float s0, s1;
    // For nearly equal rotations sin(omega) approaches zero, so plain linear weights replace the
    // division.
    if (cosom > 0.9995f) {
        s0 = 1.0f - t;
        s1 = t;
    } else {
        float omega = std::acos(cosom);
        float sinom = std::sin(omega);
        s0 = std::sin((1.0f - t) * omega) / sinom;
        s1 = std::sin(t * omega) / sinom;
    }
    return Quaternion{s0 * a.x + s1 * b.x, s0 * a.y + s1 * b.y, s0 * a.z + s1 * b.z,
                      s0 * a.w + s1 * b.w}
        .normalized();
}

// Cheaper than Slerp and follows the same short path, but the turning speed is not constant over
// t.
Quaternion Quaternion::Lerp(const Quaternion& a, const Quaternion& bIn, float t) {
    t = Mathf::Clamp01(t);
    Quaternion b = Dot(a, bIn) < 0.0f ? Quaternion{-bIn.x, -bIn.y, -bIn.z, -bIn.w} : bIn;
    return Quaternion{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                      a.w + (b.w - a.w) * t}
        .normalized();
}

Quaternion Quaternion::RotateTowards(const Quaternion& from, const Quaternion& to,
                                     float maxDegrees) {
    float angle = Angle(from, to);
    // Avoids dividing by zero and lands exactly on `to` once Angle sees no difference.
    if (angle == 0.0f) return to;
    // With 90 degrees to go and maxDegrees 30, t is 1/3. A limit beyond the remaining angle stops
    // at `to`, and a negative one stays at `from`, because Slerp clamps t.
    return Slerp(from, to, std::min(1.0f, maxDegrees / angle));
}

static float Wrap360(float deg) {
    float r = std::fmod(deg, 360.0f);
    if (r < 0.0f) r += 360.0f;
    // Adding 360 to a tiny negative angle can round to 360 itself, which would leave the range.
    // -30 becomes 330.
    if (r >= 360.0f - 1e-4f) r = 0.0f;
    return r;
}

Vector3 Quaternion::eulerAngles() const {
    // Rotation matrix R = Ry * Rx * Rz; see Euler().
    float r02 = 2.0f * (x * z + w * y);
    float r22 = 1.0f - 2.0f * (x * x + y * y);
    float r10 = 2.0f * (x * y + w * z);
    float r11 = 1.0f - 2.0f * (x * x + z * z);
    float r12 = 2.0f * (y * z - w * x);
    float r20 = 2.0f * (x * z - w * y);
    float r00 = 1.0f - 2.0f * (y * y + z * z);
    // cos(pitch) from the row that keeps its precision near +-90 degrees.
    float cx = std::sqrt(r10 * r10 + r11 * r11);
    // cx is never negative, so pitch comes out in -90..90 before wrapping; looking up by 30
    // degrees reads as 330.
    float pitch = std::atan2(-r12, cx);
    float yaw, roll;
    if (cx > 1e-4f) {
        yaw = std::atan2(r02, r22);
        roll = std::atan2(r10, r11);
    } else {
        // Gimbal lock: yaw and roll turn about the same axis; fold roll into yaw.
        yaw = std::atan2(-r20, r00);
        // Euler(90, 50, 20) reads back as pitch 90, yaw 30 and roll 0, which is the same rotation.
        roll = 0.0f;
    }
    return {Wrap360(pitch * Mathf::Rad2Deg), Wrap360(yaw * Mathf::Rad2Deg),
            Wrap360(roll * Mathf::Rad2Deg)};
}

}  // namespace karvoth
