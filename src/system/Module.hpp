#pragma once
#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace wr {

// One of the game's own modules (the window, the dynamics), opened at its first use from beside
// the program in a build folder, or from where the package puts it (`packageDir`, relative to the
// program's folder). Null with `error` saying why; `what` names it in that message.
inline void* openGameModule(const char* name, const char* packageDir, const char* what, std::string& error) {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
  for (const auto& p : {exe / name, exe / packageDir / name}) {
    if (!std::filesystem::is_regular_file(p, ec)) continue;
    void* module = dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) error = std::string("the ") + what + " module does not load: " + dlerror();
    return module;
  }
  error = std::string("the ") + what + " module " + name + " is not installed beside the program";
  return nullptr;
}

// What the module's entry `create` makes, the module opened once (one module per kind of thing)
// and kept, as its code must stay while anything it made lives. Null with `error` saying why.
template <class T>
T* makeFromModule(const char* name, const char* packageDir, const char* what, const char* create, std::string& error) {
  static void* module = nullptr;
  static std::string loadError;
  if (!module && loadError.empty()) module = openGameModule(name, packageDir, what, loadError);
  if (!module) {
    error = loadError;
    return nullptr;
  }
  auto make = reinterpret_cast<T* (*)()>(dlsym(module, create));
  if (!make) {
    error = std::string(name) + " is not the game's " + what + " module (no " + create + ")";
    return nullptr;
  }
  return make();
}

}  // namespace wr
