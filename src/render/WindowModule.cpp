// The program's side of the window: it finds and loads the window module (SDL, GL and sound
// live there) only when a window is asked for. The browser build has no modules: its one
// program holds the window.
#include "render/Window.hpp"

#ifndef __EMSCRIPTEN__
#include <dlfcn.h>

#include <filesystem>
#include <system_error>
#include <vector>
#endif

namespace wr {

Window* Window::current_ = nullptr;

Window::~Window() {
  if (current_ == this) current_ = nullptr;
}

void Window::setCurrent(Window* w) { current_ = w; }

#ifdef __EMSCRIPTEN__
std::unique_ptr<Window> Window::make(std::string&) { return std::unique_ptr<Window>(wr_window_create()); }
#else
namespace {
constexpr const char* moduleName = "wheatroad-window.so";

// Beside the program in a build folder, or where the package puts it (WR_MODULE_DIR, relative
// to the program's folder).
std::vector<std::filesystem::path> modulePlaces() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
  return {exe / moduleName, exe / WR_MODULE_DIR / moduleName};
}
}  // namespace

std::unique_ptr<Window> Window::make(std::string& error) {
  // Loaded once and kept: the window's code must stay while any window lives.
  static void* module = nullptr;
  static std::string loadError;
  if (!module && loadError.empty()) {
    std::error_code ec;
    for (const auto& p : modulePlaces()) {
      if (!std::filesystem::is_regular_file(p, ec)) continue;
      module = dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (!module) loadError = std::string("the window module does not load: ") + dlerror();
      break;
    }
    if (!module && loadError.empty())
      loadError = std::string("the window module ") + moduleName + " is not installed beside the program";
  }
  if (!module) {
    error = loadError;
    return nullptr;
  }
  auto create = reinterpret_cast<Window* (*)()>(dlsym(module, "wr_window_create"));
  if (!create) {
    error = std::string(moduleName) + " is not the game's window module (no wr_window_create)";
    return nullptr;
  }
  return std::unique_ptr<Window>(create());
}
#endif

}  // namespace wr
