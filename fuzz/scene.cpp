// A scene file from bytes: read, checked, built and awoken with the game's shared prefabs
// at hand, then two frames so that its components start.
#include "FuzzSupport.hpp"

using namespace wr;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::keepDownloadsHome();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A fresh engine each time: objects a scene keeps across loads must not pile up.
  Engine engine;
  fuzz::setUp(engine);
  if (engine.loadSceneFromText("Fuzz", fuzz::text(data, size))) return 0;  // refused in words
  engine.step(1.0 / 60);
  engine.step(1.0 / 60);
  return 0;
}
