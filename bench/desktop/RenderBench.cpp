// Frame cost of the OpenGL renderer on Level1 and Level2 at each quality preset.
// Uses the SDL video driver from the environment (offscreen when unset):
//   SDL_VIDEODRIVER=x11 xvfb-run -s "-screen 0 1280x720x24" karvoth_bench_desktop
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "content/GameContent.h"
#include "engine/core/Engine.h"
#include "engine/desktop/DesktopWindow.h"
#include "engine/desktop/GlRenderSystem.h"
#include "engine/render/Render.h"

using namespace karvoth;

namespace {

void BM_LevelFrame(benchmark::State& state, const char* level) {
    if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::string err;
    std::shared_ptr<DesktopWindow> window =
        DesktopWindow::Create(WindowOptions{.width = 1280, .height = 720, .vsync = false}, &err);
    if (!window) {
        state.SkipWithError(("no window: " + err).c_str());
        return;
    }
    EngineConfig config{.name = "bench", .dataDir = "", .inMemorySettings = true};
    config.contentDir = KARVOTH_CONTENT_DIR;
    Engine engine{config};
    engine.log().SetPrintLevel(LogLevel::Error);
    GlRenderSystem& gl =
        *Rendering(engine).SetBackend(std::make_unique<GlRenderSystem>(engine, window));
    if (!gl.ok()) {
        state.SkipWithError("the OpenGL renderer did not start (see the log)");
        return;
    }
    InstallGameContent(engine);
    if (!engine.LoadSceneNow(level)) {
        state.SkipWithError("no such level");
        return;
    }
    engine.RunFor(1.0f);
    Rendering(engine).SetQualityLevel(static_cast<int>(state.range(0)));
    gl.SetMeasureGpu(true);
    for (auto _ : state) {
        gl.DrawFrame();
        window->Swap();
    }
    state.SetLabel(Rendering(engine).currentQuality().name + " " + std::to_string(gl.stats().sceneWidth) + "x" +
                   std::to_string(gl.stats().sceneHeight) + ", " +
                   std::to_string(gl.stats().drawCalls) + " draws, " + window->videoDriver());
    state.counters["renderers"] = gl.stats().visibleRenderers;
    state.counters["lamps"] = gl.stats().pointLights;
}

}  // namespace

BENCHMARK_CAPTURE(BM_LevelFrame, Level1, "Level1")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK_CAPTURE(BM_LevelFrame, Level2, "Level2")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

BENCHMARK_MAIN();
