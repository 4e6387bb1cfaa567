// The game manager's headless script operations.
#include "core/GeneralScr.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/core/Text.h"
#include "headless/ScriptOps.h"
#include "core/Seams.h"

namespace karvoth {

namespace {
// Runs `fn` on the game manager, or fails when the scene has none.
template <class Fn>
std::function<bool(ScriptCall&)> OnManager(Fn fn) {
    // The manager is looked up at each call, not when the operation is registered, so a scene
    // change in between does no harm to the lookup. A missing manager becomes a failed call that
    // names the scene, and fn is not run.
    return [fn](ScriptCall& call) {
        GeneralScr* g = FindGeneralScr(call.engine);
        if (!g)
            return call.Fail("no game manager in scene " +
                             call.engine.scenes().activeSceneName());
        return fn(*g, call);
    };
}

// An operation without arguments that calls the manager's bound method of that name.
ScriptOp ManagerCall(const char* name) {
    // The operation owns a copy of the name, so the lambda does not depend on the caller's pointer
    // later on.
    std::string method = name;
    return {name, 0, 0, name, OnManager([method](GeneralScr& g, ScriptCall& call) {
                // The name is resolved when the operation runs, so one the manager has not bound
                // shows up as a failed call, not at registration.
                if (!g.CallMethod(method))
                    return call.Fail("the game manager has no operation " + method);
                return true;
            }),
            nullptr};
}
}  // namespace

void AddManagerScriptOps(ScriptOps& ops) {
    for (const char* name : {"StartGame", "LoadNextLevel", "Exit", "ShowAd", "SetStartParameters",
                             "Disconnect", "FullDisconnect", "CheckBugKeys", "GiveIdToItems"})
        ops.Add(ManagerCall(name));
    ops.Add({"GoToScene", 1, 2, "GoToScene NAME [RESTART]",
             OnManager([](GeneralScr& g, ScriptCall& call) {
                 const auto& a = call.args();
                 // Leaving RESTART out means 0. Text that does not parse is refused before any
                 // scene change is asked for.
                 int restart = 0;
                 if (a.size() > 1 && !ParseWhole(a[1], restart))
                     return call.Fail("restart flag must be 0 or 1");
                 g.GoToScene(a[0], restart);
                 return true;
             }),
             nullptr});
    ops.Add({"SelectLevel", 1, 1, "SelectLevel N",
             OnManager([](GeneralScr& g, ScriptCall& call) {
                 int n = 0;
                 if (!ParseWhole(call.args()[0], n))
                     return call.Fail("SelectLevel takes a level number");
                 g.SelectLevel(n);
                 return true;
             }),
             nullptr});
    ops.Add({"LoadMenu", 1, 1, "LoadMenu N", OnManager([](GeneralScr& g, ScriptCall& call) {
                 g.LoadMenu(call.args()[0]);
                 return true;
             }),
             nullptr});
    // The local hero dies as if caught (no scare picture): deaths on demand.
    ops.Add({"KillHero", 0, 0, "KillHero", OnManager([](GeneralScr& g, ScriptCall& call) {
                 // Both checks come before HeroDies, so a script is told why nothing happened and
                 // a dead hero is not killed again.
                 auto* hero = PortOf<CoreHero>(g.CurrentHero.get());
                 if (!hero) return call.Fail("no hero in scene " + call.engine.scenes().activeSceneName());
                 if (hero->HeroIsDead()) return call.Fail("the hero is already dead");
                 hero->HeroDies(false, 0, 0);
                 return true;
             }),
             nullptr});
    // Survival counters on demand: the warnings and deaths of long play, at once.
    ops.Add({"SetSurvival", 2, 2, "SetSurvival oxygen|energy SECONDS",
             OnManager([](GeneralScr& g, ScriptCall& call) {
                 const std::string& what = call.args()[0];
                 int v = 0;
                 // The number is checked before the counter's name, so a bad number is reported
                 // first even when both are wrong. 0 is accepted, negative values are not.
                 if (!ParseWhole(call.args()[1], v) || v < 0)
                     return call.Fail("SetSurvival takes a whole number of seconds");
                 // Values are capped at the maximum: with OxygenMax at 60, a request for 90 sets
                 // 60 and one for 45 sets 45.
                 if (what == "oxygen")
                     g.Oxygen = std::min(static_cast<float>(v), g.OxygenMax);
                 else if (what == "energy")
                     g.Energy = std::min(static_cast<float>(v), g.EnergyMax);
                 else
                     return call.Fail("SetSurvival sets oxygen or energy");
                 return true;
             }),
             nullptr});
    ops.Add({"PlaySound", 1, 1, "PlaySound N", OnManager([](GeneralScr& g, ScriptCall& call) {
                 // The argument stays text, so this picks the string overload of PlaySound and
                 // leaves reading it to the sound board.
                 g.PlaySound(call.args()[0]);
                 return true;
             }),
             nullptr});
}

}  // namespace karvoth
