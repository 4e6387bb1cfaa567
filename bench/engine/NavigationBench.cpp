/*
 * Times three parts of the engine's navigation on a generated level: building the mesh, single
 * path searches, and frames of moving agents. Each benchmark makes its own engine and fills the
 * scene with BuildLevel before BuildFromScene reads it. Only the mesh benchmark has that build
 * inside its timed loop; the other two do it once beforehand. Fixed random seeds keep the inputs
 * alike from run to run.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/engine/LevelFixture.h"

namespace karvoth::bench {
namespace {

void BM_NavMeshBuild(benchmark::State& state) {
    Engine engine{BenchConfig("bench-navbuild")};
    BuildLevel(engine);
    NavigationSystem& nav = Navigation(engine);
    for (auto _ : state) benchmark::DoNotOptimize(nav.BuildFromScene());
    state.counters["polygons"] = nav.polygonCount();
}
BENCHMARK(BM_NavMeshBuild)->Unit(benchmark::kMillisecond);

void BM_FindPath(benchmark::State& state) {
    Engine engine{BenchConfig("bench-path")};
    BuildLevel(engine);
    NavigationSystem& nav = Navigation(engine);
    nav.BuildFromScene();
    Random rng(3);
    // The 256 start and end pairs are drawn before the loop, so random number generation stays out
    // of the measured time.
    std::vector<std::pair<Vector3, Vector3>> pairs;
    for (int i = 0; i < 256; ++i)
        pairs.push_back({RoomPoint(rng.Range(0, 8), rng.Range(0, 8), rng.value(), rng.value()),
                         RoomPoint(rng.Range(0, 8), rng.Range(0, 8), rng.value(), rng.value())});
    std::vector<Vector3> corners;
    size_t i = 0, complete = 0;
    for (auto _ : state) {
        bool whole = false;
        nav.FindPath(pairs[i].first, pairs[i].second, corners, true, &whole);
        // A complete path adds 1 and a partial one 0, so 192 complete paths in 256 searches report
        // 0.75.
        complete += whole;
        i = (i + 1) % pairs.size();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["complete"] = double(complete) / double(state.iterations());
}
BENCHMARK(BM_FindPath);

// Agents patrolling between random rooms: one frame of every agent (movement
// plus the searches due every 0.5 s). Items are agent steps.
void BM_AgentSteps(benchmark::State& state) {
    Engine engine{BenchConfig("bench-agents")};
    BuildLevel(engine);
    NavigationSystem& nav = Navigation(engine);
    nav.BuildFromScene();
    Random rng(5);
    const int count = static_cast<int>(state.range(0));
    std::vector<NavMeshAgent*> agents;
    for (int k = 0; k < count; ++k) {
        GameObject* o = engine.CreateGameObject("Monster");
        o->transform().SetPosition(
            RoomPoint(rng.Range(0, 8), rng.Range(0, 8), rng.value(), rng.value()));
        auto* a = o->AddComponent<NavMeshAgent>();
        a->maxSpeed = 4.0f;
        a->repathRate = 0.5f;
        a->SetDestination(RoomPoint(rng.Range(0, 8), rng.Range(0, 8), rng.value(), rng.value()));
        agents.push_back(a);
    }
    const float dt = 1.0f / 60.0f;
    for (auto _ : state) {
        // Agents keep their state between iterations. One that has arrived gets a new room at
        // once, so the later frames still measure moving agents.
        nav.Animate(dt);
        for (NavMeshAgent* a : agents)
            if (a->reachedEndOfPath())
                a->SetDestination(
                    RoomPoint(rng.Range(0, 8), rng.Range(0, 8), rng.value(), rng.value()));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * count);
}
BENCHMARK(BM_AgentSteps)->Arg(1)->Arg(10)->Arg(50);

}  // namespace
}  // namespace karvoth::bench
