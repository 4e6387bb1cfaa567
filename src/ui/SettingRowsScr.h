#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "ui/PlayerSettings.h"

namespace karvoth {

class Text;

// A page of stored settings, one row each with buttons that step it and,
// for sliders, a bar that takes a click. Every change is saved at once and
// the page redrawn, so whatever applies a setting sees it the same frame.
// The settings page and the voice page are both made of such rows.
class SettingRowsScr : public Component {
public:
    struct Row {
        const PlayerSettings::Setting* setting = nullptr;
        Handle<Text> value;        // shows the value
        Handle<GameObject> fill;   // slider fill (x scale = position in the range)
    };
    std::vector<Row> Rows;

    // Steps a row by `steps` of its step (toggles and choices wrap around).
    void Change(size_t row, int steps);
    // Sets a slider row to a fraction 0..1 of its range (a click on the bar).
    void SetFraction(size_t row, float fraction);
    // Rewrites every label from the store.
    virtual void Refresh() { RefreshRows(); }

protected:
    // Saves the store, applies what must apply now, and redraws.
    void Save();
    // What a page applies after each save, besides redrawing.
    virtual void Apply() {}
    // Draws the rows from the store and notes the store's change count.
    void RefreshRows();
    // The store changed elsewhere (another page, a script) since the last draw.
    bool StoreChanged() const;

private:
    uint64_t seenChanges_ = ~0ull;
};

}  // namespace karvoth
