#pragma once
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/desktop/DesktopWindow.h"

namespace karvoth {

// A GL window drawn through EGL with no display at all; null (and `err` says
// why) where this machine has no offscreen GL.
inline std::unique_ptr<DesktopWindow> OpenOffscreenWindow(int width, int height, std::string& err) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    return DesktopWindow::Create(WindowOptions{.width = width, .height = height, .vsync = false},
                                 &err);
}

}  // namespace karvoth
