#pragma once
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace wr {

// The debug log: plain lines, no levels. Every line is kept in memory so that
// scenarios can check what the game said; headless runs echo to stdout.
class Log {
public:
  void write(std::string line);
  void echoToStdout(bool on) { echo_ = on; }
  bool openFile(const std::string& path);  // false if the file cannot be opened
  const std::vector<std::string>& lines() const { return lines_; }
  size_t size() const { return lines_.size(); }
  ~Log();

private:
  std::vector<std::string> lines_;
  bool echo_ = false;
  std::FILE* file_ = nullptr;
};

}  // namespace wr
