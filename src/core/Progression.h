#pragma once
// The player's progression: the stored settings the game manager owns
// (nickname, opened and selected level, ads switch), the level list and the
// way through it, and this run's record for the end screen. Plain state and
// rules over a settings store; the game manager loads the scenes it names.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/Level.h"

namespace karvoth {

class Log;
class SettingsStore;

// One level of the current run, for the end screen: the game time spent in
// it and how often the local player died there.
struct RunLevelRecord {
    std::string Name;
    float Time = 0.0f;
    int32_t Deaths = 0;
};

class Progression {
public:
    // Stored settings keys.
    static constexpr const char* kNicknameKey = "Nickname";
    static constexpr const char* kSelectedLevelKey = "SelectedLevel";
    static constexpr const char* kOpenedLevelKey = "OpenedLevel";
    static constexpr const char* kIsAdsOnKey = "IsAdsOn";
    static constexpr const char* kFirstRunNickname = "Player00000";

    int32_t SelectedLevel = 1;
    int32_t OpenedLevel = 1;
    bool IsAvailableAllLevels = true;
    int32_t NumAvailableLevels = 2;
    std::string Nickname;
    bool IsAdsOn = true;
    std::vector<Level> Levels;
    int32_t GetCurLevelIdx = 0;
    std::string SceneToLoad;
    // One entry per level played, in order; a restarted level keeps adding
    // to its entry. Cleared when a run starts from the menu.
    std::vector<RunLevelRecord> RunRecord;
    // The scene seen by the last TrackRunRecord: a level entered from
    // anything but another level (menu, lobby, end screen) starts a new run.
    std::string RunLastScene;

    // Reads the stored settings; level progress that is damaged is repaired
    // (StoredProgress.h). On the first run the nickname becomes "Player" and
    // the five digits of `firstRunNumber` (1..99998), stored.
    void ReadSettings(SettingsStore& st, Log& log, int firstRunNumber);
    // Levels[i].LevelIdx = i.
    void NumberLevels();
    // The level after the active scene: "EndGame" after the last level (or
    // the last available one), else the next level's name, which becomes
    // the opened and selected level (stored).
    std::string NextScene(const std::string& activeScene, SettingsStore& st);
    void SelectLevel(int32_t LevelNum, SettingsStore& st);
    // The scene StartGame loads ("Level" + SelectedLevel); a new run. A
    // chosen level that is not in the build (`inBuild`) would make "Play" do
    // nothing: the highest unlocked level that is, with a word in the log.
    const std::string& StartScene(const std::function<bool(const std::string&)>& inBuild, Log& log);

    void ResetRunRecord();
    // Per frame: the active level's entry gains the frame's game time.
    void TrackRunRecord(const std::string& scene, float dt);
    // The entry of `scene`, or null outside a level of the run.
    RunLevelRecord* CurrentRunLevel(const std::string& scene);
    // Minutes and seconds, "m:ss" (whole seconds, rounded down).
    static std::string FormatRunTime(float seconds);

private:
    bool IsLevel(const std::string& scene) const;
};

}  // namespace karvoth
