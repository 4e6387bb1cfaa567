#pragma once
#include "engine/math/Color.h"

namespace karvoth {

enum class FogMode { Off, Linear, Exponential, ExponentialSquared };

// Scene-wide lighting: ambient light and distance fog. Levels set these when
// they are built; the main menu uses its own.
struct RenderSettings {
    Color ambientLight = Color(0.02f, 0.02f, 0.025f, 1.0f);
    FogMode fogMode = FogMode::ExponentialSquared;
    Color fogColor = Color(0.0f, 0.0f, 0.0f, 1.0f);
    float fogDensity = 0.06f;
    float fogStartDistance = 2.0f;
    float fogEndDistance = 30.0f;
};

}  // namespace karvoth
