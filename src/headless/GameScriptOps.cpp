// Every area's headless operations in one table. It sits above every floor
// (each area's Add*ScriptOps lives with that area), so the operation table
// itself (ScriptOps.cpp) stays below them all.
#include "headless/ScriptOps.h"

namespace karvoth {

void AddGameScriptOps(ScriptOps& ops) {
    AddManagerScriptOps(ops);
    AddInputScriptOps(ops);
    AddItemScriptOps(ops);
    AddMonsterScriptOps(ops);
    AddHeroScriptOps(ops);
    AddMultiplayerScriptOps(ops);
    AddVoiceScriptOps(ops);
}

}  // namespace karvoth
