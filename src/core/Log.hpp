#pragma once
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace wr {

// The debug log: plain lines, kept in memory so that scenarios can check what the game said,
// and written to the log file. Debug lines reach stdout only when asked for (--verbose); a
// warning, something a player should know (a damaged save, a broken scene reference), always.
class Log {
public:
  void write(std::string line);
  void warn(std::string line);
  void echoToStdout(bool on) { echo_ = on; }  // debug lines too, not only warnings
  // Off for a player's session: nothing reads the lines back, and a game left running for
  // hours must not grow with every frame's line. They still go to stdout and the file.
  void keepLines(bool on) { keep_ = on; }
  bool openFile(const std::string& path);  // false if the file cannot be opened
  // Whether a debug line goes anywhere: a line made every frame only for the log need not be
  // made when it does not.
  bool heard() const { return echo_ || keep_ || file_; }
  const std::vector<std::string>& lines() const { return lines_; }
  size_t size() const { return lines_.size(); }
  ~Log();

private:
  void put(std::string line, bool echo);
  std::vector<std::string> lines_;
  bool echo_ = false;
  bool keep_ = true;
  std::FILE* file_ = nullptr;
};

}  // namespace wr
