/*
 * Builds one table of OpenGL function pointers from a single row list, so a call's member and its
 * loading cannot drift apart. The struct expands the list into members that start null, and Load
 * expands the same list again to fill them. A context has to be current before Load, and Load has
 * to return true before calls go through the table. Load leaves es alone, so the flag must be
 * right before the first shader is compiled: ShaderPrologue picks its text by it, and the render
 * system picks the shadow map's wrap mode by it.
 */
#pragma once
// OpenGL 3.3 core entry points, loaded at run time through SDL so the same
// binary works on GLX (X11) and EGL (offscreen) without GLEW. The browser
// build loads the same table from WebGL 2 (OpenGL ES 3.0): only calls that
// both have are listed here.
#include <GL/glcorearb.h>

namespace karvoth::gl {

// Each row gives the pointer type, the member name and the GL symbol, and X is any macro taking
// those three. The row X(PFNGLCLEARPROC, Clear, glClear) becomes a member Clear of type
// PFNGLCLEARPROC in the struct, and in Load a lookup of the string "glClear" stored in that
// member. A new row needs no other edit. Rows load from top to bottom and one failed lookup fails
// the whole Load, so a call missing from one kind of context makes loading fail there. Rows are
// joined by trailing backslashes, so a line comment inside would swallow the rows below it.
#define KARVOTH_GL_FUNCTIONS(X)                                                             \
    X(PFNGLGETSTRINGPROC, GetString, glGetString)                                           \
    X(PFNGLGETINTEGERVPROC, GetIntegerv, glGetIntegerv)                                     \
    X(PFNGLGETFLOATVPROC, GetFloatv, glGetFloatv)                                           \
    X(PFNGLGETERRORPROC, GetError, glGetError)                                              \
    X(PFNGLVIEWPORTPROC, Viewport, glViewport)                                              \
    X(PFNGLCLEARCOLORPROC, ClearColor, glClearColor)                                        \
    X(PFNGLCLEARPROC, Clear, glClear)                                                       \
    X(PFNGLENABLEPROC, Enable, glEnable)                                                    \
    X(PFNGLDISABLEPROC, Disable, glDisable)                                                 \
    X(PFNGLBLENDFUNCPROC, BlendFunc, glBlendFunc)                                           \
    X(PFNGLDEPTHFUNCPROC, DepthFunc, glDepthFunc)                                           \
    X(PFNGLDEPTHMASKPROC, DepthMask, glDepthMask)                                           \
    X(PFNGLCULLFACEPROC, CullFace, glCullFace)                                              \
    X(PFNGLFRONTFACEPROC, FrontFace, glFrontFace)                                           \
    X(PFNGLPOLYGONOFFSETPROC, PolygonOffset, glPolygonOffset)                               \
    X(PFNGLSCISSORPROC, Scissor, glScissor)                                                 \
    X(PFNGLPIXELSTOREIPROC, PixelStorei, glPixelStorei)                                     \
    X(PFNGLREADPIXELSPROC, ReadPixels, glReadPixels)                                        \
    X(PFNGLREADBUFFERPROC, ReadBuffer, glReadBuffer)                                        \
    X(PFNGLFINISHPROC, Finish, glFinish)                                                    \
    X(PFNGLGENTEXTURESPROC, GenTextures, glGenTextures)                                     \
    X(PFNGLDELETETEXTURESPROC, DeleteTextures, glDeleteTextures)                            \
    X(PFNGLBINDTEXTUREPROC, BindTexture, glBindTexture)                                     \
    X(PFNGLTEXIMAGE2DPROC, TexImage2D, glTexImage2D)                                        \
    X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D, glTexSubImage2D)                               \
    X(PFNGLTEXPARAMETERIPROC, TexParameteri, glTexParameteri)                               \
    X(PFNGLTEXPARAMETERFVPROC, TexParameterfv, glTexParameterfv)                            \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture, glActiveTexture)                               \
    X(PFNGLGENERATEMIPMAPPROC, GenerateMipmap, glGenerateMipmap)                            \
    X(PFNGLGENBUFFERSPROC, GenBuffers, glGenBuffers)                                        \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers, glDeleteBuffers)                               \
    X(PFNGLBINDBUFFERPROC, BindBuffer, glBindBuffer)                                        \
    X(PFNGLBUFFERDATAPROC, BufferData, glBufferData)                                        \
    X(PFNGLBUFFERSUBDATAPROC, BufferSubData, glBufferSubData)                               \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays, glGenVertexArrays)                         \
    X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays, glDeleteVertexArrays)                \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray, glBindVertexArray)                         \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray, glEnableVertexAttribArray) \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer, glVertexAttribPointer)             \
    X(PFNGLDRAWARRAYSPROC, DrawArrays, glDrawArrays)                                        \
    X(PFNGLDRAWELEMENTSPROC, DrawElements, glDrawElements)                                  \
    X(PFNGLCREATESHADERPROC, CreateShader, glCreateShader)                                  \
    X(PFNGLDELETESHADERPROC, DeleteShader, glDeleteShader)                                  \
    X(PFNGLSHADERSOURCEPROC, ShaderSource, glShaderSource)                                  \
    X(PFNGLCOMPILESHADERPROC, CompileShader, glCompileShader)                               \
    X(PFNGLGETSHADERIVPROC, GetShaderiv, glGetShaderiv)                                     \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog, glGetShaderInfoLog)                      \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram, glCreateProgram)                               \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram, glDeleteProgram)                               \
    X(PFNGLATTACHSHADERPROC, AttachShader, glAttachShader)                                  \
    X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation, glBindAttribLocation)                \
    X(PFNGLLINKPROGRAMPROC, LinkProgram, glLinkProgram)                                     \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv, glGetProgramiv)                                  \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog, glGetProgramInfoLog)                   \
    X(PFNGLUSEPROGRAMPROC, UseProgram, glUseProgram)                                        \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation, glGetUniformLocation)                \
    X(PFNGLUNIFORM1IPROC, Uniform1i, glUniform1i)                                           \
    X(PFNGLUNIFORM1FPROC, Uniform1f, glUniform1f)                                           \
    X(PFNGLUNIFORM2FPROC, Uniform2f, glUniform2f)                                           \
    X(PFNGLUNIFORM3FPROC, Uniform3f, glUniform3f)                                           \
    X(PFNGLUNIFORM4FPROC, Uniform4f, glUniform4f)                                           \
    X(PFNGLUNIFORM1FVPROC, Uniform1fv, glUniform1fv)                                        \
    X(PFNGLUNIFORM3FVPROC, Uniform3fv, glUniform3fv)                                        \
    X(PFNGLUNIFORM4FVPROC, Uniform4fv, glUniform4fv)                                        \
    X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv, glUniformMatrix4fv)                      \
    X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers, glGenFramebuffers)                         \
    X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers, glDeleteFramebuffers)                \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer, glBindFramebuffer)                         \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D, glFramebufferTexture2D)          \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus, glCheckFramebufferStatus)    \
    X(PFNGLDRAWBUFFERSPROC, DrawBuffers, glDrawBuffers)                                     \
    X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers, glGenRenderbuffers)                      \
    X(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers, glDeleteRenderbuffers)             \
    X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer, glBindRenderbuffer)                      \
    X(PFNGLRENDERBUFFERSTORAGEPROC, RenderbufferStorage, glRenderbufferStorage)             \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer, glFramebufferRenderbuffer)   \
    X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer, glBlitFramebuffer)                         \
    X(PFNGLCOLORMASKPROC, ColorMask, glColorMask)                                           \
    X(PFNGLGENQUERIESPROC, GenQueries, glGenQueries)                                        \
    X(PFNGLDELETEQUERIESPROC, DeleteQueries, glDeleteQueries)                               \
    X(PFNGLBEGINQUERYPROC, BeginQuery, glBeginQuery)                                        \
    X(PFNGLENDQUERYPROC, EndQuery, glEndQuery)                                              \
    X(PFNGLGETQUERYOBJECTUIVPROC, GetQueryObjectuiv, glGetQueryObjectuiv)

// The loaded table. One per GL context; never global.
struct Functions {
// The third argument goes unused here: only the loader needs the symbol's text. The semicolon sits
// inside the macro because the rows of the list have nothing between them; without it the members
// would run together. The nullptr default gives a table that has not been loaded a known state
// instead of indeterminate pointers, though calling through one is still undefined behaviour. The
// macro is removed right after its single use, as in Load, so it does not spread into the files
// that include this header; the row list itself stays defined, because Load expands it later.
#define KARVOTH_GL_MEMBER(type, name, sym) type name = nullptr;
    // Expands to one public function pointer per row, in list order, called like a method, as in
    // gl.Clear(mask). After a failed first Load the table is only partly filled: if glClear, the
    // seventh row, were missing, GetString through ClearColor would be set, Clear and the members
    // after it would still be null, and *missing would point to the literal "glClear", which must
    // not be freed. The render system keeps a reference to this struct and deletes its GL objects
    // through it when destroyed, so the table has to outlive the render system.
    KARVOTH_GL_FUNCTIONS(KARVOTH_GL_MEMBER)
#undef KARVOTH_GL_MEMBER

    // The context is OpenGL ES 3.0 (WebGL 2) rather than OpenGL 3.3 core.
    bool es = false;

    // Loads every entry point of the current context; false names the first missing one.
    bool Load(const char** missing);

    // What goes before a shader's own text: the version line of this
    // context, and on ES the default precisions. Shaders are written once,
    // in the GLSL common to 3.30 core and ES 3.00.
    const char* ShaderPrologue() const;
};

}  // namespace karvoth::gl
