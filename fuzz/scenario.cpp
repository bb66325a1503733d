// A scenario text run by the game's runner on the sandbox scene: tokenized line by line, checked
// whole, then run. An input may ask for a few seconds of game time in all and load a scene or two:
// the runner would take the rest as written, but at tens of milliseconds a level build and a
// millisecond a frame, such inputs would cost the fuzzer most of its time for little more code.
#include <charconv>
#include <memory>
#include <sstream>

#include "FuzzSupport.hpp"
#include "app/Scenario.hpp"

using namespace wr;

namespace {

constexpr double dt = 1.0 / 60;
constexpr double gameTime = 2.0;  // seconds of game time per input, every wait and time-out together
constexpr int mostLoads = 2;      // scene commands per input
constexpr int mostLines = 64;

// The number a word holds, if it is one from 0 to most.
bool within(const std::string& word, double most, double& v) {
  auto r = std::from_chars(word.data(), word.data() + word.size(), v);
  return r.ec == std::errc() && r.ptr == word.data() + word.size() && v >= 0 &&
         v <= most + 1e-9;  // 120 frames are 2 s, whatever the rounding
}

// Whether the whole text stays within its game time and scene loads.
bool bounded(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  int lines = 0, loads = 0;
  double left = gameTime;
  // Takes a command's game time off what is left; false if it asks for more.
  auto spend = [&left](const std::string& word, double scale) {
    double v = 0;
    if (!within(word, left / scale, v)) return false;
    left -= v * scale;
    return true;
  };
  while (std::getline(in, line)) {
    if (++lines > mostLines) return false;
    Words words;
    try {
      words = ScenarioRunner::tokenize(line);
    } catch (const ScenarioRunner::Failure&) {
      continue;  // the runner refuses it before anything runs
    }
    if (words.empty()) continue;
    const std::string& verb = words[0].text;
    // Wall-clock waits cost real time whatever their number.
    if (verb == "wait" || verb == "downloads") return false;
    if (verb == "scene" && ++loads > mostLoads) return false;
    if (verb == "frames" && words.size() > 1 && !spend(words[1].text, dt)) return false;
    if (verb == "seconds" && words.size() > 1 && !spend(words[1].text, 1)) return false;
    for (size_t i = 1; i + 1 < words.size(); ++i)
      if (words[i].text == "within" && !spend(words[i + 1].text, 1)) return false;
  }
  return true;
}

// Every input's engine takes its scene files from here: each is read and parsed once.
std::shared_ptr<Engine::SceneDocuments> scenes;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::keepDownloadsHome();
  scenes = std::make_shared<Engine::SceneDocuments>();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::text(data, size);
  if (!bounded(text)) return -1;
  Engine engine;
  fuzz::setUp(engine);
  engine.shareSceneDocuments(scenes);
  if (engine.loadSceneNow("Sandbox")) std::abort();
  ScenarioRunner runner(engine, dt);
  (void)runner.runText("fuzz.scenario", text);
  return 0;
}
