// Cost of the interface hit test (run for every touch that begins, and by the
// look stick every frame on mobile) and of 2D point queries.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/core/Engine.h"
#include "engine/physics2d/BoxCollider2D.h"
#include "engine/physics2d/Physics2DWorld.h"
#include "engine/ui/Ui.h"

using namespace karvoth;

namespace {

// A HUD-sized overlay: `panels` panels of 10 images each, a row layout in each.
void BuildHud(Engine& e, int panels) {
    // The screen size is set before the canvas exists, so the overlay is built for a known 1920 by
    // 1080 area.
    e.platform().screenWidth = 1920;
    e.platform().screenHeight = 1080;
    GameObject* canvas = e.CreateGameObject("Canvas");
    canvas->AddComponent<Canvas>();
    for (int p = 0; p < panels; ++p) {
        GameObject* panel = e.CreateGameObject("panel" + std::to_string(p), &canvas->transform());
        auto* rt = panel->AddComponent<RectTransform>();
        // Four panels to a row, 500 apart, with rows 150 apart: panel 5 lands at (-400, -350). A
        // panel is 480 by 120, which leaves gaps of 20 and 30.
        rt->anchoredPosition = {static_cast<float>(p % 4) * 500 - 900,
                                static_cast<float>(p / 4) * 150 - 500};
        rt->sizeDelta = {480, 120};
        panel->AddComponent<Image>();
        panel->AddComponent<HorizontalLayoutGroup>()->spacing = 4;
        for (int i = 0; i < 10; ++i) {
            GameObject* item = e.CreateGameObject("item", &panel->transform());
            item->AddComponent<RectTransform>()->sizeDelta = {40, 40};
            item->AddComponent<Image>();
        }
    }
}

void BM_UiRaycast(benchmark::State& state) {
    Engine e{EngineConfig{.name = "bench", .inMemorySettings = true}};
    BuildHud(e, static_cast<int>(state.range(0)));
    UiSystem& ui = Ui(e);
    for (auto _ : state) benchmark::DoNotOptimize(ui.Raycast({700, 300}));
    // Each panel has its own image and ten items with one each, hence 11 per panel: 4 panels give
    // 44 graphics and 12 give 132.
    state.SetLabel(std::to_string(state.range(0) * 11) + " graphics");
}
BENCHMARK(BM_UiRaycast)->Arg(4)->Arg(12);

void BM_OverlapPointAll(benchmark::State& state) {
    Engine e{EngineConfig{.name = "bench", .inMemorySettings = true}};
    for (int i = 0; i < state.range(0); ++i) {
        GameObject* go = e.CreateGameObject("box");
        // Boxes stand on a grid one unit apart, 50 to a row, so box 123 is at (23, 2).
        go->transform().SetPosition({static_cast<float>(i % 50), static_cast<float>(i / 50), 0});
        go->AddComponent<BoxCollider2D>();
    }
    Physics2DWorld& w = Physics2D(e);
    // The box nearest this point is number 160, at (10, 3). It exists in the run with 1000 boxes,
    // but not in the one with 100, whose rows end at 1.
    for (auto _ : state) benchmark::DoNotOptimize(w.OverlapPointAll({10.2f, 3.1f}));
}
BENCHMARK(BM_OverlapPointAll)->Arg(100)->Arg(1000);

}  // namespace
