/*
 * Measures the physics world's queries and its per-frame work inside a generated level.
 * PhysicsLevel builds the engine, the level and a fixed set of random rays before the timed loop
 * starts, and each benchmark owns one. The query benchmarks walk through those rays in a ring,
 * while the movement, step and sync benchmarks ask for none and must not index the empty arrays.
 * Bodies and the hero keep their state from one iteration to the next.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/engine/LevelFixture.h"

namespace karvoth::bench {
namespace {

struct PhysicsLevel {
    // Members are initialised in the order they are declared: world refers into engine, and
    // BuildLevel needs a finished engine, so these three lines must stay in this order.
    Engine engine{BenchConfig("bench-physics")};
    PhysicsWorld& world = Physics(engine);
    int colliders = BuildLevel(engine);
    std::vector<Vector3> origins, dirs;

    explicit PhysicsLevel(size_t rays = 4096) {
        Random rng(7);
        for (size_t i = 0; i < rays; ++i) {
            origins.push_back(
                {rng.Range(-30.0f, 30.0f), rng.Range(0.5f, 2.5f), rng.Range(-30.0f, 30.0f)});
            float a = rng.Range(0.0f, 6.2831853f);
            // The horizontal part has length 1 and the slope is at most 0.1 either way, so a
            // direction is at most about 1.005 long.
            dirs.push_back({std::cos(a), rng.Range(-0.1f, 0.1f), std::sin(a)});
        }
        // Brings the new colliders' transforms into the world here, so that the first timed query
        // does not pay for it.
        world.SyncTransforms();
    }
};

// A monster's sight ray: first hit within 17 units.
void BM_RaycastFirstHit(benchmark::State& state) {
    PhysicsLevel lvl;
    size_t i = 0, hits = 0;
    RaycastHit hit;
    for (auto _ : state) {
        hits += lvl.world.Raycast(lvl.origins[i], lvl.dirs[i], hit, 17.0f);
        i = (i + 1) % lvl.origins.size();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["colliders"] = lvl.colliders;
    state.counters["hitRate"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_RaycastFirstHit);

// The sound wall test: every collider along a 30-unit ray.
void BM_RaycastAll(benchmark::State& state) {
    PhysicsLevel lvl;
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        hits += lvl.world.RaycastAll(lvl.origins[i], lvl.dirs[i], 30.0f).size();
        i = (i + 1) % lvl.origins.size();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["hitsPerRay"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_RaycastAll);

// The hero's ground test.
void BM_CheckSphere(benchmark::State& state) {
    PhysicsLevel lvl;
    size_t i = 0;
    for (auto _ : state) {
        Vector3 p = lvl.origins[i];
        // With its centre at 0.1 and a radius of 0.4, the sphere spans heights -0.3 to 0.5 and so
        // reaches through height 0.
        benchmark::DoNotOptimize(lvl.world.CheckSphere({p.x, 0.1f, p.z}, 0.4f));
        i = (i + 1) % lvl.origins.size();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_CheckSphere);

// One hero frame of movement: walk and fall, sliding along walls.
void BM_CharacterMove(benchmark::State& state) {
    PhysicsLevel lvl(0);
    GameObject* hero = lvl.engine.CreateGameObject("Hero");
    hero->transform().SetPosition(RoomPoint(3, 3, 0.5f, 0.5f));
    auto* cc = hero->AddComponent<CharacterController>();
    cc->SetCenter({0, 1, 0});
    cc->SetRadius(0.4f);
    int frame = 0;
    for (auto _ : state) {
        // The division is between integers: frames 0 to 119 give heading 0, frame 120 jumps to 1.3
        // radians, and frame 240 to 2.6.
        float a = float(frame++ / 120) * 1.3f;  // a new heading every 2 s
        cc->Move(Vector3{std::cos(a), 0.0f, std::sin(a)} * (5.0f / 60.0f) +
                 Vector3{0, -2.0f / 60.0f, 0});
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_CharacterMove);

// A whole physics step with a ragdoll-like pile of 20 falling bodies.
void BM_FixedStepWithBodies(benchmark::State& state) {
    PhysicsLevel lvl(0);
    for (int i = 0; i < 20; ++i) {
        // The 20 bodies fill rooms (0,0) to (7,0), then (0,1) to (7,1), then (0,2) to (3,2), each
        // starting 2 units above its room point.
        GameObject* o =
            LevelBox(lvl.engine, "Limb", RoomPoint(i % 8, i / 8, 0.5f, 0.5f) + Vector3{0, 2, 0},
                     {0.3f, 0.6f, 0.3f});
        o->AddComponent<Rigidbody>();
    }
    for (auto _ : state) lvl.world.FixedStep(0.02f);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_FixedStepWithBodies);

// The world's per-frame bookkeeping in a whole level: re-reading every
// collider's transform (nothing moved) before the frame's queries.
void BM_SyncTransforms(benchmark::State& state) {
    PhysicsLevel lvl(0);
    for (auto _ : state) lvl.world.SyncTransforms();
    // Items are colliders, not calls, so the reported rate can be compared between levels of
    // different size.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * lvl.colliders);
    state.counters["colliders"] = lvl.colliders;
}
BENCHMARK(BM_SyncTransforms);

}  // namespace
}  // namespace karvoth::bench

BENCHMARK_MAIN();
