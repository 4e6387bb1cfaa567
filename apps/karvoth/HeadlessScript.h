#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace karvoth {

// One timed step of a headless run: at game time `time`, do `op` with `args`.
struct ScriptStep {
    double time = 0.0;
    std::string op;
    std::vector<std::string> args;
    int line = 0;  // where it came from, for errors
};

// Parses "TIME OP ARGS..." lines (';' or '#' starts a comment). Steps are
// kept in time order, equal times in file order. Throws std::runtime_error
// naming the line and column of a fault.
std::vector<ScriptStep> ParseHeadlessScript(std::string_view text, const std::string& source);

}  // namespace karvoth
