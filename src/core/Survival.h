#pragma once
// The local player's survival counters and their rules: lives, flashlight
// energy with spare batteries, oxygen with spare balloons. The game manager
// runs the frame (heroes, monsters, HUD, sounds) and asks these rules what
// the frame's time does to the counters.
#include <cstdint>

namespace karvoth {

class Survival {
public:
    int32_t Lives = 3;
    float EnergyMax = 100.0f;
    float Energy = 100.0f;
    int32_t EnergyBatteries = 0;
    float OxygenMax = 200.0f;
    float Oxygen = 100.0f;
    int32_t OxygenBalloons = 0;
    // A monster hunts the local hero (its alarm sounds once per hunt).
    bool IsMonsterSee = false;

    enum class Air { Breathing, BalloonUsed, OutOfAir };
    enum class Light { Unchanged, Empty, BatteryUsed };

    // Every level starts with four lives, full counters and nothing spare.
    void SetStartParameters();
    // A revived hero starts full: refilled at death.
    void RefillOnDeath();
    // One frame of breathing: oxygen runs down; at zero a balloon refills
    // it, and without one the hero is out of air.
    Air Breathe(float dt);
    // One frame of light: energy runs down while the light is on; at zero a
    // battery refills it (the light blinks off and back on), and without
    // one the light stays off.
    Light Shine(float dt, bool lightOn);
    // The HUD's oxygen gauge pulses below a fifth of the air with no balloon.
    bool AirIsLow() const { return OxygenBalloons == 0 && Oxygen < OxygenMax * kLowAirShare; }

    static constexpr float kLowAirShare = 0.2f;
};

}  // namespace karvoth
