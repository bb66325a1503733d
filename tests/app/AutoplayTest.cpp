#include "app/Autoplay.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "core/Engine.hpp"
#include "progress/Preferences.hpp"
#include "support/HeadlessGame.hpp"
#include "system/SettingsStore.hpp"

namespace wr {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

const fs::path source = WR_SOURCE_DIR;

struct TempDir {
  fs::path path;
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "wr-autoplay-XXXXXX").string();
    if (mkdtemp(pattern.data())) path = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// The real scenes and plans on an in-memory store, as the game runs them headless.
class AutoplayTest : public ::testing::Test {
protected:
  void SetUp() override { setUpHeadlessGame(engine); }

  Autoplay::Result play(int from, int levels, fs::path plans = source / "scenarios/autoplay") {
    Autoplay::Options o;
    o.from = from;
    o.levels = levels;
    o.plans = std::move(plans);
    return Autoplay(engine, o, out).run();
  }
  int stored(const char* key) { return engine.store().getInt(key, -1); }

  Engine engine;
  std::ostringstream out;
};

TEST(AutoplayVerbs, OnlyThePlayersControlsAndWaitingArePlanVerbs) {
  for (const char* v :
       {"press", "toggle", "pedal", "key", "drive", "sweep", "frames", "seconds", "until", "expect", "mark"})
    EXPECT_TRUE(Autoplay::playerVerb(v)) << v;
  for (const char* v : {"set", "call", "teleport", "store", "scene", "activate", "deactivate", "option", "wait", ""})
    EXPECT_FALSE(Autoplay::playerVerb(v)) << v;
}

TEST(AutoplayPlans, AreFoundBesideTheScenes) {
  EXPECT_EQ(Autoplay::findPlans(source / "scenes"), source / "scenarios/autoplay");
  // No fallback into the tree the program was built from: a shipped program knows no such place.
  EXPECT_EQ(Autoplay::findPlans("/nonexistent/scenes"), fs::path("/nonexistent/scenarios/autoplay"));
}

TEST_F(AutoplayTest, AFreshGameThroughConsentMenuAndSelectionCompletesTwoLevels) {
  auto r = play(1, 2);
  ASSERT_TRUE(r.ok()) << r.failure;
  ASSERT_EQ(r.levels.size(), 2u);
  EXPECT_EQ(r.completed(), 2);
  EXPECT_FALSE(r.gameComplete);
  EXPECT_EQ(stored("PolicyAgreed"), 1);
  EXPECT_EQ(stored("levelUnlock"), 3);
  EXPECT_EQ(stored("level"), 2);
  for (const auto& l : r.levels) {
    EXPECT_GT(l.gameSeconds, 0);
    EXPECT_LT(l.gameSeconds, l.countdown);
  }
  // Game time covers the launch scene's 3 s, the loading screen's 2 s and both levels.
  EXPECT_GT(r.gameSeconds, 5 + r.levels[0].gameSeconds + r.levels[1].gameSeconds);
  EXPECT_THAT(out.str(), HasSubstr("level 1: completed, "));
  EXPECT_THAT(out.str(), HasSubstr("autoplay: 2 of 2 levels completed; "));
}

// The eighth visit to the menu opens the rate prompt over it: the player says later and plays on.
TEST_F(AutoplayTest, TheRatePromptOfTheEighthVisitIsAnsweredAsAPlayerWould) {
  engine.store().setInt("rateUs", 7);
  auto r = play(1, 1);
  ASSERT_TRUE(r.ok()) << r.failure;
  EXPECT_EQ(r.completed(), 1);
  EXPECT_EQ(stored("rateUs"), 8);
  EXPECT_TRUE(engine.log().lines().end() !=
              std::find(engine.log().lines().begin(), engine.log().lines().end(), "in rateus"));
}

TEST_F(AutoplayTest, FromTheEighthLevelItReachesTheGameCompletePanel) {
  auto r = play(8, 0);
  ASSERT_TRUE(r.ok()) << r.failure;
  EXPECT_EQ(r.completed(), 2);
  EXPECT_TRUE(r.gameComplete);
  EXPECT_EQ(stored("levelUnlock"), 9);
  EXPECT_EQ(stored("level"), 9);
  EXPECT_THAT(out.str(), HasSubstr(", game complete; "));
}

TEST_F(AutoplayTest, ALaterStartNeverLocksLevelsThatWereOpen) {
  engine.store().setInt("levelUnlock", 7);
  auto r = play(3, 1);
  ASSERT_TRUE(r.ok()) << r.failure;
  EXPECT_EQ(stored("levelUnlock"), 7);
  EXPECT_EQ(stored("level"), 3);
}

// The browser's loop steps the game itself and hands each frame to the autoplay, which plays
// on from there to the level's end.
TEST_F(AutoplayTest, ACallersFrameLoopPlaysTheSameGameAsRun) {
  Autoplay::Options o;
  o.levels = 1;
  o.plans = source / "scenarios/autoplay";
  Autoplay autoplay(engine, o, out);
  autoplay.start();
  long frames = 0;
  for (; autoplay.busy() && frames < 100000; ++frames) {
    engine.step(o.dt);
    autoplay.afterFrame();
  }
  const Autoplay::Result& r = autoplay.result();
  ASSERT_TRUE(r.ok()) << r.failure;
  EXPECT_EQ(r.completed(), 1);
  EXPECT_EQ(stored("levelUnlock"), 2);
  EXPECT_NEAR(r.gameSeconds, double(frames) * o.dt, 1e-6);
  EXPECT_THAT(out.str(), HasSubstr("autoplay: 1 of 1 levels completed; "));
}

TEST_F(AutoplayTest, AStuckLevelIsReportedWithItsPlanLineAndEndsTheRun) {
  TempDir plans;
  fs::copy(source / "scenarios/autoplay", plans.path);
  // Closes the panels and waits for a completion that never comes.
  std::ofstream(plans.path / "level1.plan") << "press Canvas/StoryPanel/Close\n"
                                               "press Canvas/InfoPanel/Close\n"
                                               "until active Canvas/LevelComplete within 1\n";
  auto r = play(1, 0, plans.path);
  EXPECT_FALSE(r.ok());
  ASSERT_EQ(r.levels.size(), 1u);
  EXPECT_FALSE(r.levels[0].completed);
  EXPECT_NEAR(r.levels[0].gameSeconds, 1, 0.1);
  EXPECT_THAT(r.failure, HasSubstr("level1.plan:3: "));
  EXPECT_THAT(out.str(), HasSubstr("level 1: not completed"));
  EXPECT_THAT(out.str(), HasSubstr("autoplay: 0 of 9 levels completed; "));
}

TEST_F(AutoplayTest, APlanThatSetsFieldsIsRefusedBeforeItRuns) {
  TempDir plans;
  fs::copy(source / "scenarios/autoplay", plans.path);
  std::ofstream(plans.path / "frontend.plan") << "frames 1\nset Tractor AttachedDttached.isLevelCompleted true\n";
  auto r = play(1, 0, plans.path);
  EXPECT_FALSE(r.ok());
  EXPECT_THAT(r.failure, HasSubstr("frontend.plan:2: `set` is not one of the player's controls"));
  EXPECT_EQ(engine.frameCount(), 0u);
  EXPECT_TRUE(r.levels.empty());
}

// The game as its own process, killed without warning in the middle of level 7.
struct Child {
  pid_t pid = -1;
  FILE* out = nullptr;
};

Child start(const std::vector<std::string>& args) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  Child c;
  c.pid = fork();
  if (c.pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(fds[1]);
  // Once the reader stops, the child blocks after filling this pipe and its own output buffer:
  // a few kilobytes, far less than the 50 kB that level 7 writes (its cart logs its speed every frame).
  fcntl(fds[0], F_SETPIPE_SZ, 4096);
  c.out = fdopen(fds[0], "r");
  return c;
}

int finish(Child& c) {
  int status = 0;
  waitpid(c.pid, &status, 0);
  if (c.out) fclose(c.out);
  return status;
}

TEST(AutoplayProcess, AKillInTheMiddleOfALevelKeepsEveryLevelUnlockedBeforeIt) {
  const fs::path game = fs::read_symlink("/proc/self/exe").parent_path() / "wheatroad";
  ASSERT_TRUE(fs::exists(game)) << game;
  TempDir data;
  // Verbose: the debug lines say when level 7 begins, and their bulk fills the pipe.
  const std::vector<std::string> args = {game.string(), "--headless", "--autoplay",
                                         "--verbose",   "--data-dir", data.path.string()};

  Child first = start(args);
  ASSERT_GT(first.pid, 0);
  char line[4096];
  bool killed = false;
  while (fgets(line, sizeof line, first.out)) {
    if (std::string(line) == "level 7\n") {
      kill(first.pid, SIGKILL);
      killed = true;
      break;
    }
  }
  int status = finish(first);
  ASSERT_TRUE(killed) << "the run never started level 7";
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  {
    auto store = SettingsStore::open(data.path / "settings.db", [](const std::string&) {});
    EXPECT_EQ(store->getInt("levelUnlock", -1), 7);
    EXPECT_EQ(store->getInt("level", -1), 7);
    EXPECT_EQ(store->getInt("PolicyAgreed", -1), 1);
  }

  // Started again, the game reads the same progress and plays on it.
  std::vector<std::string> again = args;
  again.insert(again.end(), {"--levels", "1"});
  Child second = start(again);
  std::string output;
  while (fgets(line, sizeof line, second.out)) output += line;
  status = finish(second);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  EXPECT_THAT(output, HasSubstr("autoplay: 1 of 1 levels completed"));
  EXPECT_THAT(output, ::testing::Not(HasSubstr("damaged")));
  auto store = SettingsStore::open(data.path / "settings.db", [](const std::string&) {});
  EXPECT_EQ(store->getInt("levelUnlock", -1), 7);
}

}  // namespace
}  // namespace wr
