#pragma once
#include <nlohmann/json.hpp>

namespace karvoth {

class Engine;

// The scene as JSON: active scene, clocks, the game manager's state,
// every object (name, tag, position, yaw, parent) and, under "components",
// what each of its components describes of itself (Component::DescribeState).
nlohmann::json SnapshotScene(Engine& engine);

}  // namespace karvoth
