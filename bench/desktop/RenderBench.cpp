// Frame cost of the OpenGL renderer on Level1, Level2 and Level3 at each
// quality preset, 1280x720, seen from the spawn one second after the load.
// Uses the SDL video driver from the environment (offscreen when unset):
//   SDL_VIDEODRIVER=x11 xvfb-run -s "-screen 0 1280x720x24" karvoth_bench_desktop
// With software GL (llvmpipe) LP_NUM_THREADS sets its rasteriser threads.
//
// BM_LevelFramePasses finishes every pass before timing it and reports the
// time per pass (begin, shadow, prepare, opaque, blended, post, interface);
// BM_LevelFrameTiny draws the same frame into a 160x90 window, which leaves
// mostly the per-draw cost. BM_MonsterFrame looks at a monster from 3 units.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "content/GameContent.h"
#include "engine/core/Engine.h"
#include "engine/desktop/DesktopWindow.h"
#include "engine/desktop/GlRenderSystem.h"
#include "engine/render/Render.h"
#include "monsters/MonsterAiScr.h"

using namespace karvoth;

namespace {

struct LevelView {
    std::shared_ptr<DesktopWindow> window;
    std::unique_ptr<Engine> engine;
    GlRenderSystem* gl = nullptr;
};

// The level loaded and run for a second at the spawn, drawn into a window
// of the given size; false (with the reason given to `state`) when it cannot.
bool OpenLevel(benchmark::State& state, const char* level, int width, int height, LevelView& v) {
    if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::string err;
    v.window = DesktopWindow::Create(
        WindowOptions{.width = width, .height = height, .vsync = false}, &err);
    if (!v.window) {
        state.SkipWithError(("no window: " + err).c_str());
        return false;
    }
    EngineConfig config{.name = "bench", .dataDir = "", .inMemorySettings = true};
    config.contentDir = KARVOTH_CONTENT_DIR;
    v.engine = std::make_unique<Engine>(config);
    Engine& engine = *v.engine;
    engine.log().SetPrintLevel(LogLevel::Error);
    v.gl = Rendering(engine).SetBackend(std::make_unique<GlRenderSystem>(engine, v.window));
    if (!v.gl || !v.gl->ok()) {
        state.SkipWithError("the OpenGL renderer did not start (see the log)");
        return false;
    }
    InstallGameContent(engine);
    if (!engine.LoadSceneNow(level)) {
        state.SkipWithError("no such level");
        return false;
    }
    engine.RunFor(1.0f);
    Rendering(engine).SetQualityLevel(static_cast<int>(state.range(0)));
    v.gl->SetMeasureGpu(true);
    v.gl->DrawFrame();  // warm: targets, meshes, textures and batches made
    return true;
}

// CPU time of the whole process (every rasteriser thread included), in ms:
// the work a frame costs, whatever else the machine runs.
double ProcessCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// Frames drawn and presented; `each` runs after every frame.
template <class Each>
void DrawFrames(benchmark::State& state, LevelView& v, Each each) {
    const double cpu0 = ProcessCpuMs();
    for (auto _ : state) {
        v.gl->DrawFrame();
        v.window->Swap();
        each();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["all_cpu_ms"] = n > 0 ? (ProcessCpuMs() - cpu0) / n : 0.0;
}

void Report(benchmark::State& state, const LevelView& v) {
    const RenderStats& s = v.gl->stats();
    state.SetLabel(Rendering(*v.engine).currentQuality().name + " " +
                   std::to_string(s.sceneWidth) + "x" + std::to_string(s.sceneHeight) + ", " +
                   v.window->videoDriver());
    state.counters["draws"] = s.drawCalls;
    state.counters["tris"] = static_cast<double>(s.triangles);
    state.counters["shadow_tris"] = static_cast<double>(s.shadowTriangles);
    state.counters["renderers"] = s.visibleRenderers;
    state.counters["lamps"] = s.pointLights;
    state.counters["batches"] = s.staticBatches;
    state.counters["batched"] = s.batchedRenderers;
}

void BM_LevelFrame(benchmark::State& state, const char* level) {
    LevelView v;
    if (!OpenLevel(state, level, 1280, 720, v)) return;
    DrawFrames(state, v, [] {});
    Report(state, v);
}

void BM_LevelFramePasses(benchmark::State& state, const char* level) {
    LevelView v;
    if (!OpenLevel(state, level, 1280, 720, v)) return;
    v.gl->SetProfilePasses(true);
    std::array<double, 7> sum{}, cpu{};
    DrawFrames(state, v, [&] {
        for (size_t i = 0; i < sum.size(); ++i) {
            sum[i] += v.gl->stats().passMs[i];
            cpu[i] += v.gl->stats().passCpuMs[i];
        }
    });
    Report(state, v);
    const RenderStats& st = v.gl->stats();
    state.counters["overdraw"] =
        static_cast<double>(st.opaqueFragments) / std::max(1, st.sceneWidth * st.sceneHeight);
    const double n = static_cast<double>(state.iterations());
    for (size_t i = 0; i < sum.size(); ++i) {
        std::string name = FramePassName(static_cast<FramePass>(i));
        state.counters[name + "_ms"] = n > 0 ? sum[i] / n : 0.0;
        state.counters[name + "_cpu"] = n > 0 ? cpu[i] / n : 0.0;
    }
}

// A watcher filling the view: the eye 3 units in front of the first monster
// of the level, at a hero's height, looking at its chest. The bodies' many
// parts and their skin are what this frame costs over the spawn's.
void BM_MonsterFrame(benchmark::State& state, const char* level) {
    LevelView v;
    if (!OpenLevel(state, level, 1280, 720, v)) return;
    Engine& engine = *v.engine;
    const auto monsters = engine.FindObjectsOfType<MonsterAiScr>();
    GameObject* eye = engine.FindWithTag("MainCamera");
    if (monsters.empty() || !eye) {
        state.SkipWithError("no monster or no camera");
        return;
    }
    const Transform& m = monsters.front()->transform();
    const Vector3 chest = m.position() + Vector3(0.0f, 1.6f, 0.0f);
    const Vector3 at = chest + m.forward() * 3.0f + Vector3(0.0f, 0.1f, 0.0f);
    eye->transform().SetPositionAndRotation(at, Quaternion::LookRotation(chest - at));
    v.gl->DrawFrame();
    DrawFrames(state, v, [] {});
    Report(state, v);
}

void BM_LevelFrameTiny(benchmark::State& state, const char* level) {
    LevelView v;
    if (!OpenLevel(state, level, 160, 90, v)) return;
    DrawFrames(state, v, [] {});
    Report(state, v);
}

}  // namespace

#define KARVOTH_LEVEL_BENCH(fn, name)                                                    \
    BENCHMARK_CAPTURE(fn, name, #name)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond) \
        ->UseRealTime()->MinTime(2.0)

KARVOTH_LEVEL_BENCH(BM_LevelFrame, Level1);
KARVOTH_LEVEL_BENCH(BM_MonsterFrame, Level1);
KARVOTH_LEVEL_BENCH(BM_LevelFrame, Level2);
KARVOTH_LEVEL_BENCH(BM_LevelFrame, Level3);
KARVOTH_LEVEL_BENCH(BM_LevelFramePasses, Level2);
KARVOTH_LEVEL_BENCH(BM_LevelFrameTiny, Level2);

BENCHMARK_MAIN();
