/*
 * Reads the opened and selected level from the settings store and forces both into range. One
 * helper does the reading, clamping and warning, and reports through a flag whether the value had
 * to be repaired. The store is written and saved only when at least one was, so intact or absent
 * settings cause no write.
 */
#include "core/StoredProgress.h"

#include <algorithm>
#include <climits>
#include <string>

#include "core/GeneralScr.h"
#include "engine/core/Log.h"
#include "engine/store/SettingsStore.h"

namespace karvoth {

namespace {

// The value under `key` brought into [low, high]; `fallback` when there is
// none or it is not an integer.
int32_t ReadClamped(SettingsStore& store, Log& log, const char* key, int32_t low, int32_t high, int32_t fallback,
                    const char* what, bool& repaired) {
    if (!store.HasKey(key)) return std::clamp(fallback, low, high);
    // Used as the default to detect a value that cannot be read as an integer, since the key is
    // known to exist here. A stored INT_MIN is treated the same way.
    const int kMissing = INT_MIN;
    const int stored = store.GetInt(key, kMissing);
    if (stored == kMissing) {
        const std::string text = store.GetString(key, "");
        const int32_t use = std::clamp(fallback, low, high);
        log.Warning("stored setting '" + std::string(key) + "' is not a number (" +
                    (text.empty() ? std::string("not an integer") : "\"" + text + "\"") + "); using " +
                    std::to_string(use));
        repaired = true;
        return use;
    }
    if (stored >= low && stored <= high) return stored;
    const int32_t use = std::clamp(stored, low, high);
    log.Warning("stored setting '" + std::string(key) + "' is " + std::to_string(stored) + ", outside " + what +
                " " + std::to_string(low) + ".." + std::to_string(high) + "; using " + std::to_string(use));
    repaired = true;
    return use;
}

}  // namespace

StoredProgress ReadStoredProgress(SettingsStore& store, Log& log, int levelCount) {
    const int32_t top = levelCount > 0 ? levelCount : INT32_MAX;
    StoredProgress p;
    bool repairedOpened = false, repairedSelected = false;
    p.opened = ReadClamped(store, log, GeneralScr::kOpenedLevelKey, 1, top, 1, "the levels", repairedOpened);
    // Depends on the line before, as the repaired opened level is both the upper bound and the
    // fallback. With 10 levels, a stored 12 opened and 11 selected both become 10.
    p.selected = ReadClamped(store, log, GeneralScr::kSelectedLevelKey, 1, p.opened, p.opened, "the unlocked levels",
                             repairedSelected);
    if (repairedOpened) store.SetInt(GeneralScr::kOpenedLevelKey, p.opened);
    if (repairedSelected) store.SetInt(GeneralScr::kSelectedLevelKey, p.selected);
    if (repairedOpened || repairedSelected) store.Save();
    return p;
}

}  // namespace karvoth
