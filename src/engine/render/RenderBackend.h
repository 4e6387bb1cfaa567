#pragma once
#include <string>

namespace karvoth {

// What turns the render model into pictures: none headless (the model alone
// keeps every renderer, light and camera), the OpenGL one on the desktop.
// Plugged in once at set-up with Rendering(engine).SetBackend(...), like the
// sound device and window input; whatever registered with the model before
// it came is drawn all the same.
class RenderBackend {
public:
    virtual ~RenderBackend() = default;
    // Draws the model's current state; the render phase of every frame.
    virtual void Render(float dt) = 0;
    // Writes the current picture as a PNG; false when it cannot.
    virtual bool SaveScreenshot(const std::string& path) = 0;
    // True for a back end that really draws (false when it failed to start).
    virtual bool drawsFrames() const = 0;
    // The model's quality level changed.
    virtual void OnQualityChanged() {}
    // A window size / fullscreen was asked for (after the model recorded it).
    virtual void OnResolutionChanged(int /*width*/, int /*height*/, bool /*fullScreen*/) {}
};

}  // namespace karvoth
