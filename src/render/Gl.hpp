/*
 * Lists the GL functions once, as pairs of pointer type and name, and lets that list be expanded
 * with whatever macro is passed in. Here it expands to declarations; Gl.cpp expands it twice more,
 * to define the pointers as null and to load them. buildProgram works through those pointers, so
 * loadGl has to succeed with a current context first. setGlIsEs has to be told the kind of context
 * before buildProgram or glslHeader is used, because the version line depends on it. Pointers and
 * flag are one global set, with no separate state per context.
 */
#pragma once
#include <string>

#include <GL/glcorearb.h>

namespace wr {

// The GL entry points the window uses, loaded through SDL once a context exists. They live in
// namespace wr so that code here calls them by their usual names.
#define WR_GL_FUNCTIONS(X)                                                     \
  X(PFNGLGETSTRINGPROC, glGetString)                                           \
  X(PFNGLGETERRORPROC, glGetError)                                             \
  X(PFNGLCLEARCOLORPROC, glClearColor)                                         \
  X(PFNGLCLEARPROC, glClear)                                                   \
  X(PFNGLENABLEPROC, glEnable)                                                 \
  X(PFNGLDISABLEPROC, glDisable)                                               \
  X(PFNGLBLENDFUNCPROC, glBlendFunc)                                           \
  X(PFNGLDEPTHMASKPROC, glDepthMask)                                           \
  X(PFNGLCULLFACEPROC, glCullFace)                                             \
  X(PFNGLFRONTFACEPROC, glFrontFace)                                           \
  X(PFNGLVIEWPORTPROC, glViewport)                                             \
  X(PFNGLSCISSORPROC, glScissor)                                               \
  X(PFNGLREADPIXELSPROC, glReadPixels)                                         \
  X(PFNGLREADBUFFERPROC, glReadBuffer)                                         \
  X(PFNGLPIXELSTOREIPROC, glPixelStorei)                                       \
  X(PFNGLFINISHPROC, glFinish)                                                 \
  X(PFNGLCREATESHADERPROC, glCreateShader)                                     \
  X(PFNGLSHADERSOURCEPROC, glShaderSource)                                     \
  X(PFNGLCOMPILESHADERPROC, glCompileShader)                                   \
  X(PFNGLGETSHADERIVPROC, glGetShaderiv)                                       \
  X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                             \
  X(PFNGLDELETESHADERPROC, glDeleteShader)                                     \
  X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                                   \
  X(PFNGLATTACHSHADERPROC, glAttachShader)                                     \
  X(PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation)                         \
  X(PFNGLLINKPROGRAMPROC, glLinkProgram)                                       \
  X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                                     \
  X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)                           \
  X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                                   \
  X(PFNGLUSEPROGRAMPROC, glUseProgram)                                         \
  X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)                         \
  X(PFNGLUNIFORM1IPROC, glUniform1i)                                           \
  X(PFNGLUNIFORM1FPROC, glUniform1f)                                           \
  X(PFNGLUNIFORM2FPROC, glUniform2f)                                           \
  X(PFNGLUNIFORM3FVPROC, glUniform3fv)                                         \
  X(PFNGLUNIFORM4FVPROC, glUniform4fv)                                         \
  X(PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv)                             \
  X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)                               \
  X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                               \
  X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays)                         \
  X(PFNGLGENBUFFERSPROC, glGenBuffers)                                         \
  X(PFNGLBINDBUFFERPROC, glBindBuffer)                                         \
  X(PFNGLBUFFERDATAPROC, glBufferData)                                         \
  X(PFNGLBUFFERSUBDATAPROC, glBufferSubData)                                   \
  X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                                   \
  X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)                       \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)               \
  X(PFNGLVERTEXATTRIBDIVISORPROC, glVertexAttribDivisor)                       \
  X(PFNGLDRAWARRAYSPROC, glDrawArrays)                                         \
  X(PFNGLDRAWARRAYSINSTANCEDPROC, glDrawArraysInstanced)                       \
  X(PFNGLDRAWELEMENTSINSTANCEDPROC, glDrawElementsInstanced)                   \
  X(PFNGLDRAWELEMENTSPROC, glDrawElements)                                     \
  X(PFNGLGENTEXTURESPROC, glGenTextures)                                       \
  X(PFNGLBINDTEXTUREPROC, glBindTexture)                                       \
  X(PFNGLTEXIMAGE2DPROC, glTexImage2D)                                         \
  X(PFNGLTEXSUBIMAGE2DPROC, glTexSubImage2D)                                   \
  X(PFNGLTEXPARAMETERIPROC, glTexParameteri)                                   \
  X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                                   \
  X(PFNGLDELETETEXTURESPROC, glDeleteTextures)                                 \
  X(PFNGLGETINTEGERVPROC, glGetIntegerv)                                       \
  X(PFNGLDEPTHFUNCPROC, glDepthFunc)                                           \
  X(PFNGLPOLYGONOFFSETPROC, glPolygonOffset)                                   \
  X(PFNGLCOLORMASKPROC, glColorMask)                                           \
  X(PFNGLDRAWBUFFERSPROC, glDrawBuffers)                                       \
  X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                               \
  X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                               \
  X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)                         \
  X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D)                     \
  X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer)               \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus)                 \
  X(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers)                             \
  X(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer)                             \
  X(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers)                       \
  X(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, glRenderbufferStorageMultisample) \
  X(PFNGLBLITFRAMEBUFFERPROC, glBlitFramebuffer)

// Turns one pair into one declaration: X(PFNGLCLEARPROC, glClear) declares a variable glClear of
// type PFNGLCLEARPROC, and a call to glClear goes through that pointer. extern keeps it a
// declaration, so many sources can include it while Gl.cpp holds the single definition. A new
// function needs just one new pair in the list, since declaring, defining and loading all expand
// it. Its name must be spelled as GL spells it, because the loader passes it as a string to
// SDL_GL_GetProcAddress, and its type must match, because the result is cast to it.
#define WR_GL_DECLARE(type, name) extern type name;
// An entry in the list is also a requirement: loadGl gives up at the first name whose lookup
// returns null, so one function that a context lacks makes the whole load fail. The pointers may
// be called once loadGl has returned true; before that they start out null. Code outside wr has to
// qualify the names, as in wr::glClear.
WR_GL_FUNCTIONS(WR_GL_DECLARE)
#undef WR_GL_DECLARE

// Loads every entry point of the current context; false names the first one missing in `missing`.
bool loadGl(std::string& missing);
// True when the context is GLES (shaders then need "#version 300 es").
bool glIsEs();
// Only stores the flag; it does not ask GL what the context is. The flag starts as false, which
// gives shaders "#version 330 core"; true gives "#version 300 es" and a default float precision of
// mediump. It is read at each compile, so a change affects programs built afterwards and leaves
// finished ones as they are. Sources that begin with their own version line ignore it.
void setGlIsEs(bool es);
// The version line shaders start with for the current context.
const char* glslHeader();

// Compiles and links a program; sources without a version line get glslHeader() first;
// 0 with the compiler's message in `error` on failure.
GLuint buildProgram(const char* vertex, const char* fragment, std::string& error);

}  // namespace wr
