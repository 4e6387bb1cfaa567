// Loading a level scene: building its objects from the map, waking them and
// the navigation mesh. Target: under 200 ms for each shipped level. Also the
// content install (sound synthesis, templates), which the main menu waits for.
#include <benchmark/benchmark.h>

#include <string>

#include "content/GameContent.h"
#include "engine/core/Engine.h"
#include "engine/navigation/NavigationSystem.h"

namespace karvoth::bench {
namespace {

EngineConfig Config() {
    EngineConfig c;
    c.name = "bench";
    c.inMemorySettings = true;
    c.contentDir = KARVOTH_CONTENT_DIR;
    return c;
}

void BM_LevelLoad(benchmark::State& state, const char* level) {
    Engine engine(Config());
    InstallGameContent(engine);
    engine.LoadSceneNow("MainMenu");
    engine.Step(1.0f / 60.0f);
    bool meshed = true;
    for (auto _ : state) {
        engine.LoadSceneNow(level);
        engine.Step(1.0f / 60.0f);  // the first frame: objects awake, the mesh built
        meshed = meshed && Navigation(engine).hasNavMesh();
        state.PauseTiming();
        engine.LoadSceneNow("MainMenu");
        engine.Step(1.0f / 60.0f);
        state.ResumeTiming();
    }
    if (!meshed) state.SkipWithError("the level has no navigation mesh");
}
BENCHMARK_CAPTURE(BM_LevelLoad, Level1, "Level1")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LevelLoad, Level2, "Level2")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LevelLoad, Level3, "Level3")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LevelLoad, LobbyLevel, "LobbyLevel")->Unit(benchmark::kMillisecond);

void BM_ContentInstall(benchmark::State& state) {
    for (auto _ : state) {
        Engine engine(Config());
        InstallGameContent(engine);
        benchmark::DoNotOptimize(&engine);
    }
}
BENCHMARK(BM_ContentInstall)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace karvoth::bench
