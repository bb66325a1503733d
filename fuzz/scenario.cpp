// A scenario text run by the game's runner on the sandbox scene: tokenized line by line, checked
// whole, then run. Frame counts and time limits above a few seconds are refused here, before the
// runner sees them, so that one input costs milliseconds; every other word goes through as written.
#include <charconv>
#include <sstream>

#include "FuzzSupport.hpp"
#include "app/Scenario.hpp"

using namespace wr;

namespace {

constexpr double dt = 1.0 / 60;
constexpr double longestWait = 2.0;  // seconds of game time per command
constexpr int mostLines = 64;

bool within(const std::string& word, double most) {
  double v = 0;
  auto r = std::from_chars(word.data(), word.data() + word.size(), v);
  return r.ec == std::errc() && r.ptr == word.data() + word.size() && v >= 0 && v <= most;
}

// Whether every command of the text ends within a bounded number of frames.
bool bounded(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  int lines = 0;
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
    if (verb == "frames" && words.size() > 1 && !within(words[1].text, longestWait / dt))
      return false;
    if (verb == "seconds" && words.size() > 1 && !within(words[1].text, longestWait)) return false;
    for (size_t i = 1; i + 1 < words.size(); ++i)
      if (words[i].text == "within" && !within(words[i + 1].text, longestWait))
        return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::keepDownloadsHome();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::text(data, size);
  if (!bounded(text)) return -1;
  Engine engine;
  fuzz::setUp(engine);
  if (engine.loadSceneNow("Sandbox")) std::abort();
  ScenarioRunner runner(engine, dt);
  (void)runner.runText("fuzz.scenario", text);
  return 0;
}
