/*
 * Brings up SDL video, a window and an OpenGL context in that order, and takes them down in
 * reverse. After creation, the caller pumps events and swaps once it has drawn; each pumped event
 * first updates the quit flag, then goes to the listeners. The application pause travels that same
 * listener path, with SDL events translated to pause, resume or no change before the engine is
 * told.
 */
#include "engine/desktop/DesktopWindow.h"

#include "engine/core/Engine.h"

namespace karvoth {

std::unique_ptr<DesktopWindow> DesktopWindow::Create(const WindowOptions& o, std::string* error) {
    // Call it straight after the SDL call that failed, since it reads SDL's last error. Returning
    // null also destroys the half-built window, whose destructor releases only what was set up.
    auto fail = [&](std::string what) -> std::unique_ptr<DesktopWindow> {
        if (error) *error = what + ": " + SDL_GetError();
        return nullptr;
    };
    std::unique_ptr<DesktopWindow> w(new DesktopWindow());
    // Game controllers are optional: a machine without the subsystem still plays.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return fail("SDL video");
    // Set only once the init has succeeded, so the destructor's quit pairs with it.
    w->sdlOwned_ = true;
    SDL_SetHint(SDL_HINT_MOUSE_RELATIVE_MODE_WARP, "0");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");

    // SDL applies these attributes when the window and context are created, so they must be set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, o.glEs ? 0 : 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                        o.glEs ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (o.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (o.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    w->window_ = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  std::max(64, o.width), std::max(64, o.height), flags);
    if (!w->window_) return fail("SDL window");
    w->context_ = SDL_GL_CreateContext(w->window_);
    if (!w->context_) return fail(o.glEs ? "OpenGL ES 3.0 context" : "OpenGL 3.3 core context");
    if (SDL_GL_MakeCurrent(w->window_, w->context_) != 0) return fail("OpenGL context current");
    w->gl_.es = o.glEs;
    const char* missing = nullptr;
    // Runs after the context is made current, because some platforms resolve OpenGL functions only
    // for a current context.
    if (!w->gl_.Load(&missing)) {
        if (error) *error = std::string("OpenGL entry point missing: ") + (missing ? missing : "?");
        return nullptr;
    }
    auto str = [&](GLenum e) {
        // GetString may return null, which std::string must not be built from.
        const GLubyte* s = w->gl_.GetString(e);
        return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
    };
    w->glVersion_ = str(GL_VERSION);
    w->glRenderer_ = str(GL_RENDERER);
    if (o.vsync) {
        // Adaptive first (tears rather than stalls when late), then plain.
        w->vsync_ = SDL_GL_SetSwapInterval(-1) == 0 || SDL_GL_SetSwapInterval(1) == 0;
    } else {
        SDL_GL_SetSwapInterval(0);
    }
    return w;
}

bool DesktopWindow::hasGlExtension(const char* name) const {
    return context_ && SDL_GL_ExtensionSupported(name) == SDL_TRUE;
}

DesktopWindow::~DesktopWindow() {
    // The context goes before its window, and the subsystems last. Each test lets a partly created
    // object pass through here.
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    if (sdlOwned_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

std::string DesktopWindow::videoDriver() const {
    const char* d = SDL_GetCurrentVideoDriver();
    return d ? d : "";
}

int DesktopWindow::drawableWidth() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    // At least 1, so an aspect ratio can be computed even for a window with no area.
    return std::max(1, w);
}

int DesktopWindow::drawableHeight() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return std::max(1, h);
}

int DesktopWindow::windowWidth() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return std::max(1, w);
}

int DesktopWindow::windowHeight() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return std::max(1, h);
}

void DesktopWindow::SetFullscreen(bool on) {
    // The desktop variant covers the screen at its present resolution rather than switching the
    // display mode.
    SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

bool DesktopWindow::fullscreen() const {
    // Any of the bits counts, so both kinds of fullscreen report true.
    return (SDL_GetWindowFlags(window_) &
            (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
}

void DesktopWindow::SetSize(int width, int height) {
    if (width > 0 && height > 0) SDL_SetWindowSize(window_, width, height);
}

bool DesktopWindow::SetRelativeMouse(bool on) {
    return SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE) == 0;
}

void DesktopWindow::Swap() {
    SDL_GL_SwapWindow(window_);
}

// The empty result differs from false: false means resume, empty means the event has no bearing on
// pausing. A window that is minimised and also loses focus can therefore report true twice in a
// row.
std::optional<bool> ApplicationPauseOf(const SDL_Event& e) {
    if (e.type == SDL_APP_WILLENTERBACKGROUND || e.type == SDL_APP_DIDENTERBACKGROUND) return true;
    if (e.type == SDL_APP_WILLENTERFOREGROUND || e.type == SDL_APP_DIDENTERFOREGROUND) return false;
    if (e.type != SDL_WINDOWEVENT) return std::nullopt;
    switch (e.window.event) {
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_FOCUS_LOST: return true;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_FOCUS_GAINED: return false;
        default: return std::nullopt;
    }
}

void ForwardApplicationPause(DesktopWindow& window, Engine& engine) {
    // The engine is captured by reference, so it must still exist whenever this window pumps
    // events.
    window.AddEventListener([&engine](const SDL_Event& e) {
        // Tests whether there is a value, not what it is, so a resume (false) gets through as
        // well.
        if (auto paused = ApplicationPauseOf(e)) engine.NotifyApplicationPause(*paused);
    });
}

bool DesktopWindow::PumpEvents() {
    SDL_Event e;
    // Drains the whole queue even after a close request, and listeners receive the closing event
    // too. Nothing here clears quit_, so later calls keep returning false.
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT ||
            (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE))
            quit_ = true;
        // A listener must not add another while this loop runs, as growing the vector would
        // invalidate the iteration.
        for (auto& fn : listeners_) fn(e);
    }
    return !quit_;
}

}  // namespace karvoth
