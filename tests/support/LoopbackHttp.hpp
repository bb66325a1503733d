#pragma once
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace wr {

// An HTTP server on a free 127.0.0.1 port, serving from its own thread, for tests and
// benchmarks. Its owner adds routes to server() before start(), and calls stop() first in
// its own destructor, after letting go of any answer it holds, so that no route outlives the
// state it uses.
class LoopbackHttp {
public:
  httplib::Server& server() { return svr_; }
  void start() {
    port_ = svr_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { svr_.listen_after_bind(); });
  }
  void stop() {
    if (!thread_.joinable()) return;
    if (port_ > 0)
      while (!svr_.is_running()) std::this_thread::yield();  // a stop before the loop starts is lost
    svr_.stop();
    thread_.join();
  }
  ~LoopbackHttp() { stop(); }
  std::string root() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
  httplib::Server svr_;
  int port_ = 0;
  std::thread thread_;
};

// A TCP socket bound to a free port on loopback; `port` says which.
inline int boundLoopbackSocket(int& port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  bind(s, reinterpret_cast<sockaddr*>(&a), len);
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return s;
}

// A port on loopback that nothing listens on: bound for a moment, then given back.
inline int closedPort() {
  int port = 0;
  close(boundLoopbackSocket(port));
  return port;
}

}  // namespace wr
