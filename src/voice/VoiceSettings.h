#pragma once
// The voice chat's stored settings, shown on the voice page of the
// settings (the push-to-talk key, "Bind.Talk", is with the other keys).
#include <string>
#include <string_view>
#include <vector>

#include "ui/PlayerSettings.h"

namespace karvoth {

class SettingsStore;

namespace VoiceSettings {

inline constexpr std::string_view kMode = "VoiceMode";            // int, see Mode
inline constexpr std::string_view kThreshold = "VoiceThreshold";  // int dBFS: activation level
inline constexpr std::string_view kVolume = "VoiceVolume";        // float 0..1: others' voices
inline constexpr std::string_view kMonstersHear = "VoiceMonstersHear";  // int 0/1
inline constexpr std::string_view kInputDevice = "VoiceInput";    // string, empty: default
inline constexpr std::string_view kOutputDevice = "VoiceOutput";  // string, empty: default
inline constexpr std::string_view kTalkBinding = "Bind.Talk";

// Off never opens the microphone; push to talk sends while the key is held;
// voice activation sends while the input is above the threshold (and for a
// moment after, so words are not clipped).
enum class Mode { Off = 0, PushToTalk = 1, Activation = 2 };

// The rows of the page, in order.
const std::vector<PlayerSettings::Setting>& All();
const PlayerSettings::Setting* Find(std::string_view key);

Mode ReadMode(const SettingsStore& store);
float ReadThreshold(const SettingsStore& store);
float ReadVolume(const SettingsStore& store);
bool ReadMonstersHear(const SettingsStore& store);

// Every row and both devices back to the defaults (no save).
void ResetToDefaults(SettingsStore& store);

}  // namespace VoiceSettings
}  // namespace karvoth
