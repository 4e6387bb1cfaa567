#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "ui/PlayerSettings.h"

namespace karvoth {

class Text;

// The player settings page (main menu and pause menu): each row shows one
// stored setting with buttons that step it; each key row shows the key of
// one action and, when pressed, takes the next key pressed (Escape keeps
// the old one). Every change is stored and saved at once, so whatever
// applies the setting sees it the same frame; "Reset to defaults" puts
// every row back.
class SettingsPageScr : public Component {
public:
    struct Row {
        const PlayerSettings::Setting* setting = nullptr;
        Handle<Text> value;        // shows the value
        Handle<GameObject> fill;   // slider fill (x scale = position in the range)
    };
    struct KeyRow {
        const PlayerSettings::KeyBinding* binding = nullptr;
        Handle<Text> value;
    };
    std::vector<Row> Rows;
    std::vector<KeyRow> KeyRows;
    std::function<void()> onClose;

    void OnEnable() override;
    void Update() override;

    // Steps a row by `steps` of its step (toggles and choices wrap around).
    void Change(size_t row, int steps);
    // Sets a slider row to a fraction 0..1 of its range (a click on the bar).
    void SetFraction(size_t row, float fraction);
    void StartCapture(size_t keyRow);
    bool capturing() const { return capture_ >= 0; }
    // Capturing, or the key that ended a capture was pressed this frame:
    // other readers of the keyboard leave this frame's keys alone.
    bool keyboardBusy() const;
    void ResetToDefaults();
    void Close();
    // Rewrites every label from the store.
    void Refresh();

private:
    void Save();
    int capture_ = -1;
    int64_t captureFrame_ = -1;
    int64_t capturedFrame_ = -1;
    uint64_t seenChanges_ = ~0ull;
};

}  // namespace karvoth
