/*
 * Sends a line to stdout, the open log file and the kept list, as each is enabled.
 */
#include "core/Log.hpp"

namespace wr {

void Log::write(std::string line) { put(std::move(line), echo_); }

void Log::warn(std::string line) {
  std::fflush(stdout);
  put(std::move(line), true);
}

void Log::put(std::string line, bool echo) {
  if (echo) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
  }
  if (file_) {
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fputc('\n', file_);
    // Flushed line by line, so the file is current even if the program then crashes.
    std::fflush(file_);
  }
  // Last, because the move empties line.
  if (keep_) lines_.push_back(std::move(line));
}

bool Log::openFile(const std::string& path) {
  if (file_) std::fclose(file_);
  file_ = std::fopen(path.c_str(), "w");
  return file_ != nullptr;
}

Log::~Log() {
  if (file_) std::fclose(file_);
}

}  // namespace wr
