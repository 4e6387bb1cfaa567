/*
 * Plays a scene in fixed time steps under a script and writes what came of it as JSON. RunHeadless
 * alternates RunDueSteps, which hands the script steps whose time has come to RunStep, with one
 * engine step, until the time is up, a step or the platform asks to quit, or a level cannot be
 * built. The snapshot array and the failure count are passed by reference through these calls and
 * land in the final JSON; the count also decides the exit code.
 */
#include "Headless.h"

#include <chrono>
#include <cmath>
#include <thread>

#include <fstream>
#include <iostream>

#include "Snapshot.h"
#include "content/LevelError.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Engine.h"

namespace karvoth {

namespace {

// Runs one step; false (with a message) when it cannot be carried out.
bool RunStep(Engine& engine, const ScriptOps* ops, const ScriptStep& step,
             nlohmann::json& snapshots, bool& quit, std::string& error) {
    const auto& a = step.args;
    // Both words of the run itself are handled before the lookup: HeadlessScriptOps lists them
    // without a function to run, so below they would end as "no operation".
    if (step.op == "snapshot") {
        nlohmann::json s = SnapshotScene(engine);
        // Without a label the step's time names the snapshot, with the six decimals of
        // std::to_string: a step at 2.5 becomes "t=2.500000".
        s["label"] = a.empty() ? "t=" + std::to_string(step.time) : a[0];
        snapshots.push_back(std::move(s));
        return true;
    }
    if (step.op == "quit") {
        quit = true;
        return true;
    }
    const ScriptOp* op = ops ? ops->Find(step.op) : nullptr;
    if (!op || !op->run) return error = "no operation " + step.op, false;
    ScriptCall call{engine, step, {}};
    bool ok = false;
    // ok changes only through the operation's own return value, so an operation cut short inside
    // Guarded still counts as failed.
    engine.Guarded(step.op, [&] { ok = op->run(call); });
    if (!ok) error = call.error.empty() ? "failed" : call.error;
    return ok;
}

}  // namespace

nlohmann::json AudioPlaysJson(Engine& engine) {
    // To `per` steps a unit: std::round(v * 1000) / 1000 prints as 0.7, not 0.7000000000000001.
    auto round = [](double v, double per) { return std::round(v * per) / per; };
    const AudioRecorder& rec = Audio(engine).recorder();
    nlohmann::json plays = nlohmann::json::array();
    // The index is what ties a play to the listener state it was heard with, so both must be read
    // with the same i.
    for (size_t i = 0; i < rec.plays().size(); ++i) {
        const AudioVoice& v = rec.plays()[i];
        nlohmann::json p = {{"t", round(v.startTime, 1000)},
                            {"clip", v.clip ? v.clip->name() : ""},
                            {"length", v.clip ? round(v.clip->length(), 1000) : 0.0},
                            {"source", v.sourceName},
                            {"volume", v.volume},
                            {"loop", v.loop}};
        // Where a sound at a point was, seen from the ears that heard it.
        const AudioListenerState& ears = rec.heardFrom(i);
        // Sounds without a position, or played with no listener present, leave out "pos",
        // "distance" and "bearing"; readers of the list must allow for the missing keys.
        if (v.positional() && ears.present) {
            p["pos"] = {round(v.position.x, 100), round(v.position.y, 100),
                        round(v.position.z, 100)};
            p["distance"] = round(Vector3::Distance(v.position, ears.position), 100);
            p["bearing"] = round(ears.BearingOf(v.position), 10);
        }
        plays.push_back(std::move(p));
    }
    return plays;
}

bool RunDueSteps(Engine& engine, const ScriptOps* ops, const std::vector<ScriptStep>& script,
                 size_t& next, nlohmann::json& snapshots, int& failures) {
    const double now = engine.time().unscaledTimeAsDouble();
    bool quit = false;
    // Steps must be sorted by time, as the loop stops at the first one not yet due. The 1e-9
    // absorbs rounding: sixty additions of 1/60 may land just under 1.0, and a step at 1.0 would
    // then slip a frame.
    while (!quit && next < script.size() && script[next].time <= now + 1e-9) {
        // Advancing before the step runs means a failed step is not tried again.
        const ScriptStep& step = script[next++];
        std::string error;
        if (!RunStep(engine, ops, step, snapshots, quit, error)) {
            std::cerr << "karvoth: script line " << step.line << " (" << step.op << "): " << error
                      << "\n";
            ++failures;
        }
    }
    return !quit;
}

int RunHeadless(Engine& engine, const HeadlessOptions& options) {
    if (!engine.LoadSceneNow(options.scene)) {
        std::cerr << "karvoth: no scene '" << options.scene << "' in the build\n";
        return 2;
    }
    nlohmann::json snapshots = nlohmann::json::array();
    size_t next = 0;
    bool quit = false;
    int failures = 0;
    std::string levelError;
    // The same tolerance as for the script, so that rounding does not add a frame at the end.
    const double end = options.seconds - 1e-9;
    const auto wallStart = std::chrono::steady_clock::now();
    // The run's clock counts every frame run: a paused game (time scale 0,
    // the pause menu) still ends at --seconds, and its script goes on.
    while (!quit) {
        const double now = engine.time().unscaledTimeAsDouble();
        // Steps come before the end test, so one timed exactly at the end of the run is still
        // carried out.
        quit = !RunDueSteps(engine, options.ops, options.script, next, snapshots, failures);
        if (quit || now >= end || engine.platform().quitRequested()) break;
        engine.Step(options.dt);
        // A level that cannot be built ends the run: its player would be
        // back at the menu, and a test or tool must not read that as play.
        if (const LevelBuildErrorScr* bad = LevelBuildFailure(engine)) {
            levelError = bad->Scene + " cannot be played: " + bad->Message;
            std::cerr << "karvoth: " << levelError << "\n";
            break;
        }
        if (options.afterStep) options.afterStep(options.dt);
        // The target is counted from the start of the run, not from the last frame, so one slow
        // frame does not delay the rest: with the clock at 2 s the thread sleeps until wallStart +
        // 2 s.
        if (options.realtime)
            std::this_thread::sleep_until(
                wallStart + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                std::chrono::duration<double>(engine.time().unscaledTimeAsDouble())));
    }

    // Written after a level error too, so the JSON shows the state the run stopped in.
    nlohmann::json out = SnapshotScene(engine);
    out["label"] = "final";
    out["snapshots"] = std::move(snapshots);
    out["scriptFailures"] = failures;
    if (!levelError.empty()) out["levelError"] = levelError;
    const std::string text = out.dump(2);
    if (options.snapshotPath == "-") {
        std::cout << text << "\n";
    } else {
        std::ofstream f(options.snapshotPath, std::ios::binary | std::ios::trunc);
        f << text << "\n";
        // A file that did not open leaves the stream failed through the write, so this test
        // catches that as well.
        if (!f) {
            std::cerr << "karvoth: cannot write the snapshot to " << options.snapshotPath << "\n";
            return 1;
        }
    }
    if (!options.audioLogPath.empty()) {
        std::ofstream f(options.audioLogPath, std::ios::binary | std::ios::trunc);
        f << AudioPlaysJson(engine).dump(1) << "\n";
        if (!f) {
            std::cerr << "karvoth: cannot write the sound list to " << options.audioLogPath << "\n";
            return 1;
        }
    }
    if (!options.quiet)
        std::cerr << "karvoth: ran " << engine.time().timeAsDouble() << " s of game time, ended in "
                  << engine.scenes().activeSceneName() << "\n";
    // 1 covers failed steps, a level error and unwritable output; 2 is kept for a first scene that
    // does not load.
    return failures == 0 && levelError.empty() ? 0 : 1;
}

}  // namespace karvoth
