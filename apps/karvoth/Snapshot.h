#pragma once
#include <nlohmann/json.hpp>

namespace karvoth {

class Engine;

// The scene as JSON: active scene, clocks, the game manager's key state,
// every object (name, tag, position, yaw, parent) and the key fields of the
// game's components on it.
nlohmann::json SnapshotScene(Engine& engine);

}  // namespace karvoth
