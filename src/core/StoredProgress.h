#pragma once
// The level progress a player's settings file holds, read back with the
// damage a user's file can carry repaired: a value that is not a number, a
// level that does not exist, a chosen level that is not unlocked.
#include <cstdint>

namespace karvoth {

class Log;
class SettingsStore;

struct StoredProgress {
    int32_t selected = 1;  // "SelectedLevel": 1-based, never above `opened`
    int32_t opened = 1;    // "OpenedLevel": 1-based, never above the level count
};

// Reads "OpenedLevel" (clamped to 1..levelCount) and "SelectedLevel"
// (clamped to 1..opened). Each bad value gets one warning naming its key and
// is stored repaired, so the next run reads it clean. A levelCount of 0
// (no levels known) leaves the upper bounds open.
StoredProgress ReadStoredProgress(SettingsStore& store, Log& log, int levelCount);

}  // namespace karvoth
