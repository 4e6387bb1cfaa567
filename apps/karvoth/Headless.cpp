#include "Headless.h"

#include <fstream>
#include <iostream>

#include "Snapshot.h"
#include "core/GeneralScr.h"
#include "engine/core/Engine.h"
#include "engine/core/Text.h"
#include "engine/input/InputEvent.h"
#include "engine/input/InputSystem.h"
#include "engine/input/ScriptedInput.h"

namespace karvoth {

namespace {

GeneralScr* Manager(Engine& engine) {
    GameObject* hub = engine.Find("GeneralObj");
    return hub ? hub->GetComponent<GeneralScr>() : nullptr;
}

// Runs one step; false (with a message) when it cannot be carried out.
bool RunStep(Engine& engine, const ScriptStep& step, nlohmann::json& snapshots, bool& quit,
             std::string& error) {
    const auto& a = step.args;
    if (step.op == "snapshot") {
        nlohmann::json s = SnapshotScene(engine);
        s["label"] = a.empty() ? "t=" + std::to_string(step.time) : a[0];
        snapshots.push_back(std::move(s));
        return true;
    }
    if (step.op == "quit") {
        quit = true;
        return true;
    }
    if (step.op == "key") {
        Key k = KeyFromName(a[1]);
        if (k == Key::None) return error = "unknown key '" + a[1] + "'", false;
        ScriptedInput& in = Input(engine).script();
        if (a[0] == "press")
            in.PressKey(k);
        else if (a[0] == "release")
            in.ReleaseKey(k);
        else
            in.TapKey(k);
        return true;
    }
    if (step.op == "mouse") {
        float x = 0, y = 0;
        if (a[0] != "move" || !ParseWhole(a[1], x) || !ParseWhole(a[2], y))
            return error = "mouse takes: move DX DY", false;
        Input(engine).script().MoveMouse(Vector2(x, y));
        return true;
    }
    GeneralScr* g = Manager(engine);
    if (!g) return error = "no game manager in scene " + engine.scenes().activeSceneName(), false;
    int n = 0;
    if (step.op == "GoToScene") {
        int restart = 0;
        if (a.size() > 1 && !ParseWhole(a[1], restart))
            return error = "restart flag must be 0 or 1", false;
        g->GoToScene(a[0], restart);
    } else if (step.op == "SelectLevel") {
        if (!ParseWhole(a[0], n)) return error = "SelectLevel takes a level number", false;
        g->SelectLevel(n);
    } else if (step.op == "LoadMenu") {
        g->LoadMenu(a[0]);
    } else if (step.op == "PlaySound") {
        g->PlaySound(a[0]);
    } else if (!g->CallMethod(step.op)) {
        return error = "the game manager has no operation " + step.op, false;
    }
    return true;
}

}  // namespace

int RunHeadless(Engine& engine, const HeadlessOptions& options) {
    if (!engine.LoadSceneNow(options.scene)) {
        std::cerr << "karvoth: no scene '" << options.scene << "' in the build\n";
        return 2;
    }
    nlohmann::json snapshots = nlohmann::json::array();
    size_t next = 0;
    bool quit = false;
    int failures = 0;
    const double end = options.seconds - 1e-9;
    while (!quit) {
        const double now = engine.time().timeAsDouble();
        while (next < options.script.size() && options.script[next].time <= now + 1e-9) {
            const ScriptStep& step = options.script[next++];
            std::string error;
            if (!RunStep(engine, step, snapshots, quit, error)) {
                std::cerr << "karvoth: script line " << step.line << " (" << step.op
                          << "): " << error << "\n";
                ++failures;
            }
            if (quit) break;
        }
        if (quit || now >= end || engine.platform().quitRequested()) break;
        engine.Step(options.dt);
    }

    nlohmann::json out = SnapshotScene(engine);
    out["label"] = "final";
    out["snapshots"] = std::move(snapshots);
    out["scriptFailures"] = failures;
    const std::string text = out.dump(2);
    if (options.snapshotPath == "-") {
        std::cout << text << "\n";
    } else {
        std::ofstream f(options.snapshotPath, std::ios::binary | std::ios::trunc);
        f << text << "\n";
        if (!f) {
            std::cerr << "karvoth: cannot write the snapshot to " << options.snapshotPath << "\n";
            return 1;
        }
    }
    if (!options.quiet)
        std::cerr << "karvoth: ran " << engine.time().timeAsDouble() << " s of game time, ended in "
                  << engine.scenes().activeSceneName() << "\n";
    return failures == 0 ? 0 : 1;
}

}  // namespace karvoth
