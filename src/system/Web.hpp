#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/Assets.hpp"
#include "core/Engine.hpp"
#include "core/Routine.hpp"
#include "system/Picture.hpp"
#include "system/Xml.hpp"

namespace wr {

class Web;
struct HostLookup;

// One HTTP GET. A routine waits for it with `co_await done(request)`; once it is done,
// either error() says what went wrong or the body (and, for pictures and XML, what was
// read from it) is there. Dropping the last reference cancels a download still under way.
class WebRequest : public Download {
public:
  // Pictures are decoded and XML texts parsed off the main thread, before the request is done.
  enum class Kind { Text, Picture, Xml };

  WebRequest(const WebRequest&) = delete;
  WebRequest& operator=(const WebRequest&) = delete;
  ~WebRequest() override;

  const std::string& url() const { return url_; }  // as fetched: spaces around it dropped
  Kind kind() const { return kind_; }
  // Empty on success; otherwise one line for the debug log.
  const std::string& error() const { return error_; }
  bool ok() const { return isDone() && error_.empty(); }
  long status() const { return status_; }  // HTTP status of the last answer, 0 before one came
  const std::string& text() const { return body_; }
  // Exactly 1 only once the download is done without error (and, for pictures, decoded);
  // while it runs, the part of the announced length received so far.
  double progress() const;
  // The decoded picture of a done Kind::Picture download, RGBA; null otherwise. Shared so
  // that whoever shows it can keep it after dropping the request.
  std::shared_ptr<Texture> picture() const { return picture_; }
  // The parsed body of a done Kind::Xml download (which may be malformed: see its ok()); null
  // otherwise. Shared, as the picture is.
  std::shared_ptr<const XmlDocument> document() const { return document_; }

private:
  friend class Web;
  WebRequest(Web* web, std::string url, Kind kind) : web_(web), url_(std::move(url)), kind_(kind) {}
  void fail(std::string why);
  void dropBody();  // what arrived of a body no one will read

  Web* web_;
  std::string url_;
  Kind kind_;
  void* easy_ = nullptr;  // the transfer while it runs
  // Before libcurl is loaded: the host name being looked up, and when the look-up began (ms).
  std::shared_ptr<HostLookup> lookup_;
  double started_ = 0;  // ms, when the browser's fetch began
  char curlError_[256] = {};
  std::string error_;
  long status_ = 0;
  std::string body_;  // the whole body, once done
  // The body as it arrives, in pieces that are never moved or copied while it grows: one
  // joined string is made at the end, off the main thread for pictures and XML.
  std::vector<std::string> pieces_;
  size_t received_ = 0;
  size_t maxBody_ = 0;
  int maxSide_ = 0;
  int64_t maxPixels_ = 0;
  bool tooLarge_ = false;
  bool paused_ = false;   // took its share of this frame's reading; goes on at the next
  double expected_ = -1;  // announced length, when the server gave one
  // What a worker read from the body: pictures and XML are read off the main thread.
  struct Read {
    DecodedPicture picture;
    std::shared_ptr<const XmlDocument> document;
    std::string text;  // the body, given back
  };
  std::future<Read> decoding_;
  std::shared_ptr<Texture> picture_;
  std::shared_ptr<const XmlDocument> document_;
};

// Web downloads for the whole engine. Transfers run inside the frame loop: each frame
// start moves them on as far as they can go without waiting, so a slow server never
// holds a frame.
class Web : public System {
public:
  using Kind = WebRequest::Kind;

  explicit Web(Engine& engine);
  ~Web() override;
  static Web& of(Engine& e) { return e.system<Web>(); }

  // Limits for what the network may send, read when a download starts. A total
  // time-out of 0 is none.
  long connectTimeoutMs = 10'000;
  long totalTimeoutMs = 30'000;
  size_t maxBodyBytes = 8u << 20;
  long maxRedirects = 5;
  int maxPictureSide = 4096;                        // pixels, width or height
  int64_t maxPicturePixels = int64_t(4096) * 4096;  // width times height
  // Bytes all downloads together take in one frame; a transfer past it waits for the next
  // frame, so that a fast server sending a large body costs no frame more than this.
  size_t maxBytesPerFrame = 128u << 10;
  std::string userAgent = "WheatRoad/1.0";

  // Starts a GET at once; spaces and control characters around the address are dropped.
  // Anything but http and https, or an address with spaces inside, fails, done at the next frame.
  std::shared_ptr<WebRequest> get(std::string url, Kind kind = Kind::Text);
  // Downloads started and not yet done.
  size_t inFlight() const { return looking_.size() + running_.size() + failing_.size() + decoding_.size(); }
  // Workers still decoding or freeing, those of dropped requests among them; the engine waits
  // for them only when it closes.
  int workersRunning() const {
    std::lock_guard lock(workers_->m);
    return workers_->running;
  }
  // What frame start does; public for tools that run downloads without frames.
  void poll();

private:
  friend class WebRequest;
  void forget(WebRequest& r);
  // What every transfer ends in: error "" means an answer came, to be checked and decoded.
  void finishAnswer(WebRequest& r, const std::string& error);
  void collectDecoded();
  // The transport: curl natively, the browser's fetch in the browser build.
  void startTransport(Log& log);
  void stopTransport();
  // Native only: the first downloads look their host up before libcurl is loaded, so that a
  // run whose every address names no host (the placeholder promotion server) never loads it.
  bool lookUpFirst(WebRequest& r);
  void pollLookups();
  std::string startTransfer(WebRequest& r);  // "" once under way, else why not
  void stopTransfer(WebRequest& r);
  void pollTransfers();
  void transferred(const WebRequest& r, double& expected, double& received) const;
  static size_t onBody(char* data, size_t size, size_t count, void* request);
  void finishTransfer(WebRequest& r, int code);

  // Workers still running (decodes, those of dropped requests among them, and large buffers
  // being freed): the engine waits for them only when it closes, never in a frame.
  struct Workers {
    std::mutex m;
    std::condition_variable idle;
    int running = 0;
    bool closed = false;  // the engine closed: work is done where it is asked for
  };
  std::shared_ptr<Workers> workers_ = std::make_shared<Workers>();

  Log* log_;
  bool transportTried_ = false;
  void* multi_ = nullptr;
  std::vector<WebRequest*> looking_;  // host looked up before libcurl is loaded
  std::vector<WebRequest*> running_;
  std::vector<WebRequest*> failing_;   // refused before they started; done at the next frame
  std::vector<WebRequest*> decoding_;  // body arrived, still being decoded or parsed
  size_t readThisFrame_ = 0;
};

}  // namespace wr
