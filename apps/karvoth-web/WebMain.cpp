// karvoth in the browser: the desktop game's window, renderer, sound and
// input on WebGL 2, Web Audio and the page's events, one frame per animation
// frame of the page. The page (shell.html) passes its address's options as
// arguments and reads the game's state through the exported functions below.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "Desktop.h"
#include "Snapshot.h"
#include "content/GameContent.h"
#include "core/GeneralScr.h"
#include "engine/ads/HouseAdPresenter.h"
#include "engine/core/Engine.h"
#include "engine/core/Text.h"
#include "headless/ScriptOps.h"
#include "net/NakamaNetwork.h"
#include "net/RelayAddress.h"

namespace karvoth {
namespace {

// Where the page keeps the settings store's file: IndexedDB behind this
// folder (mounted and loaded by the page before the game starts).
constexpr const char* kDataDir = "/karvoth-data";
constexpr const char* kContentDir = "/content";

struct WebGame {
    std::unique_ptr<Engine> engine;
    std::unique_ptr<DesktopGame> game;
    // The settings store's changes last copied to the browser's storage.
    uint64_t syncedChanges = 0;
    // Frame timings for the page's state hook.
    double frameMsSum = 0.0, frameMsMax = 0.0;
    int frames = 0, framesTotal = 0;
    std::string lastState, lastAnswer;
    ScriptOps ops;
};

// The one game of this page; the exported functions reach it here.
WebGame* g_game = nullptr;

// The store writes its file on Save(); the page copies the folder into the
// browser's storage after each save.
void SyncSettings(WebGame& w) {
    SettingsStore& store = w.engine->settings();
    if (store.changes() == w.syncedChanges || store.dirty()) return;
    w.syncedChanges = store.changes();
    EM_ASM({
        if (Module.karvothSyncData) Module.karvothSyncData();
    });
}

void Frame(void* arg) {
    auto& w = *static_cast<WebGame*>(arg);
    const auto t0 = std::chrono::steady_clock::now();
    const bool more = w.game->Frame();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    w.frameMsSum += ms;
    w.frameMsMax = std::max(w.frameMsMax, ms);
    ++w.frames;
    ++w.framesTotal;
    SyncSettings(w);
    if (!more) {
        w.game->Finish();
        SyncSettings(w);
        emscripten_cancel_main_loop();
        EM_ASM({
            if (Module.karvothStopped) Module.karvothStopped();
        });
    }
}

struct PageOptions {
    std::string scene = "MainMenu";
    bool touch = false;   // a phone's browser: fingers drive the controls
    bool mobile = false;  // phone controls driven by the mouse
    int quality = -1;
    int width = 1280, height = 720;
    std::string relay;
    // The relay's WebSocket door on the page's own host, for a player who
    // has typed none yet.
    std::string defaultRelay;
    bool seedGiven = false;
    uint64_t seed = 0;
};

bool ParseArgs(int argc, char** argv, PageOptions& o) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        int n = 0;
        if (arg == "--scene") {
            if (!value(o.scene)) return false;
        } else if (arg == "--touch") {
            o.touch = true;
        } else if (arg == "--mobile") {
            o.mobile = true;
        } else if (arg == "--quality") {
            if (!value(v) || !ParseWhole(v, n) || n < 0 || n > 2) return false;
            o.quality = n;
        } else if (arg == "--width" || arg == "--height") {
            if (!value(v) || !ParseWhole(v, n) || n < 160 || n > 16384) return false;
            (arg == "--width" ? o.width : o.height) = n;
        } else if (arg == "--relay") {
            std::string host;
            int port = 0;
            if (!value(o.relay) || !ParseRelayAddress(o.relay, host, port)) return false;
        } else if (arg == "--default-relay") {
            // Only a hint: a host the relay address cannot name is left out.
            std::string host;
            int port = 0;
            if (!value(o.defaultRelay)) return false;
            if (!ParseRelayAddress(o.defaultRelay, host, port)) o.defaultRelay.clear();
        } else if (arg == "--seed") {
            if (!value(v) || !ParseWhole(v, o.seed)) return false;
            o.seedGiven = true;
        } else {
            std::fprintf(stderr, "karvoth: unknown page option '%s'\n", arg.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace
}  // namespace karvoth

extern "C" {

// The scene as the headless snapshot shows it, plus the page's frame
// timings since the last call; a JSON text valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* karvoth_state() {
    using namespace karvoth;
    if (!g_game || !g_game->engine) return "{}";
    WebGame& w = *g_game;
    nlohmann::json s = SnapshotScene(*w.engine);
    const Platform& p = w.engine->platform();
    s["screen"] = {p.screenWidth, p.screenHeight};
    s["mobileControls"] = p.mobileControls || p.isMobilePlatform();
    s["frames"] = w.framesTotal;
    s["frameMsMean"] = w.frames ? w.frameMsSum / w.frames : 0.0;
    s["frameMsMax"] = w.frameMsMax;
    w.frameMsSum = w.frameMsMax = 0.0;
    w.frames = 0;
    w.lastState = s.dump();
    return w.lastState.c_str();
}

// Carries out one script operation now ("GoToScene Level1", "Connect
// HOST:PORT", "JoinRoom NAME", ...: the headless runner's words). Gives ""
// when it was done, else why not; valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* karvoth_do(const char* line) {
    using namespace karvoth;
    if (!g_game || !g_game->engine) return "the game has not started";
    WebGame& w = *g_game;
    w.lastAnswer.clear();
    try {
        std::vector<ScriptStep> steps = ParseScript(std::string("0 ") + line, "page", w.ops);
        for (const ScriptStep& step : steps) {
            const ScriptOp* op = w.ops.Find(step.op);
            if (!op || !op->run) {
                w.lastAnswer = step.op + " is not available on the page";
                break;
            }
            ScriptCall call{*w.engine, step, {}};
            if (!op->run(call)) {
                w.lastAnswer = step.op + ": " + (call.error.empty() ? "failed" : call.error);
                break;
            }
        }
    } catch (const std::exception& e) {
        w.lastAnswer = e.what();
    }
    return w.lastAnswer.c_str();
}

}  // extern "C"

int main(int argc, char** argv) {
    using namespace karvoth;
    const auto launched = std::chrono::steady_clock::now();
    PageOptions page;
    if (!ParseArgs(argc, argv, page)) {
        std::fprintf(stderr, "karvoth: bad page options\n");
        return 2;
    }
    EngineConfig config;
    config.dataDir = kDataDir;
    config.contentDir = kContentDir;
    config.resourcesDir = std::string(kContentDir) + "/Resources";
    config.seed = page.seedGiven ? page.seed : std::random_device{}();

    auto* w = new WebGame();  // lives as long as the page
    g_game = w;
    AddGameScriptOps(w->ops);
    w->engine = std::make_unique<Engine>(config);
    Engine& engine = *w->engine;
    if (!page.relay.empty())
        engine.settings().SetString(NakamaNetwork::kRelayAddressKey, page.relay);
    else if (!page.defaultRelay.empty() &&
             !engine.settings().HasKey(NakamaNetwork::kRelayAddressKey))
        engine.settings().SetString(NakamaNetwork::kRelayAddressKey, page.defaultRelay);
    InstallGameContent(engine, {});
    AdsSdk(engine).SetBackend(std::make_unique<HouseAdPresenter>(engine));

    DesktopOptions options;
    options.scene = page.scene;
    options.width = page.width;
    options.height = page.height;
    options.fullscreen = 0;  // the page's button asks the browser
    options.quality = page.quality;
    options.mobile = page.mobile && !page.touch;
    options.platform = page.touch ? RuntimePlatform::Android : RuntimePlatform::Desktop;
    options.glEs = true;
    options.hostPaced = true;
    options.vsync = false;
    options.launched = launched;
    engine.platform().multiTouchEnabled = page.touch;
    w->game = std::make_unique<DesktopGame>(engine, options);
    if (int code = w->game->Start()) return code;
    w->syncedChanges = engine.settings().changes();
    EM_ASM({
        if (Module.karvothStarted) Module.karvothStarted();
    });
    // 0: the browser's animation frames set the pace.
    emscripten_set_main_loop_arg(Frame, w, 0, 1);
    return 0;
}
