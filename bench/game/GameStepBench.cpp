// One headless game step of a large level: 4 heroes, 10 monsters and 200
// items on the real physics and navigation. Target: under 0.5 ms a frame on
// one core.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "content/GameContent.h"
#include "content/LevelBuilder.h"
#include "content/LevelMap.h"
#include "core/GeneralScr.h"
#include "engine/core/Engine.h"
#include "monsters/MonsterAiScr.h"
#include "player/HeroScr.h"

namespace karvoth::bench {
namespace {

// A grid of 5 x 4 rooms of 10 x 8 cells. Every doorway between two rooms is
// a gap or a door; each room holds 9 small items or furniture; the first 10
// rooms hold a monster patrolling between two points of its room.
constexpr int kCols = 5, kRows = 4, kRoomW = 10, kRoomH = 8;

struct BenchMap {
    std::string map, side;
    int items = 0, monsters = 0;
};

BenchMap MakeMap() {
    const int width = kCols * (kRoomW + 1) + 1, height = kRows * (kRoomH + 1) + 1;
    std::vector<std::string> g(size_t(height), std::string(size_t(width), '.'));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (y % (kRoomH + 1) == 0 || x % (kRoomW + 1) == 0) g[size_t(y)][size_t(x)] = '#';
    BenchMap m;
    int doorway = 0;
    auto opening = [&](int y, int x) {
        // 20 of the 31 doorways hold a door (an item); the rest are gaps.
        const bool door = doorway++ % 3 != 2;
        g[size_t(y)][size_t(x)] = door ? 'd' : '.';
        m.items += door;
    };
    for (int r = 0; r < kRows; ++r)
        for (int c = 1; c < kCols; ++c) opening(r * (kRoomH + 1) + kRoomH / 2, c * (kRoomW + 1));
    for (int r = 1; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) opening(r * (kRoomH + 1), c * (kRoomW + 1) + kRoomW / 2);
    const char kinds[] = {'b', 'o', 't', 'n', 'b', 'o', 't', 'b', 'o'};
    auto line = [](int y) { return y + 2; };  // map line of a grid row (1-based, after a comment)
    auto col = [](int x) { return x + 1; };
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) {
            const int y0 = r * (kRoomH + 1) + 1, x0 = c * (kRoomW + 1) + 1;
            const int room = r * kCols + c;
            for (int k = 0; k < 9; ++k) {
                if (m.items >= 200) break;
                g[size_t(y0 + (k % 3) * 3)][size_t(x0 + 1 + (k / 3) * 3)] = kinds[k];
                ++m.items;
            }
            if (room < 10) {
                const int my = y0 + 4, mx = x0 + 5;
                g[size_t(my)][size_t(mx)] = 'M';
                g[size_t(y0 + 1)][size_t(x0 + 8)] = 'p';
                g[size_t(y0 + 6)][size_t(x0 + 8)] = 'p';
                m.side += std::to_string(line(my)) + ":" + std::to_string(col(mx)) +
                          " points=" + std::to_string(line(y0 + 1)) + ":" +
                          std::to_string(col(x0 + 8)) + "," + std::to_string(line(y0 + 6)) + ":" +
                          std::to_string(col(x0 + 8)) + "\n";
                ++m.monsters;
            }
            if (room == kRows * kCols - 1) {
                g[size_t(y0 + 7)][size_t(x0 + 4)] = 'S';
                g[size_t(y0 + 7)][size_t(x0 + 6)] = 'f';
            }
        }
    m.map = "; generated benchmark level\n";
    for (const std::string& l : g) m.map += l + "\n";
    return m;
}

class BenchWorld {
public:
    BenchWorld() {
        const BenchMap bm = MakeMap();
        items = bm.items;
        auto map = std::make_shared<LevelMap>(ParseLevelMap(bm.map, bm.side, "bench.map", "bench.side"));
        engine = std::make_unique<Engine>(EngineConfig{.name = "bench-game", .inMemorySettings = true});
        engine->log().SetPrintLevel(LogLevel::Error);
        InstallGameContent(*engine);
        auto list = engine->scenes().buildList();
        list.push_back("BenchLevel");
        engine->scenes().SetBuildList(list);
        engine->scenes().RegisterBuilder("BenchLevel", [map, this](Engine& e) {
            e.Instantiate(e.templates().Get("GeneralObj"));
            build = BuildLevel(e, *map);
        });
        engine->LoadSceneNow("BenchLevel");
        engine->Step(kDt);
        // Three more heroes, mirroring other players, near monsters.
        for (int i = 0; i < 3; ++i) {
            Vector3 p = build.monsters.at(size_t(i * 3))->transform().position() + Vector3(4, 0, 0);
            GameObject* h = engine->Instantiate("Hero", p, Quaternion::identity());
            auto* s = h->GetComponent<HeroScr>();
            s->IsClient = true;
            s->PlayerID = 100 + i;
        }
        engine->RunFor(1.0f, kDt);
    }
    static constexpr float kDt = 1.0f / 60.0f;
    std::unique_ptr<Engine> engine;
    LevelBuild build;
    int items = 0;
};

void BM_GameStep(benchmark::State& state) {
    BenchWorld w;
    for (auto _ : state) w.engine->Step(BenchWorld::kDt);
    int chasing = 0;
    for (GameObject* m : w.build.monsters) chasing += bool(m->GetComponent<MonsterAiScr>()->TargetTr);
    state.counters["heroes"] = double(w.engine->FindGameObjectsWithTag("Heroes").size());
    state.counters["monsters"] = double(w.build.monsters.size());
    state.counters["items"] = double(w.engine->FindGameObjectsWithTag("Items").size());
    state.counters["chasing"] = chasing;
    state.counters["objects"] = double(w.engine->objectCount());
}
BENCHMARK(BM_GameStep)->Unit(benchmark::kMicrosecond)->MinTime(3.0);

}  // namespace
}  // namespace karvoth::bench

BENCHMARK_MAIN();
