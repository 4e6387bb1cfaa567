// The run's record, kept by the progression part.
#include "core/GeneralScr.h"
#include "engine/core/Engine.h"

namespace karvoth {

// Passes run record requests on to progression_, which keeps the data; the lookup and the tracker
// add the active scene's name, and the tracker also the frame time.
void GeneralScr::ResetRunRecord() {
    progression_.ResetRunRecord();
}

RunLevelRecord* GeneralScr::CurrentRunLevel() {
    return progression_.CurrentRunLevel(engine().scenes().activeSceneName());
}

void GeneralScr::TrackRunRecord() {
    progression_.TrackRunRecord(engine().scenes().activeSceneName(), engine().time().deltaTime());
}

std::string GeneralScr::FormatRunTime(float seconds) {
    return Progression::FormatRunTime(seconds);
}

}  // namespace karvoth
