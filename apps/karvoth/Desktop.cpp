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

int RunDesktopGame(Engine& engine, const DesktopOptions& givenOptions) {
    Log& log = engine.log();
    DesktopOptions options = givenOptions;
    // Developer switches that need no command-line plumbing.
    if (const char* v = std::getenv("KARVOTH_FRAME_TIMES"); v && *v && *v != '0')
        options.showFrameTimes = true;
    if (const char* v = std::getenv("KARVOTH_NO_VSYNC"); v && *v && *v != '0')
        options.vsync = false;
    DesktopSettings settings = DesktopSettings::Load(engine.settings());
    uint64_t seenChanges = engine.settings().changes();
    bool fullscreen = options.fullscreen < 0 ? settings.fullscreen : options.fullscreen != 0;
    bool capture = !options.screenshot.empty();

    WindowOptions wo;
    wo.width = std::max(320, options.width);
    wo.height = std::max(240, options.height);
    wo.fullscreen = fullscreen && !capture;
    wo.vsync = options.vsync && !capture;
    std::string error;
    std::shared_ptr<DesktopWindow> window = DesktopWindow::Create(wo, &error);
    if (!window) {
        std::fprintf(stderr,
                     "karvoth: cannot open the game window (%s).\n"
                     "karvoth: with no display, run `karvoth --headless`, or set "
                     "SDL_VIDEODRIVER=offscreen for pictures without a screen.\n",
                     error.c_str());
        return 1;
    }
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

    auto renderer = std::make_unique<GlRenderSystem>(engine, window);
    if (!renderer->ok()) {
        std::fprintf(stderr,
                     "karvoth: the OpenGL 3.3 renderer could not start (see the log above).\n");
        return 1;
    }
    GlRenderSystem& gl = *renderer;
    RenderSystem& rendering = Rendering(engine);
    if (!rendering.SetBackend(std::move(renderer))) return 1;  // logged

    // Sound: the device when there is one; the recorder alone otherwise.
    // The output the player chose on the voice page, else the default.
    OpenAlAudio* sound = nullptr;
    std::string output = engine.settings().GetString(VoiceSettings::kOutputDevice, "");
    auto dev = OpenAlAudio::OpenDevice(log, &error, output);
    if (!dev && !output.empty()) {
        log.Warning("Sound: " + error + "; the default device plays instead");
        output.clear();
        dev = OpenAlAudio::OpenDevice(log, &error);
    }
    if (dev) {
        sound = dev.get();
        Audio(engine).AddBackend(std::move(dev));
    } else {
        log.Warning("No sound: " + error);
    }
    auto outputs = std::make_unique<OpenAlOutputs>(Audio(engine), log, sound, output);
    OpenAlOutputs* soundOutputs = outputs.get();
    Audio(engine).SetOutputs(std::move(outputs));
    Audio(engine).SetMicrophone(std::make_unique<SdlMicrophone>(log));

    auto input = std::make_unique<SdlInput>(engine, window);
    SdlInput* sdlInput = input.get();
    window->AddEventListener([sdlInput](const SDL_Event& e) { sdlInput->Handle(e); });
    Input(engine).AddBackend(std::move(input));
    // Minimise, focus loss and their ends reach OnApplicationPause (the relay
    // client stops answering pings while the game is in the background).
    ForwardApplicationPause(*window, engine);

    engine.platform().platform = RuntimePlatform::Desktop;
    engine.platform().mobileControls = options.mobile;

    // Player settings, applied now and whenever the store changes them.
    auto apply = [&](const DesktopSettings& s) {
        sdlInput->mouseSensitivity = s.mouseSensitivity;
        sdlInput->invertLook = s.invertLook;
        Audio(engine).volume = s.masterVolume;
        sound = soundOutputs->device();  // the voice page may have switched devices
        if (sound) sound->effectsVolume = s.effectsVolume;
        rendering.SetBrightness(s.brightness);
        if (!capture && s.fullscreen != window->fullscreen()) window->SetFullscreen(s.fullscreen);
    };
    // Command-line choices hold until the player changes a setting.
    const DesktopSettings stored = settings;
    if (options.quality >= 0) settings.quality = options.quality;
    settings.fullscreen = fullscreen;
    rendering.SetQualityLevel(settings.quality);
    apply(settings);
    DesktopSettings lastStored = stored;

    // F11 and Alt+Enter toggle fullscreen and remember it.
    window->AddEventListener([&](const SDL_Event& e) {
        if (e.type != SDL_KEYDOWN || e.key.repeat) return;
        bool toggle =
            e.key.keysym.scancode == SDL_SCANCODE_F11 ||
            (e.key.keysym.scancode == SDL_SCANCODE_RETURN && (e.key.keysym.mod & KMOD_ALT));
        if (!toggle || capture) return;
        engine.settings().SetInt(DesktopSettings::kFullscreen, window->fullscreen() ? 0 : 1);
        engine.settings().Save();
    });

    if (!engine.LoadSceneNow(options.scene)) {
        std::fprintf(stderr, "karvoth: no scene named '%s'.\n", options.scene.c_str());
        return 1;
    }

    const int rate = DisplayRate(window->sdlWindow());
    const double frameBudget = 1.0 / rate;
    log.Info("Window " + std::to_string(window->drawableWidth()) + "x" +
             std::to_string(window->drawableHeight()) +
             (window->vsync() ? ", vsync" : ", no vsync") + ", display " + std::to_string(rate) +
             " Hz");

    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    double played = 0.0;
    double statsClock = 0.0, statsSum = 0.0, statsMax = 0.0;
    int statsFrames = 0;
    int exitCode = 0;
    std::string loadStarted;  // a scene loaded in the last frame, shown by this one
    Clock::time_point loadFrom, loadedAt;
    while (true) {
        if (!window->PumpEvents() || engine.platform().quitRequested()) break;
        auto now = Clock::now();
        double real = std::chrono::duration<double>(now - last).count();
        last = now;
        // Screenshots play at a fixed rate so the picture does not depend on
        // how fast this machine draws.
        double dt = capture ? 1.0 / 60.0 : std::clamp(real, 0.0, kMaxFrameSeconds);
        if (options.beforeStep && !options.beforeStep()) break;
        if (capture && played + dt >= options.seconds) gl.SetPresent(false);
        const std::string sceneBefore = engine.scenes().activeSceneName();
        engine.Step(static_cast<float>(dt));
        played += dt;
        // A scene loads at the end of a frame and is first drawn by the next.
        auto ms = [](Clock::duration d) {
            return std::to_string(std::lround(std::chrono::duration<double, std::milli>(d).count()));
        };
        if (!loadStarted.empty()) {
            log.Info(loadStarted + " loaded in " + ms(loadedAt - loadFrom) + " ms, first drawn " +
                     ms(Clock::now() - loadedAt) + " ms later");
            loadStarted.clear();
        }
        if (engine.scenes().activeSceneName() != sceneBefore && played != dt) {
            loadStarted = engine.scenes().activeSceneName();
            loadFrom = now;
            loadedAt = Clock::now();
        }
        if (played == dt && options.launched != Clock::time_point{})
            log.Info(options.scene + " shown " +
                     std::to_string(std::lround(
                         std::chrono::duration<double, std::milli>(Clock::now() - options.launched)
                             .count())) +
                     " ms after launch");

        // The store is read again only after something has written to it.
        if (engine.settings().changes() != seenChanges) {
            seenChanges = engine.settings().changes();
            DesktopSettings current = DesktopSettings::Load(engine.settings());
            if (!(current == lastStored)) {
                apply(current);
                if (current.quality != lastStored.quality) rendering.SetQualityLevel(current.quality);
                lastStored = settings = current;
            }
        }

        if (options.showFrameTimes) {
            statsSum += gl.stats().frameMs;
            statsMax = std::max(statsMax, gl.stats().frameMs);
            ++statsFrames;
            statsClock += real;
            if (statsClock >= 5.0) {
                std::fprintf(stderr,
                             "karvoth: %.1f fps, draw %.2f ms mean, %.2f ms worst, %d draw calls\n",
                             statsFrames / statsClock, statsSum / statsFrames, statsMax,
                             gl.stats().drawCalls);
                statsClock = statsSum = statsMax = 0.0;
                statsFrames = 0;
            }
        }

        if (capture && played >= options.seconds) {
            if (!gl.SaveScreenshot(options.screenshot)) exitCode = 1;
            break;
        }
        if (!capture && options.seconds > 0 && played >= options.seconds) break;
        // Without vsync (or when the driver ignores it) hold the display rate.
        if (!capture && !window->vsync()) {
            double spent = std::chrono::duration<double>(Clock::now() - now).count();
            if (spent < frameBudget) SDL_Delay(static_cast<Uint32>((frameBudget - spent) * 1000.0));
        }
    }
    engine.settings().Save();
    return exitCode;
}

}  // namespace karvoth
