#pragma once
#include <filesystem>
#include <string>

namespace karvoth {

class Engine;

struct BotOptions {
    std::string scene = "Level1";
    double maxSeconds = 900.0;  // game time before the bot gives up
    float dt = 1.0f / 60.0f;
    std::filesystem::path levelsDir;  // where the scene's map is (its cells are the waypoints)
    std::string reportPath = "-";     // JSON report; "-" is standard output
    bool progress = false;            // readable progress lines on standard error
    std::string audioLogPath;         // when set: every sound played, as JSON
    // What the bot may know: everything (the map's watchers and their beats,
    // wherever they are), or only what its hero has seen or heard.
    enum class Knows { All, Seen } knows = Knows::All;
};

// The playtest bot: plays one level through the game's own input, as a
// player would. It looks around with the flashlight's eyes (line of sight
// from the hero's camera), walks the navigation mesh to what it has seen or
// to places it has not, takes keys, opens drawers, safes and doors, hides in
// a wardrobe when a monster hunts it, revives at a capsule after a death and
// uses the exit. Prints one line (level, finished or not, time, deaths) and
// writes a JSON report. Returns 0 when the level was finished.
int RunBot(Engine& engine, const BotOptions& options);

}  // namespace karvoth
