#pragma once
// A promotion server that misbehaves on purpose, on a free 127.0.0.1 port, for tests and the
// network benchmark. The first part of the path picks what it does:
//   /ok/...           a good feed (three games, pictures under /ok/), an 8x8 PNG for anything else
//   /stall/...        reads the request and never answers
//   /reset/...        announces 100000 bytes, sends 1000, then resets the connection
//   /404/...          not found
//   /bigchunked/...   a 50 MB chunked body
//   /bigfeed/...      a good feed padded to the promotion feed limit (256 KiB)
//   /trickle/...      the feed or the picture, one byte every 200 ms
//   /html/...         a web page sent as image/png
//   /hugepng/...      a PNG header of 100000 x 100000 pixels
//   /bigpng/...       a real 2048 x 2048 PNG (a quarter of a second to decode)
//   /loop/...         302 to itself, forever
//   /tofile/...       302 to file:///etc/passwd
//   /pic-X/NAME.xml   a good feed whose pictures are answered as X answers them
// A feed is asked for by a path ending in ".xml"; everything else is a picture.
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/LoopbackHttp.hpp"
#include "support/PictureBytes.hpp"

namespace wr {

class HostileHttp {
public:
  static constexpr size_t feedLimit = 256u << 10;

  HostileHttp() {
    listener_ = boundLoopbackSocket(port_);
    listen(listener_, 64);
    small_ = encodePicture(true, 8, 8);
    acceptor_ = std::thread([this] { acceptAll(); });
  }
  ~HostileHttp() { stop(); }

  // Ends every answer still being given and waits for the threads that gave them.
  void stop() {
    {
      std::lock_guard lock(m_);
      if (stopping_) return;
      stopping_ = true;
      for (int s : open_) shutdown(s, SHUT_RDWR);
    }
    wake_.notify_all();
    shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    close(listener_);
    for (std::thread& t : answering_) t.join();
  }

  // The promotion server address under which every feed and picture is answered as `mode` says.
  std::string root(const std::string& mode) const { return base() + "/" + mode + "/"; }
  int asked() const { return asked_; }

private:
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

  std::string feed(const std::string& pictures, size_t padTo = 0) const {
    std::string xml = "<?xml version=\"1.0\"?>\n<games><count id=\"3\"/>";
    for (int i = 1; i <= 3; ++i) {
      std::string n = std::to_string(i);
      xml += "<game id=\"" + n + "\"><promoText>Game " + n + "</promoText><thumbURL>" + base() + "/" + pictures +
             "/pic" + n + ".png</thumbURL><Link>https://games.example/" + n + "</Link></game>\n";
    }
    // Games with a number no rotation reaches: the whole list is read and nothing more starts.
    const std::string pad =
        "<game id=\"900\"><promoText>Orchard Lane: pick, press and sell</promoText>"
        "<thumbURL>https://promo.wheatroad.example/pictures/orchard.png</thumbURL>"
        "<Link>market://details?id=com.wheatroad.orchard</Link></game>\n";
    while (xml.size() + pad.size() + 9 < padTo) xml += pad;
    return xml + "</games>\n";
  }

  void acceptAll() {
    for (;;) {
      int s = accept(listener_, nullptr, nullptr);
      std::lock_guard lock(m_);
      if (s < 0 || stopping_) {
        if (s >= 0) close(s);
        return;
      }
      open_.push_back(s);
      answering_.emplace_back([this, s] {
        answer(s);
        std::lock_guard lock(m_);
        std::erase(open_, s);
        close(s);
      });
    }
  }

  bool send(int s, const std::string& bytes) {
    for (size_t at = 0; at < bytes.size();) {
      ssize_t n = ::send(s, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (n <= 0) return false;
      at += size_t(n);
    }
    return true;
  }
  void reply(int s, const char* status, const std::string& body, const char* type, const std::string& extra = "") {
    send(s, std::string("HTTP/1.1 ") + status + "\r\nContent-Type: " + type + "\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\nConnection: close\r\n" + extra + "\r\n" + body);
  }
  // Waits as long as `d`, or less if the server stops; true if it is stopping.
  bool pause(std::chrono::milliseconds d) {
    std::unique_lock lock(m_);
    return wake_.wait_for(lock, d, [&] { return stopping_; });
  }

  void answer(int s) {
    std::string head;
    char buf[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = recv(s, buf, sizeof buf, 0);
      if (n <= 0) return;
      head.append(buf, size_t(n));
    }
    ++asked_;
    const size_t from = head.find(' ') + 1;
    const std::string path = head.substr(from, head.find(' ', from) - from);
    const size_t slash = path.find('/', 1);
    const std::string mode = path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    const bool feedAsked = path.ends_with(".xml");

    if (mode.starts_with("pic-") && feedAsked) return reply(s, "200 OK", feed(mode.substr(4)), "application/xml");
    if (mode == "ok") {
      if (feedAsked) return reply(s, "200 OK", feed("ok"), "application/xml");
      return reply(s, "200 OK", small_, "image/png");
    }
    if (mode == "bigfeed") return reply(s, "200 OK", feed("ok", feedLimit), "application/xml");
    if (mode == "stall") {
      pause(std::chrono::hours(1));
      return;
    }
    if (mode == "reset") {
      send(s, "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 100000\r\n\r\n" + std::string(1000, 'x'));
      pause(std::chrono::milliseconds(50));
      linger l{1, 0};  // closing now sends RST
      setsockopt(s, SOL_SOCKET, SO_LINGER, &l, sizeof l);
      return;
    }
    if (mode == "bigchunked") {
      if (!send(s, "HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\nTransfer-Encoding: chunked\r\n\r\n")) return;
      const std::string chunk = "10000\r\n" + std::string(65536, ' ') + "\r\n";
      for (int i = 0; i < 50 * 16; ++i)
        if (!send(s, chunk)) return;
      send(s, "0\r\n\r\n");
      return;
    }
    if (mode == "trickle") {
      const std::string body = feedAsked ? feed("ok") : small_;
      send(s, "HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\nContent-Length: " + std::to_string(body.size()) +
                  "\r\n\r\n");
      for (char c : body)
        if (!send(s, std::string(1, c)) || pause(std::chrono::milliseconds(200))) return;
      return;
    }
    if (mode == "loop") return reply(s, "302 Found", "", "text/plain", "Location: " + base() + path + "\r\n");
    if (mode == "tofile") return reply(s, "302 Found", "", "text/plain", "Location: file:///etc/passwd\r\n");
    if (mode == "html") return reply(s, "200 OK", "<html><body>not a picture</body></html>", "image/png");
    if (mode == "hugepng") return reply(s, "200 OK", pngClaiming(100000, 100000), "image/png");
    if (mode == "bigpng") {
      static const std::string big = encodePicture(true, 2048, 2048);
      return reply(s, "200 OK", big, "image/png");
    }
    reply(s, "404 Not Found", "not here", "text/plain");
  }

  int listener_ = -1;
  int port_ = 0;
  std::string small_;
  std::atomic<int> asked_{0};
  std::thread acceptor_;
  std::mutex m_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::vector<int> open_;
  std::vector<std::thread> answering_;
};

}  // namespace wr
