// The field sweep: a vehicle's trigger box works a field of N tiles lane by lane, the
// workload design.md fixes so that the figures compare with a general engine's.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "physics/Physics.hpp"
#include "scene/Ui.hpp"
#include "scene/Visuals.hpp"

namespace wr {

// Works every tile its trigger enters: the worked look, the tile's collider off, its kind's count down.
class SweepWorker : public Component {
  WR_COMPONENT(SweepWorker)
public:
  Handle<Material> kinds[2];
  Handle<Material> worked;
  int left[2] = {0, 0};  // tiles of each kind not yet worked
  int workedTiles = 0;
  int repeats = 0;  // enters of tiles already worked: each tile must be worked once

  void onTriggerEnter(Collider& tile) override {
    auto* look = tile.getComponent<MeshRenderer>();
    if (!look) return;
    if (look->material == worked) {
      ++repeats;
      return;
    }
    --left[look->material == kinds[0] ? 0 : 1];
    look->material = worked;
    tile.setEnabled(false);
    ++workedTiles;
  }
};

WR_REGISTER(SweepWorker, t) {
  t.field("workedTiles", &SweepWorker::workedTiles);
  t.field("repeats", &SweepWorker::repeats);
}

// Drives its object along a path at a fixed distance per frame and shows the countdown.
class SweepDriver : public Component {
  WR_COMPONENT(SweepDriver)
public:
  std::vector<glm::vec3> path;
  float perFrame = 0.5f;  // m per frame
  Handle<SweepWorker> worker;
  Handle<Text> label;

  bool arrived() const { return leg_ + 1 >= path.size(); }
  // Moves a point along the path as one frame's update does.
  static void advance(const std::vector<glm::vec3>& path, size_t& leg, glm::vec3& at, float distance) {
    while (distance > 0 && leg + 1 < path.size()) {
      glm::vec3 to = path[leg + 1];
      float gap = glm::length(to - at);
      if (gap <= distance) {
        at = to;
        distance -= gap;
        ++leg;
      } else {
        at += (to - at) * (distance / gap);
        distance = 0;
      }
    }
  }

  void update() override {
    glm::vec3 at = transform().position();
    advance(path, leg_, at, perFrame);
    transform().setPosition(at);
    // Made up whole beside the label and copied into its own buffer in one go: a frame need
    // not allocate to show a number.
    static constexpr std::string_view prefix = "Tiles left: ";
    char line[prefix.size() + 16];
    prefix.copy(line, prefix.size());
    auto end = std::to_chars(line + prefix.size(), std::end(line), worker->left[0] + worker->left[1]).ptr;
    label->text.assign(line, size_t(end - line));
  }

private:
  size_t leg_ = 0;
};

WR_REGISTER(SweepDriver, t) { t.field("perFrame", &SweepDriver::perFrame, "m per frame"); }

namespace {

Handle<Material> addMaterial(Engine& e, const char* name, glm::vec4 color) {
  auto m = std::make_unique<Material>();
  m->name = name;
  m->color = color;
  Handle<Material> h(m.get());
  e.addAsset(std::move(m), false);
  return h;
}

// One field and its vehicle in an engine of their own. Tiles are 0.9 m boxes on a 1 m grid,
// x by column and z by row; lanes are 3 columns wide, driven up and down in turn.
class Sweep {
public:
  explicit Sweep(int n) : tiles_(n) {
    columns_ = 3 * int(std::ceil(std::sqrt(double(n)) / 3));
    rows_ = (n + columns_ - 1) / columns_;
    kinds_[0] = addMaterial(engine_, "SoilLight", {0.55f, 0.42f, 0.3f, 1});
    kinds_[1] = addMaterial(engine_, "SoilDark", {0.45f, 0.32f, 0.2f, 1});
    worked_ = addMaterial(engine_, "Ploughed", {0.3f, 0.2f, 0.12f, 1});

    GameObject& canvas = engine_.createObject("Canvas");
    canvas.addComponent<Canvas>();
    Text& label = engine_.createObject("Countdown", &canvas).addComponent<Text>();

    // Lanes start 3.5 m before the first row they meet and end 2.5 m past the last.
    const float first = 0, last = float(rows_ - 1);
    for (int lane = 0; lane < columns_ / 3; ++lane) {
      float x = float(3 * lane + 1);
      bool up = lane % 2 == 0;
      path_.push_back({x, 0.5f, up ? first - 3.5f : last + 3.5f});
      path_.push_back({x, 0.5f, up ? last + 2.5f : first - 2.5f});
    }

    // Built switched off and switched on whole, so the colliders start with their fields set.
    GameObject& vehicle = engine_.createObject("Vehicle");
    vehicle.setActive(false);
    vehicle.transform().setPosition(path_.front());
    vehicle.addComponent<RigidBody>().isKinematic = true;
    auto& box = vehicle.addComponent<BoxCollider>();
    box.size = {3, 2, 5};
    box.setTrigger(true);
    worker_ = &vehicle.addComponent<SweepWorker>();
    worker_->kinds[0] = kinds_[0];
    worker_->kinds[1] = kinds_[1];
    worker_->worked = worked_;
    auto& driver = vehicle.addComponent<SweepDriver>();
    driver.path = path_;
    driver.worker = worker_;
    driver.label = &label;
    driver_ = &driver;
    vehicle.setActive(true);

    // One frame per move; the last move is sensed by the physics of the frame after it. The
    // first frame belongs to the build.
    size_t leg = 0;
    glm::vec3 at = path_.front();
    while (leg + 1 < path_.size()) {
      SweepDriver::advance(path_, leg, at, driver.perFrame);
      ++frames_;
    }
  }

  // The tiles and the first frame, which starts them and files them in the physics world's
  // tree: after it the field is ready to play.
  void buildTiles() {
    GameObject& field = engine_.createObject("Field");
    field.setActive(false);
    for (int i = 0; i < tiles_; ++i) {
      int column = i % columns_, row = i / columns_, kind = (column + row) % 2;
      GameObject& tile = engine_.createObject("Tile", &field);
      tile.transform().localPosition = {float(column), 0.0f, float(row)};
      auto& box = tile.addComponent<BoxCollider>();
      box.size = {0.9f, 0.1f, 0.9f};
      box.solid = false;  // only sensed
      tile.addComponent<MeshRenderer>().material = kinds_[kind];
      ++worker_->left[kind];
    }
    field.setActive(true);
    engine_.step(1.0 / 60);
  }

  void run() {
    for (int64_t f = 0; f < frames_; ++f) engine_.step(1.0 / 60);
  }

  // Empty when the whole field was worked, each tile once.
  std::string check() const {
    std::string out;
    if (!driver_->arrived()) out += "the vehicle did not reach the end of its path; ";
    if (worker_->workedTiles != tiles_)
      out += std::to_string(tiles_ - worker_->workedTiles) + " of " + std::to_string(tiles_) + " tiles never worked; ";
    if (worker_->repeats) out += std::to_string(worker_->repeats) + " tiles entered again after being worked; ";
    if (worker_->left[0] || worker_->left[1]) out += "kind counters did not reach zero; ";
    return out;
  }

  int64_t frames() const { return frames_; }
  int repeats() const { return worker_->repeats; }
  int workedTiles() const { return worker_->workedTiles; }
  int columns() const { return columns_; }

private:
  Engine engine_;
  int tiles_, columns_, rows_;
  Handle<Material> kinds_[2], worked_;
  std::vector<glm::vec3> path_;
  SweepWorker* worker_ = nullptr;
  SweepDriver* driver_ = nullptr;
  int64_t frames_ = 0;
};

void BM_FieldBuild(benchmark::State& state) {
  const int n = int(state.range(0));
  std::unique_ptr<Sweep> sweep;
  for (auto _ : state) {
    state.PauseTiming();
    sweep.reset();  // one engine at a time
    sweep = std::make_unique<Sweep>(n);
    state.ResumeTiming();
    sweep->buildTiles();
  }
  state.counters["tiles"] = n;
}
BENCHMARK(BM_FieldBuild)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The first build in a fresh process, as a game starting a level meets it: one build per child
// process (this program run with --cold-build=N), with that process's peak memory.
void BM_FieldBuildCold(benchmark::State& state) {
  const int n = int(state.range(0));
  double peakMB = 0;
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  for (auto _ : state) {
    std::string command = "'" + self + "' --cold-build=" + std::to_string(n);
    FILE* child = popen(command.c_str(), "r");
    double ms = -1, kb = 0;
    if (!child || std::fscanf(child, "%lf %lf", &ms, &kb) != 2) ms = -1;
    if (child) pclose(child);
    if (ms < 0) {
      state.SkipWithError("the child process did not report its build");
      break;
    }
    state.SetIterationTime(ms / 1000);
    peakMB = std::max(peakMB, kb / 1024);
  }
  state.counters["tiles"] = n;
  state.counters["peak_MB"] = peakMB;
}
BENCHMARK(BM_FieldBuildCold)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// One benchmark iteration is one frame; the time shown is the mean over whole sweeps, from the
// first frame after the build to the one that senses the vehicle's last move. The benchmark's
// clock is paused while the next field is built; `clocked` times each sweep by a clock of its
// own instead, for fields whose sweeps are too short for pausing (a single tile's is 12 frames,
// and a pause costs about as much as one of them).
void sweepFrames(benchmark::State& state, bool clocked) {
  const int n = int(state.range(0));
  auto sweep = std::make_unique<Sweep>(n);
  sweep->buildTiles();
  const int64_t frames = sweep->frames();
  int sweeps = 0;
  while (state.KeepRunningBatch(frames)) {
    auto t0 = std::chrono::steady_clock::now();
    sweep->run();
    if (clocked)
      state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    else
      state.PauseTiming();
    ++sweeps;
    state.counters["worked"] = sweep->workedTiles();
    state.counters["repeats"] = sweep->repeats();
    std::string err = sweep->check();
    if (err.empty()) {
      sweep.reset();
      sweep = std::make_unique<Sweep>(n);
      sweep->buildTiles();
    }
    if (!clocked) state.ResumeTiming();
    if (!err.empty()) {
      state.SkipWithError(err.c_str());
      break;
    }
  }
  state.counters["tiles"] = n;
  state.counters["columns"] = sweep->columns();
  state.counters["frames"] = double(frames);
  state.counters["sweeps"] = sweeps;
}

void BM_FieldSweep(benchmark::State& state) { sweepFrames(state, false); }
BENCHMARK(BM_FieldSweep)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

void BM_FieldSweepClocked(benchmark::State& state) { sweepFrames(state, true); }
BENCHMARK(BM_FieldSweepClocked)->Arg(1)->Arg(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The child's side of BM_FieldBuildCold: prints the build's milliseconds and the peak resident KB.
int coldBuild(int n) {
  Sweep sweep(n);
  auto t0 = std::chrono::steady_clock::now();
  sweep.buildTiles();
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%.3f %ld\n", ms, long(usage.ru_maxrss));
  std::fflush(stdout);
  std::_Exit(0);  // the field's teardown is not part of the figure
}

}  // namespace
}  // namespace wr

int main(int argc, char** argv) {
  constexpr std::string_view cold = "--cold-build=";
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]).starts_with(cold)) return wr::coldBuild(std::atoi(argv[i] + cold.size()));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
