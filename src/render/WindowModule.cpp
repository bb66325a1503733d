// The program's side of the window: it finds and loads the window module (SDL, GL and sound
// live there) only when a window is asked for. The browser build has no modules: its one
// program holds the window.
#include "render/Window.hpp"

#ifndef __EMSCRIPTEN__
#include "system/Module.hpp"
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
std::unique_ptr<Window> Window::make(std::string& error) {
  return std::unique_ptr<Window>(
      makeFromModule<Window>("wheatroad-window.so", WR_MODULE_DIR, "window", "wr_window_create", error));
}
#endif

}  // namespace wr
