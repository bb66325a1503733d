#pragma once
#include <dlfcn.h>

#include <utility>

namespace wr {

// One function of a library opened at its first use (dlopen); false when the library lacks it.
template <class F>
bool bindSymbol(void* lib, const char* name, F& fn) {
  fn = reinterpret_cast<F>(dlsym(lib, name));
  return fn != nullptr;
}

// Several, as pairs of a name and its pointer: false when any is missing (every one is tried).
inline bool bindSymbols(void*) { return true; }
template <class F, class... Rest>
bool bindSymbols(void* lib, const char* name, F& fn, Rest&&... rest) {
  const bool ok = bindSymbol(lib, name, fn);
  return bindSymbols(lib, std::forward<Rest>(rest)...) && ok;
}

}  // namespace wr
