#pragma once
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "HeadlessScript.h"

namespace karvoth {

class Engine;

struct HeadlessOptions {
    std::string scene = "MainMenu";
    double seconds = 10.0;
    float dt = 1.0f / 60.0f;
    std::vector<ScriptStep> script;
    const ScriptOps* ops = nullptr;  // what the script's steps run (HeadlessScriptOps)
    std::string snapshotPath = "-";  // "-" is standard output
    bool quiet = false;
    // Frames paced to the wall clock, as a player's game runs: what several
    // processes sharing a room over a relay need (the network keeps real time).
    bool realtime = false;
    // Called after every step with its dt (the sound recorder mixes it).
    std::function<void(float)> afterStep;
    // Where the list of every sound the run played goes (JSON); empty: none.
    std::string audioLogPath;
};

// Every sound the engine's recorder heard: start time, clip, its length,
// source, volume and whether it loops, in the order played.
nlohmann::json AudioPlaysJson(Engine& engine);

// Runs the script's steps whose time has come (from `next` on, advancing it);
// failed steps are reported on stderr and counted. False when one was "quit".
// Headless runs call it before every step; so do window runs given a script.
bool RunDueSteps(Engine& engine, const ScriptOps* ops, const std::vector<ScriptStep>& script,
                 size_t& next, nlohmann::json& snapshots, int& failures);

// Boots the first scene and steps fixed frames for `seconds` of game time,
// running the script's steps as their time comes, then writes the JSON
// snapshot. Returns the process exit code.
int RunHeadless(Engine& engine, const HeadlessOptions& options);

}  // namespace karvoth
