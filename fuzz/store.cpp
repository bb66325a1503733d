// Any bytes as the settings file: opened, read, written, flushed and opened again. Whatever
// the file was, a save that reports success must be there on the next start.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "FuzzSupport.hpp"
#include "system/SettingsStore.hpp"

using namespace wr;
namespace fs = std::filesystem;

namespace {

fs::path folder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Memory-backed where there is one: a fuzz run writes the file hundreds of thousands of times.
  std::string base = fs::is_directory("/dev/shm") ? "/dev/shm" : fs::temp_directory_path().string();
  std::string tmpl = base + "/wr-fuzz-store-XXXXXX";
  if (!mkdtemp(tmpl.data())) std::abort();
  folder = tmpl;
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(folder, ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const auto& f : fs::directory_iterator(folder)) fs::remove_all(f.path());
  const fs::path file = folder / "settings.db";
  {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  const auto quiet = [](const std::string&) {};
  int level = 0;
  bool saved = false;
  {
    auto store = SettingsStore::open(file, quiet);
    const int was = store->getInt("levelUnlock", 1);
    level = was > 0 && was < 1000 ? was + 1 : 1;
    (void)store->entries();
    (void)store->hasKey("level");
    store->setInt("levelUnlock", level);
    store->setInt("fuzz.key", int(size));
    saved = store->flush();
  }
  auto again = SettingsStore::open(file, quiet);
  if (saved && again->getInt("levelUnlock", -1) != level) {
    std::fprintf(stderr, "fuzz_store: a save reported done was lost: levelUnlock %d, read back %d\n", level,
                 again->getInt("levelUnlock", -1));
    __builtin_trap();
  }
  again->setInt("level", 3);
  (void)again->flush();
  return 0;
}
