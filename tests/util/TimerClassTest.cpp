/*
 * Drives TimerClass by hand, one TimerStep at a time, and checks the counts and end reports of its
 * indexed timers. A timer counts only after Timer_start, and isTimeEnd tells whether it has
 * reached its end value. The last test turns to the size remembered for each engine, which is
 * separate from the timers themselves.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/core/Engine.h"
#include "util/TimerClass.h"

namespace karvoth::testing {

// The end value is itself a counted step and the wrap to 0 takes one more, so an end of 3 gives a
// period of 4 and reports at steps 3, 7 and 11.
TEST(TimerClass, LoopingTimerEndsOnceEveryEndPlusOneSteps) {
    TimerClass t(2);
    t.Timer_start(0, 3, true);
    std::vector<int> counts, ends;
    for (int step = 1; step <= 12; ++step) {
        t.TimerStep();
        counts.push_back(t.now_timers[0]);
        if (t.isTimeEnd(0)) ends.push_back(step);
    }
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0}));
    EXPECT_EQ(ends, (std::vector<int>{3, 7, 11}));
    EXPECT_EQ(t.now_timers[1], 0) << "a timer never started does not count";
}

TEST(TimerClass, OneShotTimerReportsOnceThenStops) {
    TimerClass t(1);
    t.Timer_start(0, 2);
    t.TimerStep();
    EXPECT_FALSE(t.isTimeEnd(0));
    t.TimerStep();
    EXPECT_TRUE(t.isTimeEnd(0));
    EXPECT_FALSE(t.timer_start[0]);
    // No step lies between the two calls, so it is the asking that uses up the report: a caller
    // gets true once per run and must not ask twice.
    EXPECT_FALSE(t.isTimeEnd(0));
    t.TimerStep();
    EXPECT_EQ(t.now_timers[0], 2) << "stopped: the count stays";
}

TEST(TimerClass, StopKeepsTheCountAndRestartContinuesFromIt) {
    TimerClass t(1);
    t.Timer_start(0, 5);
    t.TimerStep();
    t.TimerStep();
    t.Timer_stop(0);
    t.TimerStep();
    EXPECT_EQ(t.now_timers[0], 2);
    // The count resumes at 2, so a single step reaches the new end of 3. Had the restart cleared
    // it, the count would be 1 and the timer not yet ended.
    t.Timer_start(0, 3);
    t.TimerStep();
    EXPECT_TRUE(t.isTimeEnd(0));
    // A non-looping timer that reached its end is not pushed past it.
    TimerClass held(1);
    held.Timer_start(0, 1);
    held.TimerStep();
    held.TimerStep();
    EXPECT_EQ(held.now_timers[0], 1);
}

TEST(TimerClass, BadIndexThrowsInsteadOfCorrupting) {
    TimerClass t(2);
    EXPECT_THROW(t.Timer_start(2, 1), std::out_of_range);
    EXPECT_THROW(t.Timer_stop(-1), std::out_of_range);
    EXPECT_THROW(t.isTimeEnd(5), std::out_of_range);
    // A negative size gives an empty set of timers and does not throw.
    EXPECT_EQ(TimerClass(-3).count(), 0);
}

TEST(TimerClass, LastSetSizeIsKeptPerEngine) {
    Engine a{EngineConfig{.name = "a", .inMemorySettings = true}};
    Engine b{EngineConfig{.name = "b", .inMemorySettings = true}};
    EXPECT_EQ(TimerClass::count_timers0(a), 0);
    TimerClass first(a, 4);
    TimerClass second(a, 7);
    TimerClass other(b, 2);
    // The later timer set replaces the size remembered for its engine, 4 becoming 7, while the
    // first object still holds its own 4 timers.
    EXPECT_EQ(TimerClass::count_timers0(a), 7);
    EXPECT_EQ(TimerClass::count_timers0(b), 2);
    EXPECT_EQ(first.count(), 4);
}

}  // namespace karvoth::testing
