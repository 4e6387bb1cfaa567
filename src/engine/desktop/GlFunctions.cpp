/*
 * Looks up each listed OpenGL function by name, stopping at the first that is not found, and
 * supplies the text that goes before a shader's own source.
 */
#include "engine/desktop/GlFunctions.h"

#include <SDL.h>

namespace karvoth::gl {

bool Functions::Load(const char** missing) {
#define KARVOTH_GL_LOAD(type, name, sym)                        \
    name = reinterpret_cast<type>(SDL_GL_GetProcAddress(#sym)); \
    if (!name) {                                                \
        if (missing) *missing = #sym;                           \
        return false;                                           \
    }
    // Rows run in list order. On success *missing is left untouched, so it means something only
    // after a false return.
    KARVOTH_GL_FUNCTIONS(KARVOTH_GL_LOAD)
#undef KARVOTH_GL_LOAD
    return true;
}

const char* Functions::ShaderPrologue() const {
    if (!es) return "#version 330 core\n";
    return "#version 300 es\n"
           "precision highp float;\n"
           "precision highp int;\n"
           "precision highp sampler2D;\n"
           "precision highp sampler2DShadow;\n";
}

}  // namespace karvoth::gl
