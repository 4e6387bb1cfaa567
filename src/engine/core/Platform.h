#pragma once
#include <string>

namespace karvoth {

enum class RuntimePlatform { Desktop, Android, IPhonePlayer };

// Facts about the machine the game runs on, and the quit request.
class Platform {
public:
    RuntimePlatform platform = RuntimePlatform::Desktop;
    // Application version, from the build.
    std::string version = KARVOTH_VERSION;
    int screenWidth = 1280;
    int screenHeight = 720;
    bool multiTouchEnabled = false;
    bool cursorLocked = false;
    // The game's phone controls (touch look area, on-screen buttons) on a
    // desktop, driven by the mouse: `karvoth --mobile`, for trying them out.
    bool mobileControls = false;

    bool isMobilePlatform() const { return platform != RuntimePlatform::Desktop; }
    void Quit() { quitRequested_ = true; }
    bool quitRequested() const { return quitRequested_; }

private:
    bool quitRequested_ = false;
};

}  // namespace karvoth
