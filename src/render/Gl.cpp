/*
 * Defines the GL function pointers, fills them through SDL and builds shader programs with them.
 * The pointers are null until loadGl has run, so it must come before buildProgram, as must
 * setGlIsEs, whose flag picks the version line. buildProgram compiles two stages, then links; a
 * failed step deletes what was made so far and returns 0.
 */
#include "render/Gl.hpp"

#include <SDL2/SDL.h>

#include <string_view>

namespace wr {

#define WR_GL_DEFINE(type, name) type name = nullptr;
WR_GL_FUNCTIONS(WR_GL_DEFINE)
#undef WR_GL_DEFINE

namespace {
bool es = false;

GLuint compile(GLenum kind, const char* body, std::string& error) {
  GLuint s = glCreateShader(kind);
  // A source with its own version line keeps it: the line must come first.
  bool own = std::string_view(body).starts_with("#version");
  // GL joins the two strings into one source; the null length array means that each ends at its
  // zero byte.
  const char* parts[] = {own ? "" : glslHeader(), body};
  glShaderSource(s, 2, parts, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    error = std::string(kind == GL_VERTEX_SHADER ? "vertex shader: " : "fragment shader: ") + log;
    glDeleteShader(s);
    return 0;
  }
  return s;
}
}  // namespace

bool loadGl(std::string& missing) {
// The lookup stops at the first null, so pointers listed later stay as they were.
#define WR_GL_LOAD(type, name)                                 \
  name = reinterpret_cast<type>(SDL_GL_GetProcAddress(#name)); \
  if (!name) {                                                 \
    missing = #name;                                           \
    return false;                                              \
  }
  WR_GL_FUNCTIONS(WR_GL_LOAD)
#undef WR_GL_LOAD
  return true;
}

bool glIsEs() { return es; }
void setGlIsEs(bool on) { es = on; }

const char* glslHeader() { return es ? "#version 300 es\nprecision mediump float;\n" : "#version 330 core\n"; }

GLuint buildProgram(const char* vertex, const char* fragment, std::string& error) {
  GLuint vs = compile(GL_VERTEX_SHADER, vertex, error);
  if (!vs) return 0;
  GLuint fs = compile(GL_FRAGMENT_SHADER, fragment, error);
  if (!fs) {
    glDeleteShader(vs);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
  // Deleting an attached shader only marks it: GL frees it once the program is deleted too.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    error = std::string("link: ") + log;
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

}  // namespace wr
