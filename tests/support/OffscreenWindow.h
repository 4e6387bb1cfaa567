#pragma once
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/core/Engine.h"
#include "engine/desktop/DesktopWindow.h"
#include "engine/desktop/GlRenderSystem.h"
#include "engine/render/RenderSystem.h"

namespace karvoth::testing {

// A GL window drawn through EGL with no display at all; null (and `err` says
// why) where this machine has no offscreen GL.
inline std::unique_ptr<DesktopWindow> OpenOffscreenWindow(int width, int height, std::string& err) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    return DesktopWindow::Create(WindowOptions{.width = width, .height = height, .vsync = false},
                                 &err);
}

// The engine's OpenGL back end drawing into `window`; frames are kept for
// reading back instead of presented. Null if a back end was already chosen.
inline GlRenderSystem* DrawOffscreen(Engine& engine, std::shared_ptr<DesktopWindow> window) {
    GlRenderSystem* gl =
        Rendering(engine).SetBackend(std::make_unique<GlRenderSystem>(engine, std::move(window)));
    if (gl) gl->SetPresent(false);
    return gl;
}

}  // namespace karvoth::testing
