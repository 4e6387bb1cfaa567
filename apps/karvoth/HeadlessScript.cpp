#include "HeadlessScript.h"

namespace karvoth {

ScriptOps HeadlessScriptOps() {
    ScriptOps ops;
    AddGameScriptOps(ops);
    // Carried out by RunHeadless itself: they touch the run, not the game.
    ops.Add({"snapshot", 0, 1, "snapshot [LABEL]", nullptr, nullptr});
    ops.Add({"quit", 0, 0, "quit", nullptr, nullptr});
    return ops;
}

}  // namespace karvoth
