// The survival counters' rules.
#include "core/Survival.h"

namespace karvoth {

void Survival::SetStartParameters() {
    Lives = 4;
    Energy = EnergyMax;
    EnergyBatteries = 0;
    Oxygen = OxygenMax;
    OxygenBalloons = 0;
}

// Lives and spares stay as they are.
void Survival::RefillOnDeath() {
    Energy = EnergyMax;
    Oxygen = OxygenMax;
}

Survival::Air Survival::Breathe(float dt) {
    // The frame that crosses zero still returns Breathing: 0.01 minus a dt of 0.02 leaves -0.01,
    // and the next call takes a balloon.
    if (Oxygen > 0.0f) {
        Oxygen -= dt;  // may end slightly below 0
        return Air::Breathing;
    }
    if (OxygenBalloons <= 0) return Air::OutOfAir;
    Oxygen = OxygenMax;
    --OxygenBalloons;
    return Air::BalloonUsed;
}

Survival::Light Survival::Shine(float dt, bool lightOn) {
    if (Energy > 0.0f) {
        if (lightOn) Energy -= dt;
        return Light::Unchanged;
    }
    // lightOn is not consulted here, so a drained light takes a battery even when off.
    if (EnergyBatteries <= 0) return Light::Empty;
    Energy = EnergyMax;
    --EnergyBatteries;
    return Light::BatteryUsed;
}

}  // namespace karvoth
