// The engine's services from outside its core, made on first use unless the program set its own:
// a store that keeps settings in memory, and a hand-off that records the addresses it is given.
// They live here so that the engine's core includes none of them.
#include "core/Engine.hpp"
#include "system/SettingsStore.hpp"
#include "system/UrlHandOff.hpp"

namespace wr {

SettingsStore& Engine::store() {
  if (!store_) store_ = SettingsStore::inMemory();
  return *store_;
}

UrlHandOff& Engine::urls() {
  if (!urls_)
    urls_ = std::make_shared<UrlHandOff>(UrlHandOff::Mode::Record, [this](const std::string& l) { log_.write(l); });
  return *urls_;
}

}  // namespace wr
