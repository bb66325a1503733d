#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "core/Log.hpp"

namespace wr {
namespace {

std::string readAll(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A player's session keeps no lines in memory, yet the log file still gets every one.
TEST(LogTest, LinesNotKeptStillReachTheFile) {
  auto file = std::filesystem::temp_directory_path() / ("wr-log-" + std::to_string(::getpid()) + ".txt");
  {
    Log log;
    ASSERT_TRUE(log.openFile(file.string()));
    log.write("kept");
    log.keepLines(false);
    log.write("speed=3");
    log.write("speed=4");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.lines()[0], "kept");
  }
  EXPECT_EQ(readAll(file), "kept\nspeed=3\nspeed=4\n");
  std::filesystem::remove(file);
}

// Only warnings reach stdout unless debug lines are asked for; the file and the scenarios get both.
TEST(LogTest, StdoutCarriesWarningsAndDebugLinesOnlyWhenAsked) {
  for (bool verbose : {false, true}) {
    Log log;
    log.echoToStdout(verbose);
    ::testing::internal::CaptureStdout();
    log.write("speed=1");
    log.warn("settings.db is damaged");
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, verbose ? "speed=1\nsettings.db is damaged\n" : "settings.db is damaged\n");
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"speed=1", "settings.db is damaged"}));
  }
}

}  // namespace
}  // namespace wr
