/*
 * Runs the settings page, adding key binding rows to the setting rows it draws. StartCapture arms
 * one key row, and Update then waits for a key press, stores its name and redraws. One capture
 * runs at a time, held as a row index in capture_, with -1 for none.
 */
#include "ui/SettingsPageScr.h"

#include "engine/core/Engine.h"
#include "engine/input/InputSystem.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/Ui.h"

namespace karvoth {

// A capture left over from an earlier showing is dropped.
void SettingsPageScr::OnEnable() {
    capture_ = -1;
    Refresh();
}

void SettingsPageScr::Apply() {
    // The quality preset applies here too, so it changes with or without a window.
    const int q = engine().settings().GetInt(PlayerSettings::kQuality, 1);
    if (Rendering(engine()).GetQualityLevel() != q) Rendering(engine()).SetQualityLevel(q);
}

void SettingsPageScr::StartCapture(size_t keyRow) {
    if (keyRow >= KeyRows.size()) return;
    capture_ = static_cast<int>(keyRow);
    // The press that started the capture is not the key to bind.
    captureFrame_ = engine().time().frameCount();
    if (Text* t = KeyRows[keyRow].value.get()) t->SetText("Press a key...");
}

bool SettingsPageScr::keyboardBusy() const {
    // Still true in the frame that took the key, after the capture has ended, so a caller can keep
    // that same press from acting as a command.
    return capture_ >= 0 || capturedFrame_ == engine().time().frameCount();
}

void SettingsPageScr::ResetToDefaults() {
    capture_ = -1;
    PlayerSettings::ResetToDefaults(engine().settings());
    Save();
}

void SettingsPageScr::Close() {
    capture_ = -1;
    if (onClose) onClose();
}

void SettingsPageScr::Refresh() {
    RefreshRows();
    const SettingsStore& store = engine().settings();
    for (size_t i = 0; i < KeyRows.size(); ++i) {
        KeyRow& k = KeyRows[i];
        // The row being captured keeps its prompt even if the store changes meanwhile.
        if (static_cast<int>(i) == capture_ || !k.binding) continue;
        if (Text* t = k.value.get()) t->SetText(PlayerSettings::KeyLabel(store, k.binding->key));
    }
}

void SettingsPageScr::Update() {
    if (StoreChanged()) Refresh();
    if (capture_ < 0) return;
    if (engine().time().frameCount() == captureFrame_) return;
    Keyboard* kb = Input(engine()).keyboard();
    if (!kb) return;
    for (int k = 1; k < static_cast<int>(Key::Count); ++k) {
        const Key key = static_cast<Key>(k);
        if (!(*kb)[key].wasPressedThisFrame) continue;
        const size_t row = static_cast<size_t>(capture_);
        // Cleared before Refresh, which would otherwise skip this row and leave the prompt up.
        capture_ = -1;
        capturedFrame_ = engine().time().frameCount();
        // Escape cancels: nothing is stored and Refresh brings the old label back.
        if (key != Key::Escape && KeyRows[row].binding) {
            engine().settings().SetString(KeyRows[row].binding->key, KeyName(key));
            engine().settings().Save();
        }
        Refresh();
        return;
    }
}

}  // namespace karvoth
