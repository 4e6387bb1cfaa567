#pragma once
// Component-wise closeness of vectors, with both values in the failure message.
#include <gtest/gtest.h>

#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace karvoth::testing {

inline void ExpectNear(Vector2 got, Vector2 want, float tol = 1e-4f) {
    EXPECT_NEAR(got.x, want.x, tol) << got << " vs " << want;
    EXPECT_NEAR(got.y, want.y, tol) << got << " vs " << want;
}

inline void ExpectNear(Vector3 got, Vector3 want, float tol = 1e-4f) {
    EXPECT_NEAR(got.x, want.x, tol) << got << " vs " << want;
    EXPECT_NEAR(got.y, want.y, tol) << got << " vs " << want;
    EXPECT_NEAR(got.z, want.z, tol) << got << " vs " << want;
}

}  // namespace karvoth::testing
