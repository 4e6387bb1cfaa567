#pragma once
#include <chrono>
#include <functional>
#include <string>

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
};

// Opens the window, installs the real renderer, sound device and input
// devices into `engine`, loads the first scene and runs the frame loop until
// the player quits (window closed or the game's quit). Returns the process
// exit code: 0, or 1 when the window or the first scene could not be made.
int RunDesktopGame(Engine& engine, const DesktopOptions& options);

}  // namespace karvoth
