#include "Desktop.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/audio/AudioSystem.h"
#include "engine/core/Engine.h"
#include "engine/desktop/DesktopSettings.h"
#include "engine/desktop/DesktopWindow.h"
#include "engine/desktop/GlRenderSystem.h"
#include "engine/desktop/OpenAlAudio.h"
#include "engine/desktop/OpenAlOutputs.h"
#include "engine/desktop/SdlMicrophone.h"
#include "engine/desktop/SdlInput.h"
#include "engine/input/InputSystem.h"
#include "engine/render/RenderSystem.h"
#include "engine/store/SettingsStore.h"
#include "voice/VoiceSettings.h"

namespace karvoth {

namespace {

// Longest real frame handed to the engine: after a stall (a window drag, a
// breakpoint) the game resumes instead of jumping ahead.
constexpr double kMaxFrameSeconds = 0.1;

int DisplayRate(SDL_Window* w) {
    SDL_DisplayMode mode;
    int index = SDL_GetWindowDisplayIndex(w);
    if (index >= 0 && SDL_GetCurrentDisplayMode(index, &mode) == 0 && mode.refresh_rate > 0)
        return mode.refresh_rate;
    return 60;
}

}  // namespace

struct DesktopGame::State {
    using Clock = std::chrono::steady_clock;
    State(Engine& e, const DesktopOptions& o) : engine(e), options(o) {}

    Engine& engine;
    DesktopOptions options;
    DesktopSettings settings, lastStored;
    uint64_t seenChanges = 0;
    bool capture = false;
    std::shared_ptr<DesktopWindow> window;
    GlRenderSystem* gl = nullptr;
    OpenAlAudio* sound = nullptr;
    OpenAlOutputs* outputs = nullptr;  // the voice page may switch the device
    SdlInput* sdlInput = nullptr;
    double frameBudget = 1.0 / 60;

    Clock::time_point last;
    double played = 0.0;
    double statsClock = 0.0, statsSum = 0.0, statsMax = 0.0;
    int statsFrames = 0;
    int exitCode = 0;
    std::string loadStarted;  // a scene loaded in the last frame, shown by this one
    Clock::time_point loadFrom, loadedAt;

    // Player settings, applied now and whenever the store changes them.
    void Apply(const DesktopSettings& st) {
        sdlInput->mouseSensitivity = st.mouseSensitivity;
        sdlInput->invertLook = st.invertLook;
        Audio(engine).volume = st.masterVolume;
        if (outputs) sound = outputs->device();
        if (sound) sound->effectsVolume = st.effectsVolume;
        Rendering(engine).SetBrightness(st.brightness);
        if (!capture && st.fullscreen != window->fullscreen()) window->SetFullscreen(st.fullscreen);
    }
};

DesktopGame::DesktopGame(Engine& engine, const DesktopOptions& options)
    : s_(std::make_unique<State>(engine, options)) {}

DesktopGame::~DesktopGame() = default;

int DesktopGame::Start() {
    State& st = *s_;
    Engine& engine = st.engine;
    Log& log = engine.log();
    DesktopOptions& options = st.options;
    // Developer switches that need no command-line plumbing.
    if (const char* v = std::getenv("KARVOTH_FRAME_TIMES"); v && *v && *v != '0')
        options.showFrameTimes = true;
    if (const char* v = std::getenv("KARVOTH_NO_VSYNC"); v && *v && *v != '0')
        options.vsync = false;
    st.settings = DesktopSettings::Load(engine.settings());
    st.seenChanges = engine.settings().changes();
    bool fullscreen = options.fullscreen < 0 ? st.settings.fullscreen : options.fullscreen != 0;
    st.capture = !options.screenshot.empty();
    const bool capture = st.capture;

    WindowOptions wo;
    wo.width = std::max(320, options.width);
    wo.height = std::max(240, options.height);
    wo.fullscreen = fullscreen && !capture;
    wo.vsync = options.vsync && !capture;
    wo.glEs = options.glEs;
    std::string error;
    st.window = DesktopWindow::Create(wo, &error);
    if (!st.window) {
        std::fprintf(stderr,
                     "karvoth: cannot open the game window (%s).\n"
                     "karvoth: with no display, run `karvoth --headless`, or set "
                     "SDL_VIDEODRIVER=offscreen for pictures without a screen.\n",
                     error.c_str());
        return 1;
    }
    DesktopWindow& window = *st.window;
    // With no display SDL quietly falls back to its invisible drivers: a
    // player would wait before a game nobody can see. Only pictures, or a
    // driver asked for by name, run that way.
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (!capture && (driver == "offscreen" || driver == "dummy") && !(asked && *asked)) {
        std::fprintf(stderr,
                     "karvoth: no display to open the game window on.\n"
                     "karvoth: run `karvoth --headless` (or `bash scripts/play.sh`, which lets "
                     "the playtest bot play), or `--screenshot FILE` for a picture.\n");
        return 1;
    }

    auto renderer = std::make_unique<GlRenderSystem>(engine, st.window);
    if (!renderer->ok()) {
        std::fprintf(stderr, "karvoth: the %s renderer could not start (see the log above).\n",
                     options.glEs ? "WebGL 2" : "OpenGL 3.3");
        return 1;
    }
    st.gl = renderer.get();
    RenderSystem& rendering = Rendering(engine);
    if (!rendering.SetBackend(std::move(renderer))) return 1;  // logged

    // Sound: the device when there is one; the recorder alone otherwise.
    // The output the player chose on the voice page, else the default.
    std::string output = engine.settings().GetString(VoiceSettings::kOutputDevice, "");
    auto dev = OpenAlAudio::OpenDevice(log, &error, output);
    if (!dev && !output.empty()) {
        log.Warning("Sound: " + error + "; the default device plays instead");
        output.clear();
        dev = OpenAlAudio::OpenDevice(log, &error);
    }
    if (dev) {
        st.sound = dev.get();
        Audio(engine).AddBackend(std::move(dev));
    } else {
        log.Warning("No sound: " + error);
    }
    auto outputs = std::make_unique<OpenAlOutputs>(Audio(engine), log, st.sound, output);
    st.outputs = outputs.get();
    Audio(engine).SetOutputs(std::move(outputs));
    // A --mic-file given on the command line stands in for the device.
    if (!Audio(engine).microphone()) Audio(engine).SetMicrophone(std::make_unique<SdlMicrophone>(log));

    auto input = std::make_unique<SdlInput>(engine, st.window);
    SdlInput* sdlInput = st.sdlInput = input.get();
    window.AddEventListener([sdlInput](const SDL_Event& e) { sdlInput->Handle(e); });
    Input(engine).AddBackend(std::move(input));
    // Minimise, focus loss and their ends reach OnApplicationPause (the relay
    // client stops answering pings while the game is in the background).
    ForwardApplicationPause(window, engine);

    engine.platform().platform = options.platform;
    engine.platform().mobileControls = options.mobile;

    // Command-line choices hold until the player changes a setting.
    const DesktopSettings stored = st.settings;
    if (options.quality >= 0) st.settings.quality = options.quality;
    st.settings.fullscreen = fullscreen;
    rendering.SetQualityLevel(st.settings.quality);
    st.Apply(st.settings);
    st.lastStored = stored;

    // F11 and Alt+Enter toggle fullscreen and remember it.
    window.AddEventListener([&engine, &window, capture](const SDL_Event& e) {
        if (e.type != SDL_KEYDOWN || e.key.repeat) return;
        bool toggle =
            e.key.keysym.scancode == SDL_SCANCODE_F11 ||
            (e.key.keysym.scancode == SDL_SCANCODE_RETURN && (e.key.keysym.mod & KMOD_ALT));
        if (!toggle || capture) return;
        engine.settings().SetInt(DesktopSettings::kFullscreen, window.fullscreen() ? 0 : 1);
        engine.settings().Save();
    });

    if (!engine.LoadSceneNow(options.scene)) {
        std::fprintf(stderr, "karvoth: no scene named '%s'.\n", options.scene.c_str());
        return 1;
    }

    const int rate = DisplayRate(window.sdlWindow());
    st.frameBudget = 1.0 / rate;
    log.Info("Window " + std::to_string(window.drawableWidth()) + "x" +
             std::to_string(window.drawableHeight()) +
             (window.vsync() ? ", vsync" : ", no vsync") + ", display " + std::to_string(rate) +
             " Hz");
    st.last = State::Clock::now();
    return 0;
}

bool DesktopGame::Frame() {
    using Clock = State::Clock;
    State& st = *s_;
    Engine& engine = st.engine;
    Log& log = engine.log();
    const DesktopOptions& options = st.options;
    DesktopWindow& window = *st.window;
    GlRenderSystem& gl = *st.gl;
    RenderSystem& rendering = Rendering(engine);
    const bool capture = st.capture;

    if (!window.PumpEvents() || engine.platform().quitRequested()) return false;
    auto now = Clock::now();
    double real = std::chrono::duration<double>(now - st.last).count();
    st.last = now;
    // Screenshots play at a fixed rate so the picture does not depend on
    // how fast this machine draws.
    double dt = capture ? 1.0 / 60.0 : std::clamp(real, 0.0, kMaxFrameSeconds);
    if (options.beforeStep && !options.beforeStep()) return false;
    if (capture && st.played + dt >= options.seconds) gl.SetPresent(false);
    const std::string sceneBefore = engine.scenes().activeSceneName();
    engine.Step(static_cast<float>(dt));
    st.played += dt;
    // A scene loads at the end of a frame and is first drawn by the next.
    auto ms = [](Clock::duration d) {
        return std::to_string(std::lround(std::chrono::duration<double, std::milli>(d).count()));
    };
    if (!st.loadStarted.empty()) {
        log.Info(st.loadStarted + " loaded in " + ms(st.loadedAt - st.loadFrom) +
                 " ms, first drawn " + ms(Clock::now() - st.loadedAt) + " ms later");
        st.loadStarted.clear();
    }
    if (engine.scenes().activeSceneName() != sceneBefore && st.played != dt) {
        st.loadStarted = engine.scenes().activeSceneName();
        st.loadFrom = now;
        st.loadedAt = Clock::now();
    }
    if (st.played == dt && options.launched != Clock::time_point{})
        log.Info(options.scene + " shown " + ms(Clock::now() - options.launched) +
                 " ms after launch");

    // The store is read again only after something has written to it.
    if (engine.settings().changes() != st.seenChanges) {
        st.seenChanges = engine.settings().changes();
        DesktopSettings current = DesktopSettings::Load(engine.settings());
        if (!(current == st.lastStored)) {
            st.Apply(current);
            if (current.quality != st.lastStored.quality)
                rendering.SetQualityLevel(current.quality);
            st.lastStored = st.settings = current;
        }
    }

    if (options.showFrameTimes) {
        st.statsSum += gl.stats().frameMs;
        st.statsMax = std::max(st.statsMax, gl.stats().frameMs);
        ++st.statsFrames;
        st.statsClock += real;
        if (st.statsClock >= 5.0) {
            std::fprintf(stderr,
                         "karvoth: %.1f fps, draw %.2f ms mean, %.2f ms worst, %d draw calls\n",
                         st.statsFrames / st.statsClock, st.statsSum / st.statsFrames,
                         st.statsMax, gl.stats().drawCalls);
            st.statsClock = st.statsSum = st.statsMax = 0.0;
            st.statsFrames = 0;
        }
    }

    if (capture && st.played >= options.seconds) {
        if (!gl.SaveScreenshot(options.screenshot)) st.exitCode = 1;
        return false;
    }
    if (!capture && options.seconds > 0 && st.played >= options.seconds) return false;
    // Without vsync (or when the driver ignores it) hold the display rate.
    if (!capture && !options.hostPaced && !window.vsync()) {
        double spent = std::chrono::duration<double>(Clock::now() - now).count();
        if (spent < st.frameBudget)
            SDL_Delay(static_cast<Uint32>((st.frameBudget - spent) * 1000.0));
    }
    return true;
}

int DesktopGame::Finish() {
    s_->engine.settings().Save();
    return s_->exitCode;
}

int RunDesktopGame(Engine& engine, const DesktopOptions& options) {
    DesktopGame game(engine, options);
    if (int code = game.Start()) return code;
    while (game.Frame()) {
    }
    return game.Finish();
}

}  // namespace karvoth
