#pragma once
// Engines for tests: settings in memory, the source tree's content and
// resources, a fixed seed unless a test gives its own.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/Engine.h"

namespace karvoth::testing {

inline constexpr float kDt = 1.0f / 60.0f;

// The configuration every test engine starts from; change fields as needed.
inline EngineConfig TestConfig(std::string name = "test", uint64_t seed = EngineConfig{}.seed) {
    EngineConfig c;
    c.name = std::move(name);
    c.inMemorySettings = true;
    c.seed = seed;
#ifdef KARVOTH_CONTENT_DIR
    c.contentDir = KARVOTH_CONTENT_DIR;
#endif
#ifdef KARVOTH_RESOURCES_DIR
    c.resourcesDir = KARVOTH_RESOURCES_DIR;
#endif
    return c;
}

inline std::unique_ptr<Engine> MakeTestEngine(std::string name = "test") {
    return std::make_unique<Engine>(TestConfig(std::move(name)));
}

}  // namespace karvoth::testing
