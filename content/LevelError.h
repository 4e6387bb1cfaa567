#pragma once
// A level whose map cannot be built is not entered as an empty scene: the
// player is taken back to the main menu, which shows what is wrong (file,
// line, reason), and a headless run ends with that message and a failure.
#include <string>

#include "engine/core/Component.h"

namespace karvoth {

class Engine;

class LevelBuildErrorScr : public Component {
public:
    std::string Scene;    // the level that could not be built
    std::string Message;  // "FILE:LINE:COLUMN: what is wrong"

    void Start() override;
    void OnDestroy() override;

private:
    void ShowOnMenu();
    int loadedSub_ = -1;
    bool shown_ = false;
};

// Puts the error object into the scene being built (it outlives the scene).
void ReportLevelBuildError(Engine& engine, const std::string& scene, const std::string& message);
// The message of a level this engine could not build, or null.
const LevelBuildErrorScr* LevelBuildFailure(Engine& engine);

}  // namespace karvoth
