#pragma once
// What a player can change on the settings page, as stored in the engine's
// settings store. The desktop front end applies the window, mouse, volume
// and brightness keys itself whenever the store changes; the game applies
// the rest (field of view, music, captions, key bindings, quality).
#include <string>
#include <string_view>
#include <vector>

namespace karvoth {

class InputActionAsset;
class SettingsStore;

namespace PlayerSettings {

// Keys shared with the desktop front end (same names as its settings).
inline constexpr std::string_view kMouseSensitivity = "MouseSensitivity";
inline constexpr std::string_view kInvertLook = "InvertLook";
inline constexpr std::string_view kMasterVolume = "MasterVolume";
inline constexpr std::string_view kEffectsVolume = "EffectsVolume";
inline constexpr std::string_view kFullscreen = "Fullscreen";
inline constexpr std::string_view kBrightness = "Brightness";
inline constexpr std::string_view kQuality = "QLevel";
// The game's own.
inline constexpr std::string_view kFieldOfView = "FieldOfView";  // int degrees
inline constexpr std::string_view kMusicVolume = "MusicVolume";  // float 0..1
inline constexpr std::string_view kCaptions = "Captions";        // int 0/1, off by default
inline constexpr std::string_view kShowFps = "ShowFps";          // int 0/1: frame rate on the HUD

inline constexpr float kDefaultFieldOfView = 60.0f;

// One row of the settings page.
struct Setting {
    enum class Kind { Slider, Toggle, Choice };
    std::string_view key;
    std::string_view label;
    Kind kind = Kind::Slider;
    float min = 0, max = 1, step = 0.1f, defaultValue = 0;
    bool isInt = false;                      // stored with SetInt
    std::vector<std::string_view> choices;  // Choice: shown names by value 0..n-1
    std::string_view unit;                   // "%" shows 0..1 as a percentage; "°" degrees
};
const std::vector<Setting>& All();
const Setting* Find(std::string_view key);
float Read(const SettingsStore& store, const Setting& s);
// Clamps to the row's range and rounds to its step, then stores (no save).
void Write(SettingsStore& store, const Setting& s, float value);
// Steps a row by `steps` of its step (toggles and choices wrap around) and
// stores it; SetFraction puts a slider at a fraction 0..1 of its range.
void Step(SettingsStore& store, const Setting& s, int steps);
void SetFraction(SettingsStore& store, const Setting& s, float fraction);
// The value as the page shows it ("75%", "On", "Middle", "1.5x").
std::string Format(const Setting& s, float value);

// A keyboard binding a player may change: the stored key holds a key name
// ("e", "space", "leftCtrl"); the action's first keyboard binding (or one
// part of its first keyboard composite, 0 up .. 3 right) follows it.
struct KeyBinding {
    std::string_view key;  // "Bind.Use"
    std::string_view label;
    std::string_view action;  // "Use"; empty: read by the overlay itself
    int part = -1;            // composite part, -1 for a plain binding
    std::string_view defaultKey;
};
const std::vector<KeyBinding>& Bindings();
const KeyBinding* FindBinding(std::string_view key);
std::string BoundKey(const SettingsStore& store, const KeyBinding& b);
// The key of a binding as a player reads it ("E", "Space", "LeftCtrl").
std::string KeyLabel(const SettingsStore& store, std::string_view bindingKey);
// Re-points the asset's keyboard bindings at the stored keys; returns how
// many bindings changed.
int ApplyBindings(InputActionAsset& asset, const SettingsStore& store);

// Every key of the page and every binding back to its default (no save).
void ResetToDefaults(SettingsStore& store);

}  // namespace PlayerSettings
}  // namespace karvoth
