#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace wr {

// Holds loopback-server answers open until the test lets them go: routes wait() on it from
// the server's threads, the owner open()s it, at the latest before it stops the server.
class Gate {
public:
  // Blocks until the gate opens or `limit` passes (a stuck test then ends instead of
  // hanging); true if it opened.
  bool wait(std::chrono::milliseconds limit = std::chrono::hours(1)) {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, limit, [&] { return open_; });
  }
  void open() {
    {
      std::lock_guard lock(m_);
      open_ = true;
    }
    cv_.notify_all();
  }
  void close() {
    std::lock_guard lock(m_);
    open_ = false;
  }

private:
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = false;
};

}  // namespace wr
