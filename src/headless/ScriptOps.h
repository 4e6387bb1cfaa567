#pragma once
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace karvoth {

class Engine;

// One timed step of a headless run: at game time `time`, do `op` with `args`.
struct ScriptStep {
    double time = 0.0;
    std::string op;
    std::vector<std::string> args;
    int line = 0;  // where it came from, for errors
};

// What an operation gets when its step comes. `error` says why it could not
// be carried out when `run` returns false.
struct ScriptCall {
    Engine& engine;
    const ScriptStep& step;
    std::string error;
    const std::vector<std::string>& args() const { return step.args; }
    bool Fail(std::string why) {
        error = std::move(why);
        return false;
    }
};

// An operation a headless script may use. Each area registers its own (see
// AddGameScriptOps); the parser checks names and argument counts against
// the table before anything runs.
struct ScriptOp {
    std::string name;
    int minArgs = 0;
    int maxArgs = 0;
    std::string usage;  // "GoToScene NAME [RESTART]", for --help
    // Carries the step out. Empty for the runner's own words (snapshot, quit),
    // which the headless runner handles itself.
    std::function<bool(ScriptCall&)> run;
    // Optional check of the arguments at parse time: the index of the bad
    // argument and why, or -1 when they are fine.
    std::function<int(const std::vector<std::string>& args, std::string& why)> check;
};

class ScriptOps {
public:
    // False (and nothing changes) when an operation of that name is there.
    bool Add(ScriptOp op);
    const ScriptOp* Find(std::string_view name) const;
    // "A, B NAME, C N", in the order added: the list --help shows.
    std::string Usage() const;
    size_t size() const { return order_.size(); }

private:
    std::map<std::string, ScriptOp, std::less<>> ops_;
    std::vector<std::string> order_;
};

// Parses "TIME OP ARGS..." lines (';' or '#' starts a comment) against `ops`.
// Steps are kept in time order, equal times in file order. Throws
// std::runtime_error naming the line and column of a fault.
std::vector<ScriptStep> ParseScript(std::string_view text, const std::string& source,
                                    const ScriptOps& ops);

// Every area's operations: input (key, mouse) and the game manager's. An area
// with operations of its own adds one line here calling its Add...ScriptOps.
void AddGameScriptOps(ScriptOps& ops);
void AddInputScriptOps(ScriptOps& ops);  // key, mouse
void AddManagerScriptOps(ScriptOps& ops);  // GeneralScr: src/core/GeneralScrScriptOps.cpp
void AddItemScriptOps(ScriptOps& ops);  // UseItem, WalkToItem, LookAtItem: src/world/ItemsScriptOps.cpp
void AddMonsterScriptOps(ScriptOps& ops);  // PutHeroInPath: src/monsters/MonsterScriptOps.cpp
void AddHeroScriptOps(ScriptOps& ops);  // turn, face, pitch: src/player/HeroScriptOps.cpp
// Connect, CreateRoom, JoinRoom, LeaveRoom, HostHere, Chat, Sign: src/net/MultiplayerScriptOps.cpp
void AddMultiplayerScriptOps(ScriptOps& ops);
void AddVoiceScriptOps(ScriptOps& ops);  // VoicePage, Mute: src/voice/VoiceScript.cpp

}  // namespace karvoth
