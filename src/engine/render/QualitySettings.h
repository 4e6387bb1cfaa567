#pragma once
#include <string>
#include <vector>

namespace karvoth {

// One graphics quality preset.
struct QualityPreset {
    std::string name;
    // Side of the flashlight's shadow map in texels; 0 turns shadows off.
    int shadowResolution = 1024;
    bool softShadows = true;
    // Scene drawn at this fraction of the window size, then scaled up.
    float resolutionScale = 1.0f;
    // Full-screen effects (alert, death, level look) drawn at all.
    bool postProcessing = true;
    bool filmGrain = true;
    // Most lamp point lights lit per frame (nearest first).
    int maxPointLights = 16;
    // Anisotropic filtering of surface patterns (1: none), where the driver has it.
    int anisotropy = 8;
    // The flashlight's beam from its cookie texture (hotspot, rim, dust on
    // the lens); without it a plain hotspot and falloff, cheaper to draw.
    bool beamCookie = true;
    // Surfaces bumped by the relief of their patterns (grout, flaked paint).
    bool surfaceRelief = true;
    // Decals (stains, scratches, painted arrows) drawn over the surfaces.
    bool decals = true;
};

// The engine's list of presets, in the order the game indexes them:
// 0 = High, 1 = Middle, 2 = Low.
inline std::vector<QualityPreset> DefaultQualityPresets() {
    return {
        {"High", 2048, true, 1.0f, true, true, 16, 8, true, true, true},
        {"Middle", 1024, true, 0.8f, true, true, 8, 4, true, true, true},
        {"Low", 512, false, 0.6f, true, false, 4, 1, false, false, false},
    };
}

}  // namespace karvoth
