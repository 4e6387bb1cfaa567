// Script operations that drive the input devices as a player would.
#include "engine/core/Engine.h"
#include "engine/core/Text.h"
#include "engine/input/InputEvent.h"
#include "engine/input/InputSystem.h"
#include "engine/input/ScriptedInput.h"
#include "headless/ScriptOps.h"

namespace karvoth {

// Registers two operations, key and mouse, that pass their steps on to the engine's scripted
// input. The action word of key is checked while the script is parsed, but its key name is looked
// up only when the step runs. All of mouse's arguments are checked at run time, so "mouse move 5
// abc" parses and then fails when its step comes.
void AddInputScriptOps(ScriptOps& ops) {
    ScriptOp key{"key", 2, 2, "key press|release|tap KEY", nullptr, nullptr};
    key.check = [](const std::vector<std::string>& a, std::string& why) {
        if (a[0] == "press" || a[0] == "release" || a[0] == "tap") return -1;
        why = "key takes press, release or tap";
        return 0;
    };
    key.run = [](ScriptCall& call) {
        const auto& a = call.args();
        Key k = KeyFromName(a[1]);
        if (k == Key::None) return call.Fail("unknown key '" + a[1] + "'");
        ScriptedInput& in = Input(call.engine).script();
        // The parse-time check lets through press, release and tap alone, so the final else stands
        // for tap.
        if (a[0] == "press")
            in.PressKey(k);
        else if (a[0] == "release")
            in.ReleaseKey(k);
        else
            in.TapKey(k);
        return true;
    };
    ops.Add(std::move(key));

    ops.Add({"mouse", 3, 3, "mouse move DX DY",
             [](ScriptCall& call) {
                 const auto& a = call.args();
                 float x = 0, y = 0;
                 if (a[0] != "move" || !ParseWhole(a[1], x) || !ParseWhole(a[2], y))
                     return call.Fail("mouse takes: move DX DY");
                 Input(call.engine).script().MoveMouse(Vector2(x, y));
                 return true;
             },
             nullptr});
}

}  // namespace karvoth
