/*
 * Moves the desktop settings between the struct and the settings store. Load limits the float
 * values to their ranges, while Store writes the fields as they are, so a value out of range is
 * corrected on the next Load.
 */
#include "engine/desktop/DesktopSettings.h"

#include <algorithm>
#include <cmath>

#include "engine/store/SettingsStore.h"

namespace karvoth {

namespace {
// The finite check comes first because std::clamp would let a NaN through. With range 0.1 to 5, 9
// becomes 5 and NaN becomes the fallback.
float Clamped(float v, float lo, float hi, float fallback) {
    if (!std::isfinite(v)) return fallback;
    return std::clamp(v, lo, hi);
}
}  // namespace

DesktopSettings DesktopSettings::Load(const SettingsStore& s) {
    // The member initialisers serve as the defaults handed to the store for the floats and the
    // quality.
    DesktopSettings d;
    d.mouseSensitivity =
        Clamped(s.GetFloat(kMouseSensitivity, d.mouseSensitivity), 0.1f, 5.0f, 1.0f);
    // Any non-zero integer counts as true, though Store writes only 0 or 1.
    d.invertLook = s.GetInt(kInvertLook, 0) != 0;
    d.masterVolume = Clamped(s.GetFloat(kMasterVolume, d.masterVolume), 0.0f, 1.0f, 1.0f);
    d.effectsVolume = Clamped(s.GetFloat(kEffectsVolume, d.effectsVolume), 0.0f, 1.0f, 1.0f);
    d.fullscreen = s.GetInt(kFullscreen, 0) != 0;
    d.brightness = Clamped(s.GetFloat(kBrightness, d.brightness), 0.25f, 4.0f, 1.0f);
    // The quality level is passed on unchanged; the renderer clamps it.
    d.quality = s.GetInt(kQuality, d.quality);
    return d;
}

void DesktopSettings::Store(SettingsStore& s) const {
    s.SetFloat(kMouseSensitivity, mouseSensitivity);
    s.SetInt(kInvertLook, invertLook ? 1 : 0);
    s.SetFloat(kMasterVolume, masterVolume);
    s.SetFloat(kEffectsVolume, effectsVolume);
    s.SetInt(kFullscreen, fullscreen ? 1 : 0);
    s.SetFloat(kBrightness, brightness);
    s.SetInt(kQuality, quality);
}

}  // namespace karvoth
