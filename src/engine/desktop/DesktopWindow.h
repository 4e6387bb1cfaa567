#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <SDL.h>

#include "engine/desktop/GlFunctions.h"

namespace karvoth {

struct WindowOptions {
    std::string title = "Karvoth";
    // Size in screen points; the drawable may be larger on high-DPI screens.
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
    bool vsync = true;
    bool resizable = true;
    // An OpenGL ES 3.0 context (WebGL 2 in the browser) instead of 3.3 core.
    bool glEs = false;
};

// The SDL2 window with its OpenGL 3.3 core context. Owns SDL's video and
// event subsystems for as long as it lives; one per process is the normal
// case, but nothing here is global.
class DesktopWindow {
public:
    // Null (and `error` set) when SDL, the window or the GL context fail.
    static std::unique_ptr<DesktopWindow> Create(const WindowOptions& options, std::string* error);
    ~DesktopWindow();
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    gl::Functions& gl() { return gl_; }
    SDL_Window* sdlWindow() const { return window_; }
    std::string videoDriver() const;
    std::string glVersion() const { return glVersion_; }
    std::string glRenderer() const { return glRenderer_; }
    // Whether the current context offers an OpenGL extension, by its name.
    bool hasGlExtension(const char* name) const;

    // Drawable size in pixels (what GL draws), window size in points.
    int drawableWidth() const;
    int drawableHeight() const;
    int windowWidth() const;
    int windowHeight() const;

    void SetFullscreen(bool on);
    bool fullscreen() const;
    void SetSize(int width, int height);
    bool vsync() const { return vsync_; }

    // Relative mouse while the cursor is locked. Some drivers refuse it
    // (offscreen); that is logged by the caller and play goes on.
    bool SetRelativeMouse(bool on);

    void Swap();

    // Reads every pending event and hands each to the listeners in the order
    // they were added. Returns false once the user asked to close.
    bool PumpEvents();
    void AddEventListener(std::function<void(const SDL_Event&)> fn) {
        listeners_.push_back(std::move(fn));
    }
    bool quitRequested() const { return quit_; }

private:
    DesktopWindow() = default;
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    gl::Functions gl_;
    std::string glVersion_, glRenderer_;
    bool vsync_ = false;
    bool quit_ = false;
    bool sdlOwned_ = false;
    std::vector<std::function<void(const SDL_Event&)>> listeners_;
};

// What an SDL event means for the application pause: true when the window
// is minimised, loses the focus or the application goes to the background;
// false when it is restored, gains the focus or comes back; nothing for any
// other event.
std::optional<bool> ApplicationPauseOf(const SDL_Event& e);

class Engine;
// Makes the window's pause events reach the engine's application-pause
// notification (and so every component's OnApplicationPause).
void ForwardApplicationPause(DesktopWindow& window, Engine& engine);

}  // namespace karvoth
