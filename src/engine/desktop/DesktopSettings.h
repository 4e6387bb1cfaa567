#pragma once
#include <string_view>

namespace karvoth {

class SettingsStore;

// What a player can set on the desktop, kept in the engine's settings store
// next to the game's own keys. Out-of-range stored values are clamped on load.
struct DesktopSettings {
    static constexpr std::string_view kMouseSensitivity = "MouseSensitivity";  // float, 0.1..5
    static constexpr std::string_view kInvertLook = "InvertLook";              // int 0/1
    static constexpr std::string_view kMasterVolume = "MasterVolume";          // float 0..1
    static constexpr std::string_view kEffectsVolume = "EffectsVolume";        // float 0..1
    static constexpr std::string_view kFullscreen = "Fullscreen";              // int 0/1
    static constexpr std::string_view kBrightness = "Brightness";              // float 0.25..4
    static constexpr std::string_view kQuality = "QLevel";  // int: 0 High, 1 Middle, 2 Low

    float mouseSensitivity = 1.0f;
    bool invertLook = false;
    float masterVolume = 1.0f;
    float effectsVolume = 1.0f;
    bool fullscreen = false;
    float brightness = 1.0f;
    int quality = 1;

    static DesktopSettings Load(const SettingsStore& store);
    // Writes every value (the caller saves the store).
    void Store(SettingsStore& store) const;
    bool operator==(const DesktopSettings&) const = default;
};

}  // namespace karvoth
