#pragma once
// What the bot tells: notes as it plays (standard error with --progress),
// the trace file for tuning (KARVOTH_BOT_TRACE=FILE), and at the end one
// line on standard output and the JSON report.
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bot/BotWorld.h"

namespace karvoth::bot {

class BotPerception;

struct Outcome {
    bool finished = false;
    double time = 0.0;
    int deaths = 0, hides = 0;
    double explored = 0.0;
    std::string reason;  // why it was not finished
};

class BotReport {
public:
    explicit BotReport(BotWorld& world) : w_(world) {}

    // Opens the trace file when KARVOTH_BOT_TRACE names one.
    void OpenTrace();
    // One event of the report: what happened, where the hero is (or was last).
    void Note(const std::string& kind, const std::string& text);
    // Every moment a watcher took up the hunt, with the hero's state then.
    void TraceSightings();
    // Twice a second: the hero, its task, and every watcher (noticing or not).
    void TraceState(const std::vector<Watcher>& ws, const BotPerception& eyes,
                    const std::string& task);
    // The line and the report; returns the exit code (0: finished).
    int Write(const Outcome& outcome);

private:
    BotWorld& w_;
    nlohmann::json events_ = nlohmann::json::array();
    std::string lastCell_;
    std::ofstream trace_;
    float nextTrace_ = 0;
    std::map<std::string, bool> hunting_;
};

}  // namespace karvoth::bot
