#pragma once
#include <cstdint>
#include <string>

namespace karvoth {

// One playable level of the build: its scene name ("Level" + 1-based number)
// and its 0-based position in the manager's list, written at start-up.
struct Level {
    std::string Name;
    int32_t LevelIdx = 0;

    Level() = default;
    Level(std::string name, int32_t levelIdx) : Name(std::move(name)), LevelIdx(levelIdx) {}
};

}  // namespace karvoth
