#pragma once
// The game's own binary run as a process, the way a player's shell or CI
// starts it: arguments in, exit code and printed text out.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

namespace karvoth::testing {

inline std::filesystem::path GameBinary() {
    return std::filesystem::path(KARVOTH_BINARY_DIR) / "apps" / "karvoth" / "karvoth";
}

struct GameRun {
    int code = -1;  // the exit status; -1 when the process did not exit normally
    std::string out, err;
};

inline std::string ReadText(const std::filesystem::path& file) {
    std::stringstream s;
    s << std::ifstream(file).rdbuf();
    return s.str();
}

// A JSON file the run wrote, or null when it wrote none or it does not parse.
inline nlohmann::json ReadJson(const std::filesystem::path& file) {
    if (!std::filesystem::exists(file)) return nlohmann::json();
    return nlohmann::json::parse(std::ifstream(file), nullptr, false);
}

// Runs the game with `args`; its output goes through files in `dir`.
inline GameRun RunGame(const std::string& args, const std::filesystem::path& dir) {
    const std::filesystem::path out = dir / "stdout.txt", err = dir / "stderr.txt";
    const std::string cmd = GameBinary().string() + " " + args + " > " + out.string() + " 2> " + err.string();
    const int status = std::system(cmd.c_str());
    GameRun r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadText(out);
    r.err = ReadText(err);
    return r;
}

}  // namespace karvoth::testing
