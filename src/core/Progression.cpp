// The player's progression: settings, the way through the levels, the run.
#include "core/Progression.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/StoredProgress.h"
#include "engine/core/Log.h"
#include "engine/store/SettingsStore.h"

namespace karvoth {

void Progression::ReadSettings(SettingsStore& st, Log& log, int firstRunNumber) {
    IsAdsOn = st.GetInt(kIsAdsOnKey, 1) == 1;
    // Levels has to be filled before this call: its size is the upper bound for the stored
    // progress, and an empty list leaves that bound open.
    const StoredProgress progress = ReadStoredProgress(st, log, static_cast<int>(Levels.size()));
    SelectedLevel = progress.selected;
    OpenedLevel = progress.opened;
    Nickname = st.GetString(kNicknameKey, kFirstRunNickname);
    // Any other name was already chosen or generated, so it is kept and nothing is written.
    if (Nickname != kFirstRunNickname) return;
    char digits[8];
    // Zero-padded to five digits, which fit the buffer with their terminator: 42 gives
    // "Player00042". A 0 would rebuild the placeholder itself, and the next start would generate a
    // name again.
    std::snprintf(digits, sizeof digits, "%05d", firstRunNumber);
    Nickname = std::string("Player") + digits;
    st.SetString(kNicknameKey, Nickname);
    st.Save();
}

void Progression::NumberLevels() {
    for (size_t i = 0; i < Levels.size(); ++i) Levels[i].LevelIdx = static_cast<int32_t>(i);
}

std::string Progression::NextScene(const std::string& activeScene, SettingsStore& st) {
    for (size_t i = 0; i < Levels.size(); ++i)
        if (Levels[i].Name == activeScene) {
            // When no level has the active scene's name, the index keeps its earlier value and the
            // way continues from there.
            GetCurLevelIdx = static_cast<int32_t>(i);
            break;
        }
    const int32_t i = GetCurLevelIdx;
    const int32_t count = static_cast<int32_t>(Levels.size());
    // The index is 0-based and NumAvailableLevels is a count: with 2 available, index 1 gives 2 >=
    // 2 and ends the game. An empty list ends here too, since 0 >= -1, so the access to i + 1
    // below stays in range.
    if (i >= count - 1 || (!IsAvailableAllLevels && i + 1 >= NumAvailableLevels)) return "EndGame";
    // i + 2 is the 1-based number of the next level: index 0 leads to level 2. The maximum keeps
    // replaying an early level from locking later ones again.
    const int32_t n = std::max(OpenedLevel, i + 2);
    SelectedLevel = n;
    OpenedLevel = n;
    st.SetInt(kOpenedLevelKey, OpenedLevel);
    st.SetInt(kSelectedLevelKey, SelectedLevel);
    st.Save();
    return Levels[static_cast<size_t>(i + 1)].Name;
}

void Progression::SelectLevel(int32_t LevelNum, SettingsStore& st) {
    SelectedLevel = LevelNum;
    ResetRunRecord();  // a stage chosen: whatever comes next is a new run
    st.SetInt(kSelectedLevelKey, SelectedLevel);
    st.Save();
}

const std::string& Progression::StartScene(const std::function<bool(const std::string&)>& inBuild,
                                           Log& log) {
    ResetRunRecord();
    SceneToLoad = "Level" + std::to_string(SelectedLevel);
    if (!inBuild(SceneToLoad) && !Levels.empty()) {
        // The clamp keeps top - 1 a valid index whatever OpenedLevel holds. The replacement choice
        // changes SelectedLevel in memory only; no settings are written here.
        const int32_t top = std::clamp<int32_t>(OpenedLevel, 1, static_cast<int32_t>(Levels.size()));
        log.Warning("level " + std::to_string(SelectedLevel) + " is not in the game; starting " +
                    Levels[static_cast<size_t>(top - 1)].Name);
        SelectedLevel = top;
        SceneToLoad = Levels[static_cast<size_t>(top - 1)].Name;
    }
    return SceneToLoad;
}

void Progression::ResetRunRecord() {
    RunRecord.clear();
}

bool Progression::IsLevel(const std::string& scene) const {
    return std::any_of(Levels.begin(), Levels.end(), [&](const Level& l) { return l.Name == scene; });
}

RunLevelRecord* Progression::CurrentRunLevel(const std::string& scene) {
    if (!IsLevel(scene)) return nullptr;
    if (RunRecord.empty() || RunRecord.back().Name != scene) {
        // A level returned to after another one continues its earlier entry, so no level appears
        // twice. The returned pointer is valid only until RunRecord next grows or is cleared.
        for (RunLevelRecord& r : RunRecord)
            if (r.Name == scene) return &r;
        RunRecord.push_back({scene, 0.0f, 0});
    }
    return &RunRecord.back();
}

void Progression::TrackRunRecord(const std::string& scene, float dt) {
    // Reached without passing through a level (a client following the
    // host, a script, a direct load): the old run is over.
    if (IsLevel(scene) && !IsLevel(RunLastScene) && RunLastScene != scene) ResetRunRecord();
    // Updated after the test above, which compares with the previous call's scene. Scenes that are
    // not levels are remembered too; that is how a later level is seen to start a new run.
    RunLastScene = scene;
    if (RunLevelRecord* r = CurrentRunLevel(scene)) r->Time += dt;
}

std::string Progression::FormatRunTime(float seconds) {
    if (!(seconds > 0.0f)) seconds = 0.0f;  // NaN and negatives show as 0:00
    const long whole = static_cast<long>(std::floor(seconds));
    char buf[32];
    // 75.9 seconds floor to 75 and print as "1:15".
    std::snprintf(buf, sizeof buf, "%ld:%02ld", whole / 60, whole % 60);
    return buf;
}

}  // namespace karvoth
