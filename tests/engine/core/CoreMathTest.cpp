/*
 * Pins down the engine's maths conventions with worked cases: angles in degrees, +z forward, +x
 * right, +y up, and the order in which Euler angles combine. Rotations are checked by turning a
 * known vector and comparing within a small tolerance, because different angles can describe the
 * same rotation. Clamping, zero-length input and wrap-around at 360 degrees are covered as well.
 */
#include <gtest/gtest.h>

#include "support/VectorExpect.h"
#include "engine/math/Quaternion.h"

namespace karvoth::testing {

namespace {}  // namespace

TEST(MathConventions, YawTurnsForwardTowardRight) {
    ExpectNear(Quaternion::Euler(0, 90, 0) * Vector3::forward(), Vector3::right());
}

TEST(MathConventions, PositivePitchLooksDown) {
    Vector3 f = Quaternion::Euler(30, 0, 0) * Vector3::forward();
    EXPECT_LT(f.y, 0.0f);
    EXPECT_NEAR(Vector3::Angle(f, Vector3::forward()), 30.0f, 1e-3f);
}

TEST(MathConventions, EulerAppliesRollThenPitchThenYaw) {
    Quaternion q = Quaternion::Euler(20, 40, 60);
    // The product acts on a vector from right to left: roll 60 about forward first, then pitch 20
    // about right, then yaw 40 about up.
    Quaternion composed = Quaternion::AngleAxis(40, Vector3::up()) *
                          Quaternion::AngleAxis(20, Vector3::right()) *
                          Quaternion::AngleAxis(60, Vector3::forward());
    Vector3 v{0.3f, -0.2f, 0.9f};
    ExpectNear(q * v, composed * v);
}

struct EulerCase {
    Vector3 euler;
};
class EulerRoundTrip : public ::testing::TestWithParam<EulerCase> {};

TEST_P(EulerRoundTrip, ReadsBackTheSameRotation) {
    Vector3 e = GetParam().euler;
    Quaternion q = Quaternion::Euler(e);
    Vector3 back = q.eulerAngles();
    // The angles may differ by a full turn, the rotation may not.
    Quaternion again = Quaternion::Euler(back);
    Vector3 v{0.5f, 0.25f, -0.75f};
    ExpectNear(q * v, again * v);
    for (int i = 0; i < 3; ++i) {
        // A negative input has to come back shifted by a full turn, so the -45 of one case cannot
        // be compared with its result directly.
        EXPECT_GE(back[i], 0.0f);
        EXPECT_LT(back[i], 360.0f);
    }
}

// At a pitch of 90, yaw and roll turn about the same axis and the split between them is no longer
// unique; 89.9 sits just beside that pole.
INSTANTIATE_TEST_SUITE_P(Angles, EulerRoundTrip,
                         ::testing::Values(EulerCase{{0, 0, 0}}, EulerCase{{10, 20, 30}},
                                           EulerCase{{-45, 170, 5}}, EulerCase{{89.9f, 10, 0}},
                                           EulerCase{{90, 45, 0}}, EulerCase{{0, -90, 180}},
                                           EulerCase{{300, 359, 1}}));

TEST(MathConventions, EulerAnglesOfAPlainYaw) {
    Vector3 e = Quaternion::Euler(0, 135, 0).eulerAngles();
    EXPECT_NEAR(e.y, 135.0f, 1e-3f);
    EXPECT_NEAR(Quaternion::Euler(0, -30, 0).eulerAngles().y, 330.0f, 1e-3f);
}

TEST(MathQuaternion, LookRotationFacesTheDirection) {
    Vector3 dir = Vector3{1, -1, 2}.normalized();
    Quaternion q = Quaternion::LookRotation(dir);
    ExpectNear(q * Vector3::forward(), dir);
    // Up stays as close to +y as it can.
    EXPECT_GT((q * Vector3::up()).y, 0.0f);
    EXPECT_NEAR(Vector3::Dot(q * Vector3::right(), Vector3::up()), 0.0f, 1e-4f);
}

TEST(MathQuaternion, LookRotationStraightUpIsStillARotation) {
    // The direction is parallel to up, so the two give no sideways axis. Only the facing is
    // checked, since the roll is free.
    Quaternion q = Quaternion::LookRotation(Vector3::up());
    ExpectNear(q * Vector3::forward(), Vector3::up());
}

TEST(MathQuaternion, RotateTowardsStopsAtTheMaximumAngle) {
    Quaternion from = Quaternion::identity();
    Quaternion to = Quaternion::Euler(0, 90, 0);
    Quaternion step = Quaternion::RotateTowards(from, to, 30.0f);
    EXPECT_NEAR(Quaternion::Angle(from, step), 30.0f, 1e-2f);
    // Only 90 degrees lie between the two, so a limit of 120 lands on the target without
    // overshooting.
    EXPECT_NEAR(Quaternion::Angle(Quaternion::RotateTowards(from, to, 120.0f), to), 0.0f, 1e-2f);
}

TEST(MathVector, AngleMoveTowardsAndLerp) {
    EXPECT_NEAR(Vector3::Angle(Vector3::forward(), Vector3::right()), 90.0f, 1e-4f);
    EXPECT_EQ(Vector3::Angle(Vector3::zero(), Vector3::right()), 0.0f);
    ExpectNear(Vector3::MoveTowards({0, 0, 0}, {10, 0, 0}, 3), {3, 0, 0});
    ExpectNear(Vector3::MoveTowards({0, 0, 0}, {1, 0, 0}, 3), {1, 0, 0});
    ExpectNear(Vector3::Lerp({0, 0, 0}, {10, 0, 0}, 2.0f), {10, 0, 0});
    ExpectNear(Vector3::Cross(Vector3::up(), Vector3::forward()), Vector3::right());
    EXPECT_EQ(Vector3::zero().normalized(), Vector3::zero());
}

TEST(MathScalar, RoundHalfEvenAndAngles) {
    EXPECT_EQ(Mathf::RoundHalfEven(2.5), 2.0);
    EXPECT_EQ(Mathf::RoundHalfEven(3.5), 4.0);
    EXPECT_EQ(Mathf::RoundHalfEven(-2.5), -2.0);
    // The shorter way round is taken across the wrap: 350 to 10 is +20, not -340.
    EXPECT_FLOAT_EQ(Mathf::DeltaAngle(350, 10), 20);
    EXPECT_FLOAT_EQ(Mathf::DeltaAngle(10, 350), -20);
    EXPECT_FLOAT_EQ(Mathf::MoveTowardsAngle(350, 10, 5), 355);
}

}  // namespace karvoth::testing
