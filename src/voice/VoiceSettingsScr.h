#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "ui/SettingRowsScr.h"

namespace karvoth {

class Text;
class VoiceChatScr;

// The voice page of the settings: how the player talks (off, push to talk,
// voice activation and its level), how loud the others are, whether the
// watchers hear voices, the microphone and the output device, and a live
// meter of the microphone with the activation level marked on it. While
// the page is open the microphone stays open for the meter.
class VoiceSettingsScr : public SettingRowsScr {
public:
    enum class Device { Input, Output };
    struct DeviceRow {
        Device which = Device::Input;
        Handle<Text> value;
    };
    std::vector<DeviceRow> DeviceRows;
    Handle<GameObject> MeterFill;       // x scale: the input level on the meter's scale
    Handle<GameObject> ThresholdMark;   // placed at the activation level
    Handle<Text> MeterText;             // "-32 dB", "Talking"
    Handle<Text> StatusText;            // the microphone's trouble, or the key to hold
    float MeterWidth = 840.0f;
    // The meter's scale, in dBFS.
    static constexpr float kMeterFloor = -60.0f;
    static constexpr float kMeterTop = 0.0f;

    void ChangeDevice(size_t row, int steps);
    void ResetToDefaults();

    // "System default" for the empty name.
    static std::string DeviceLabel(const std::string& name);
    // Where a level falls on the meter, 0..1.
    static float MeterFraction(float dbfs);

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void Refresh() override;

private:
    VoiceChatScr* Voice() const;
    std::vector<std::string> DevicesOf(Device which) const;
};

}  // namespace karvoth
