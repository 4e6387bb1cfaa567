/*
 * Changes stored settings by row and draws them. Change and SetFraction write to the store, then
 * Save writes it out, applies the page's own effects and redraws, in that order, so Apply already
 * sees the new value.
 */
#include "ui/SettingRowsScr.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/ui/Ui.h"

namespace karvoth {

void SettingRowsScr::Change(size_t row, int steps) {
    if (row >= Rows.size() || !Rows[row].setting) return;
    PlayerSettings::Step(engine().settings(), *Rows[row].setting, steps);
    Save();
}

void SettingRowsScr::SetFraction(size_t row, float fraction) {
    if (row >= Rows.size() || !Rows[row].setting) return;
    PlayerSettings::SetFraction(engine().settings(), *Rows[row].setting, fraction);
    Save();
}

void SettingRowsScr::Save() {
    engine().settings().Save();
    Apply();
    Refresh();
}

void SettingRowsScr::RefreshRows() {
    const SettingsStore& store = engine().settings();
    // Noting the count here marks the store as drawn, so StoreChanged stays false until the next
    // change.
    seenChanges_ = store.changes();
    for (Row& r : Rows) {
        if (!r.setting) continue;
        const PlayerSettings::Setting& s = *r.setting;
        const float v = PlayerSettings::Read(store, s);
        if (Text* t = r.value.get()) t->SetText(PlayerSettings::Format(s, v));
        if (GameObject* f = r.fill.get()) {
            // A field of view of 75 in 50 to 100 fills half the bar; an empty range gives 0
            // instead of dividing by zero.
            const float k = s.max > s.min ? (v - s.min) / (s.max - s.min) : 0.0f;
            f->transform().SetLocalScale(Vector3(std::clamp(k, 0.0f, 1.0f), 1.0f, 1.0f));
        }
    }
}

bool SettingRowsScr::StoreChanged() const {
    return engine().settings().changes() != seenChanges_;
}

}  // namespace karvoth
