// The survival rules on their own: what time does to air and light.
#include <gtest/gtest.h>

#include "core/Survival.h"

namespace karvoth::testing {
namespace {

// Runs `seconds` of breathing in 0.5 s frames; the first frame out of air.
float SecondsUntilOutOfAir(Survival& s, float seconds) {
    for (float t = 0.0f; t < seconds; t += 0.5f)
        if (s.Breathe(0.5f) == Survival::Air::OutOfAir) return t;
    return -1.0f;
}

TEST(SurvivalRules, AirLastsItsCapacityAndEachBalloonOnceMore) {
    struct Case {
        int32_t balloons;
        float outAfter;
    };
    for (Case c : {Case{0, 200.0f}, Case{1, 400.5f}, Case{2, 601.0f}}) {
        Survival s;
        s.SetStartParameters();
        s.OxygenBalloons = c.balloons;
        EXPECT_FLOAT_EQ(SecondsUntilOutOfAir(s, 700.0f), c.outAfter) << c.balloons << " balloons";
        EXPECT_EQ(s.OxygenBalloons, 0);
    }
}

TEST(SurvivalRules, LightRunsDownOnlyWhileOnAndABatteryRefillsIt) {
    Survival s;
    s.SetStartParameters();
    EXPECT_EQ(s.Shine(10.0f, false), Survival::Light::Unchanged);
    EXPECT_FLOAT_EQ(s.Energy, s.EnergyMax);
    s.Shine(s.EnergyMax, true);
    EXPECT_EQ(s.Shine(0.1f, true), Survival::Light::Empty);
    s.EnergyBatteries = 1;
    EXPECT_EQ(s.Shine(0.1f, false), Survival::Light::BatteryUsed);
    EXPECT_FLOAT_EQ(s.Energy, s.EnergyMax);
    EXPECT_EQ(s.EnergyBatteries, 0);
}

TEST(SurvivalRules, LowAirWarnsOnlyWithoutABalloon) {
    Survival s;
    s.SetStartParameters();
    s.Oxygen = s.OxygenMax * 0.19f;
    EXPECT_TRUE(s.AirIsLow());
    s.OxygenBalloons = 1;
    EXPECT_FALSE(s.AirIsLow());
    s.OxygenBalloons = 0;
    s.Oxygen = s.OxygenMax * 0.2f;  // strictly below a fifth
    EXPECT_FALSE(s.AirIsLow());
}

TEST(SurvivalRules, ALevelStartsFullAndADeathRefills) {
    Survival s;
    s.Lives = 1;
    s.Oxygen = 3.0f;
    s.EnergyBatteries = 2;
    s.SetStartParameters();
    EXPECT_EQ(s.Lives, 4);
    EXPECT_FLOAT_EQ(s.Oxygen, s.OxygenMax);
    EXPECT_EQ(s.EnergyBatteries, 0);
    s.Energy = 1.0f;
    s.Oxygen = 1.0f;
    s.RefillOnDeath();
    EXPECT_FLOAT_EQ(s.Energy, s.EnergyMax);
    EXPECT_FLOAT_EQ(s.Oxygen, s.OxygenMax);
    EXPECT_EQ(s.Lives, 4);  // lives are the hero's to spend, not the refill's
}

}  // namespace
}  // namespace karvoth::testing
