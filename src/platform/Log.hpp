#pragma once
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace wr {

// The debug log: plain lines, no levels. Lines are kept in memory so that scenarios can
// check what the game said; headless runs echo to stdout.
class Log {
public:
  void write(std::string line);
  void echoToStdout(bool on) { echo_ = on; }
  // Off for a player's session: nothing reads the lines back, and a game left running for
  // hours must not grow with every frame's line. They still go to stdout and the file.
  void keepLines(bool on) { keep_ = on; }
  bool openFile(const std::string& path);  // false if the file cannot be opened
  const std::vector<std::string>& lines() const { return lines_; }
  size_t size() const { return lines_.size(); }
  ~Log();

private:
  std::vector<std::string> lines_;
  bool echo_ = false;
  bool keep_ = true;
  std::FILE* file_ = nullptr;
};

}  // namespace wr
