// Frame cost and scene load time of the engine itself, without game code.
#include <benchmark/benchmark.h>

#include <fstream>

#include "core/Engine.hpp"

namespace wr {

// Measures two costs on scenes of the same shape: stepping a frame and loading from a JSON file.
// One benchmark builds its objects through the engine's calls, the other writes them as scene
// text, which names the ticking component and its speed as registered here. Both use 100 groups of
// 99 items, so the shape must be changed in both places.
class BenchTicker : public Component {
  WR_COMPONENT(BenchTicker)
public:
  float speed = 1.0f;  // degrees per second
  int ticks = 0;
  void update() override {
    ++ticks;
    // Scaled by frame time, so the turn rate does not depend on the step: at 30 degrees/s a 1/60 s
    // frame turns 0.5 degrees.
    transform().localRotation *= glm::quat(glm::vec3(0, glm::radians(speed) * deltaTime(), 0));
  }
};

WR_REGISTER(BenchTicker, t) {
  t.field("speed", &BenchTicker::speed, "degrees/s");
  t.field("ticks", &BenchTicker::ticks);
}

namespace {

// 10,000 objects in 100 groups of 100; every tenth object carries a ticking component.
void buildScene(Engine& e) {
  for (int g = 0; g < 100; ++g) {
    GameObject& group = e.createObject("Group_" + std::to_string(g));
    // 99 items plus the group itself make 100 objects; i = 0, 10, ... 90 gives ten tickers a
    // group, 1,000 in all.
    for (int i = 0; i < 99; ++i) {
      GameObject& o = e.createObject("Item_" + std::to_string(i), &group);
      if (i % 10 == 0) o.addComponent<BenchTicker>();
    }
  }
}

void BM_Frame10kObjects1kUpdates(benchmark::State& state) {
  Engine e;
  buildScene(e);
  // One step outside the timed loop keeps first-frame work out of the figure.
  e.step(1.0 / 60);
  for (auto _ : state) e.step(1.0 / 60);
  state.counters["objects"] = double(e.objectCount());
}
BENCHMARK(BM_Frame10kObjects1kUpdates)->Unit(benchmark::kMicrosecond);

std::string sceneText() {
  Json objects = Json::array();
  for (int g = 0; g < 100; ++g) {
    Json children = Json::array();
    for (int i = 0; i < 99; ++i) {
      Json o = {{"name", "Item_" + std::to_string(i)}, {"position", {i, 0, g}}, {"tag", "plower"}};
      if (i % 10 == 0) o["components"] = Json::array({{{"type", "BenchTicker"}, {"speed", 30}}});
      children.push_back(o);
    }
    objects.push_back({{"name", "Group_" + std::to_string(g)}, {"children", children}});
  }
  return Json{{"objects", objects}}.dump(1);
}

void BM_LoadScene10kObjects(benchmark::State& state) {
  auto dir = std::filesystem::temp_directory_path() / "wheatroad-bench-scenes";
  std::filesystem::create_directories(dir);
  // The temporary stream closes at the end of this statement, so the file is fully written before
  // the first load.
  std::ofstream(dir / "Big.json") << sceneText();
  Engine e;
  e.setScenesDir(dir);
  for (auto _ : state) {
    if (auto err = e.loadSceneNow("Big")) state.SkipWithError(err->c_str());
  }
  state.counters["objects"] = double(e.objectCount());
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LoadScene10kObjects)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace wr
