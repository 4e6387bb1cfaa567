#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/Object.h"
#include "ui/PlayerSettings.h"
#include "ui/SettingRowsScr.h"

namespace karvoth {

class Text;

// The player settings page (main menu and pause menu): each row shows one
// stored setting with buttons that step it; each key row shows the key of
// one action and, when pressed, takes the next key pressed (Escape keeps
// the old one). Every change is stored and saved at once, so whatever
// applies the setting sees it the same frame; "Reset to defaults" puts
// every row back.
class SettingsPageScr : public SettingRowsScr {
public:
    struct KeyRow {
        const PlayerSettings::KeyBinding* binding = nullptr;
        Handle<Text> value;
    };
    std::vector<KeyRow> KeyRows;
    std::function<void()> onClose;

    void OnEnable() override;
    void Update() override;

    void StartCapture(size_t keyRow);
    bool capturing() const { return capture_ >= 0; }
    // Capturing, or the key that ended a capture was pressed this frame:
    // other readers of the keyboard leave this frame's keys alone.
    bool keyboardBusy() const;
    void ResetToDefaults();
    void Close();
    void Refresh() override;

private:
    void Apply() override;
    int capture_ = -1;
    int64_t captureFrame_ = -1;
    int64_t capturedFrame_ = -1;
};

}  // namespace karvoth
