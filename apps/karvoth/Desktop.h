#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/Platform.h"

namespace karvoth {

class Engine;

// How the desktop game starts.
struct DesktopOptions {
    // Window size in screen points (the drawable may be larger on high-DPI screens).
    int width = 1280;
    int height = 720;
    // -1: use the stored "Fullscreen" setting; 0/1 override it for this run.
    int fullscreen = -1;
    // The game's phone controls driven by the mouse (Platform::mobileControls).
    bool mobile = false;
    // What the game believes it runs on: a phone's browser plays as a phone
    // (touch fingers drive the stick and the look area).
    RuntimePlatform platform = RuntimePlatform::Desktop;
    // -1: the stored "QLevel"; 0 High, 1 Middle, 2 Low override it for this run.
    int quality = -1;
    // With a file: play `seconds` of game time at a fixed 60 frames a
    // second, write the picture there as PNG and quit.
    std::string screenshot;
    // > 0: quit after this much game time (with or without a screenshot).
    double seconds = 0.0;
    // First scene.
    std::string scene = "MainMenu";
    // Also off with KARVOTH_NO_VSYNC=1 in the environment.
    bool vsync = true;
    // Print frame timings every few seconds to stderr (or KARVOTH_FRAME_TIMES=1).
    bool showFrameTimes = false;
    // Called before every frame (a script's due steps: screenshots of a level
    // after a few moves); false quits.
    std::function<bool()> beforeStep;
    // When the process started: the log says how long the first scene took
    // to reach the screen.
    std::chrono::steady_clock::time_point launched{};
    // An OpenGL ES 3.0 (WebGL 2) context instead of 3.3 core.
    bool glEs = false;
    // The host paces the frames (the browser's animation frames): no
    // waiting for the display rate between them.
    bool hostPaced = false;
};

// The desktop game, one frame at a time, for hosts that own the loop (the
// browser calls back once per animation frame).
class DesktopGame {
public:
    DesktopGame(Engine& engine, const DesktopOptions& options);
    ~DesktopGame();
    DesktopGame(const DesktopGame&) = delete;
    DesktopGame& operator=(const DesktopGame&) = delete;

    // Opens the window, installs the real renderer, sound device and input
    // devices, loads the first scene. 0, or the exit code when it could not.
    int Start();
    // One frame; false once the run is over (quit, time up, screenshot taken).
    bool Frame();
    // Saves the settings; the exit code of the run.
    int Finish();

    struct State;

private:
    std::unique_ptr<State> s_;
};

// Opens the window, installs the real renderer, sound device and input
// devices into `engine`, loads the first scene and runs the frame loop until
// the player quits (window closed or the game's quit). Returns the process
// exit code: 0, or 1 when the window or the first scene could not be made.
int RunDesktopGame(Engine& engine, const DesktopOptions& options);

}  // namespace karvoth
