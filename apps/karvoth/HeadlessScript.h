#pragma once
#include "headless/ScriptOps.h"

namespace karvoth {

// Every operation a headless script of this game may use: the areas' own
// (AddGameScriptOps) and the runner's words "snapshot [LABEL]" and "quit".
ScriptOps HeadlessScriptOps();

}  // namespace karvoth
