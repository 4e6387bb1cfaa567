/*
 * Builds an engine, advances it once and expects one counted frame.
 */
#include <gtest/gtest.h>
#include "engine/core/Engine.h"
TEST(Smoke, Builds) { karvoth::Engine e; e.Step(0.02f); EXPECT_EQ(e.time().frameCount(), 1); }
