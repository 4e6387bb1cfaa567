// The run's record: per level, the game time spent and the local deaths.
#include <cmath>
#include <cstdio>

#include "core/GeneralScr.h"
#include "engine/core/Engine.h"

namespace karvoth {

void GeneralScr::ResetRunRecord() {
    RunRecord.clear();
}

RunLevelRecord* GeneralScr::CurrentRunLevel() {
    const std::string& scene = engine().scenes().activeSceneName();
    bool isLevel = false;
    for (const Level& l : Levels) isLevel = isLevel || l.Name == scene;
    if (!isLevel) return nullptr;
    if (RunRecord.empty() || RunRecord.back().Name != scene) {
        for (RunLevelRecord& r : RunRecord)
            if (r.Name == scene) return &r;
        RunRecord.push_back({scene, 0.0f, 0});
    }
    return &RunRecord.back();
}

void GeneralScr::TrackRunRecord() {
    const std::string& scene = engine().scenes().activeSceneName();
    bool isLevel = false;
    bool wasLevel = false;
    for (const Level& l : Levels) {
        isLevel = isLevel || l.Name == scene;
        wasLevel = wasLevel || l.Name == RunLastScene;
    }
    // Reached without passing through a level (a client following the
    // host, a script, a direct load): the old run is over.
    if (isLevel && !wasLevel && RunLastScene != scene) ResetRunRecord();
    RunLastScene = scene;
    if (RunLevelRecord* r = CurrentRunLevel()) r->Time += engine().time().deltaTime();
}

std::string GeneralScr::FormatRunTime(float seconds) {
    if (!(seconds > 0.0f)) seconds = 0.0f;  // NaN and negatives show as 0:00
    const long whole = static_cast<long>(std::floor(seconds));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld:%02ld", whole / 60, whole % 60);
    return buf;
}

}  // namespace karvoth
