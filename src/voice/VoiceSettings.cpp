/*
 * Keeps the voice settings in one table of rows and reads them through it, so that limits and
 * defaults stand in a single place. The typed readers find their row by key and hand it to
 * PlayerSettings::Read. The two device names are plain strings outside the table, which is why the
 * reset writes them separately.
 */
#include "voice/VoiceSettings.h"

#include <cmath>

#include "engine/store/SettingsStore.h"

namespace karvoth::VoiceSettings {

using Kind = PlayerSettings::Setting::Kind;

const std::vector<PlayerSettings::Setting>& All() {
    // Built on the first call and kept until the program ends, so pointers from Find stay valid.
    static const std::vector<PlayerSettings::Setting> rows = {
        {kMode, "Voice chat", Kind::Choice, 0, 2, 1, 1, true,
         {"Off", "Push to talk", "Voice activation"}, ""},
        {kThreshold, "Activation level", Kind::Slider, -60, -10, 2, -36, true, {}, " dB"},
        {kVolume, "Voice volume", Kind::Slider, 0, 1, 0.05f, 1.0f, false, {}, "%"},
        {kMonstersHear, "Monsters hear voices", Kind::Toggle, 0, 1, 1, 1, true, {}, ""},
    };
    return rows;
}

const PlayerSettings::Setting* Find(std::string_view key) {
    for (const auto& s : All())
        if (s.key == key) return &s;
    return nullptr;
}

Mode ReadMode(const SettingsStore& store) {
    // The result of Find is used unchecked here and in the other readers, so their keys must keep
    // a row in All.
    const int v = static_cast<int>(std::lround(PlayerSettings::Read(store, *Find(kMode))));
    // A number other than 0 or 2 counts as push to talk.
    return v == 0 ? Mode::Off : v == 2 ? Mode::Activation : Mode::PushToTalk;
}

float ReadThreshold(const SettingsStore& store) {
    return PlayerSettings::Read(store, *Find(kThreshold));
}

float ReadVolume(const SettingsStore& store) {
    return PlayerSettings::Read(store, *Find(kVolume));
}

bool ReadMonstersHear(const SettingsStore& store) {
    return PlayerSettings::Read(store, *Find(kMonstersHear)) >= 0.5f;
}

void ResetToDefaults(SettingsStore& store) {
    for (const auto& s : All()) PlayerSettings::Write(store, s, s.defaultValue);
    store.SetString(kInputDevice, "");
    store.SetString(kOutputDevice, "");
}

}  // namespace karvoth::VoiceSettings
