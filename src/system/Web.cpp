#include "system/Web.hpp"

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#include <emscripten/fetch.h>
#else
#include <arpa/inet.h>
#include <curl/curl.h>
#include <dlfcn.h>
#include <netdb.h>
#include <sys/socket.h>
#endif

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

#ifndef __EMSCRIPTEN__
#include "system/OpenLibrary.hpp"
#endif

namespace wr {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool control(char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; }

// As browsers do, spaces and control characters around an address are dropped: feeds
// written by hand often wrap it in line breaks.
std::string trimmed(const std::string& url) {
  size_t from = 0, to = url.size();
  while (from < to && control(url[from])) ++from;
  while (to > from && control(url[to - 1])) --to;
  return url.substr(from, to - from);
}

// Only web addresses reach curl; curl's own protocol list is a second lock on the same door.
bool webAddress(std::string_view url) {
  auto colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  std::string scheme;
  for (char c : url.substr(0, colon)) scheme += lower(c);
  return (scheme == "http" || scheme == "https") && url.substr(colon + 1).starts_with("//");
}

// Addresses come from the feed, so they are cut short and cleaned before they reach the log.
std::string shown(std::string_view url) {
  constexpr size_t longest = 160;
  std::string s;
  for (char c : url.substr(0, longest)) s += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
  if (url.size() > longest) s += "...";
  return s;
}

void remove(std::vector<WebRequest*>& list, WebRequest* r) { std::erase(list, r); }

// Runs `job` on a thread of its own, counted in `workers`; the browser build, which has no
// threads, and a closed engine run it at once.
template <class Workers, class Job>
void offFrame(const std::shared_ptr<Workers>& workers, Job job) {
#ifdef __EMSCRIPTEN__
  (void)workers;
#else
  {
    std::lock_guard lock(workers->m);
    if (!workers->closed) {
      ++workers->running;
      std::thread([job = std::move(job), workers]() mutable {
        {
          Job own = std::move(job);  // what it holds is gone before the engine may close
          own();
        }
        std::lock_guard lock(workers->m);
        if (--workers->running == 0) workers->idle.notify_all();
      }).detach();
      return;
    }
  }
#endif
  job();
}

// Freeing a few megabytes costs the kernel a millisecond or more: large buffers are let go
// of off the frame.
constexpr size_t largeBuffer = 1u << 20;

std::string joined(std::vector<std::string>& pieces) {
  if (pieces.size() == 1) return std::move(pieces[0]);
  size_t size = 0;
  for (const std::string& p : pieces) size += p.size();
  std::string out;
  out.reserve(size);
  for (const std::string& p : pieces) out += p;
  return out;
}

}  // namespace

// ---- requests

// A picture still decoding is left to its worker, which owns what it reads: dropping the
// request never waits for it.
WebRequest::~WebRequest() {
  if (web_) {
    web_->forget(*this);
    dropBody();
  }
}

void WebRequest::dropBody() {
  if (received_ >= largeBuffer) offFrame(web_->workers_, [pieces = std::move(pieces_)] {});
  pieces_.clear();
}

void WebRequest::fail(std::string why) {
  error_ = std::move(why);
  if (web_) dropBody();
  web_ = nullptr;
  finish();
}

double WebRequest::progress() const {
  if (ok()) return 1.0;
  if (decoding_.valid()) return std::nextafter(1.0, 0.0);  // all arrived, the picture not yet read
  double expected = expected_, received = double(received_);
  if (easy_) web_->transferred(*this, expected, received);
  if (expected <= 0) return 0.0;
  // Everything may have arrived and still fail (a bad picture): only success reads 1.
  return std::min(received / expected, std::nextafter(1.0, 0.0));
}

// ---- the system

Web::Web(Engine& engine) : log_(&engine.log()) {
  engine.addHook(Phase::FrameStart, [this] { poll(); });
}

Web::~Web() {
  for (WebRequest* r : looking_)
    r->fail("cancelled: the game closed before the download ended (" + shown(r->url_) + ")");
  for (WebRequest* r : running_) {
    stopTransfer(*r);
    r->fail("cancelled: the game closed before the download ended (" + shown(r->url_) + ")");
  }
  for (WebRequest* r : decoding_) {
    r->decoding_.wait();
    r->fail("cancelled: the game closed before the answer was read (" + shown(r->url_) + ")");
  }
  for (WebRequest* r : failing_) {
    r->web_ = nullptr;
    r->finish();
  }
  stopTransport();
  std::unique_lock lock(workers_->m);
  workers_->idle.wait(lock, [this] { return workers_->running == 0; });
  workers_->closed = true;
}

std::shared_ptr<WebRequest> Web::get(std::string url, Kind kind) {
  std::shared_ptr<WebRequest> r(new WebRequest(this, trimmed(url), kind));
  r->maxBody_ = maxBodyBytes;
  r->maxSide_ = maxPictureSide;
  r->maxPixels_ = maxPicturePixels;
  // A refused address still finishes in a later frame, as every download does.
  auto refuse = [&](std::string why) {
    r->error_ = std::move(why);
    failing_.push_back(r.get());
    return r;
  };
  if (!webAddress(r->url_)) return refuse("only http and https addresses can be downloaded: " + shown(r->url_));
  if (std::any_of(r->url_.begin(), r->url_.end(), control))
    return refuse("the address holds spaces or control characters: " + shown(r->url_));
  if (lookUpFirst(*r)) {
    looking_.push_back(r.get());
    return r;
  }
  if (std::string why = startTransfer(*r); !why.empty()) return refuse(why);
  running_.push_back(r.get());
  return r;
}

void Web::poll() {
  for (WebRequest* r : std::exchange(failing_, {})) {
    r->web_ = nullptr;
    r->finish();
  }
  if (!looking_.empty()) pollLookups();
  if (!running_.empty()) pollTransfers();
  if (!decoding_.empty()) collectDecoded();
}

void Web::finishAnswer(WebRequest& r, const std::string& error) {
  const std::string at = " (" + shown(r.url_) + ")";
  if (!error.empty()) return r.fail(error + at);
  if (r.status_ < 200 || r.status_ > 299)
    return r.fail("the server answered with status " + std::to_string(r.status_) + at);
  if (r.kind_ == Kind::Text) {
    r.body_ = joined(r.pieces_);
    r.pieces_.clear();
    r.web_ = nullptr;
    return r.finish();
  }

  // The worker owns the body it reads, so the request may go while it works.
  auto read = std::make_shared<std::promise<WebRequest::Read>>();
  r.decoding_ = read->get_future();
  offFrame(workers_,
           [read, kind = r.kind_, pieces = std::move(r.pieces_), side = r.maxSide_, pixels = r.maxPixels_]() mutable {
             WebRequest::Read out;
             std::string body = joined(pieces);
             pieces.clear();
             if (kind == Kind::Picture) {
               out.picture = decodePicture(body, side, pixels);
             } else {
               out.document = std::make_shared<const XmlDocument>(XmlDocument::parse(body));
               out.text = std::move(body);
             }
             read->set_value(std::move(out));
           });
  r.pieces_.clear();
  decoding_.push_back(&r);
}

void Web::collectDecoded() {
  std::vector<WebRequest*> ready;
  for (WebRequest* r : decoding_)
    if (r->decoding_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) ready.push_back(r);
  for (WebRequest* r : ready) {
    remove(decoding_, r);
    WebRequest::Read read = r->decoding_.get();
    if (r->kind_ == Kind::Xml) {
      r->body_ = std::move(read.text);
      r->document_ = std::move(read.document);
    } else if (DecodedPicture& d = read.picture; !d.error.empty()) {
      r->fail(d.error + " (" + shown(r->url_) + ")");
      continue;
    } else {
      // Whoever drops the last copy of a large picture does not pay for freeing its pixels.
      std::shared_ptr<Texture> t(new Texture, [workers = workers_](Texture* t) {
        if (t->pixels.size() >= largeBuffer) offFrame(workers, [pixels = std::move(t->pixels)] {});
        delete t;
      });
      t->name = r->url_;
      t->width = d.width;
      t->height = d.height;
      t->pixels = std::move(d.pixels);
      r->picture_ = std::move(t);
    }
    r->web_ = nullptr;
    r->finish();
  }
}

void Web::forget(WebRequest& r) {
  if (r.easy_) stopTransfer(r);
  remove(looking_, &r);
  remove(running_, &r);
  remove(failing_, &r);
  remove(decoding_, &r);
}

// ---- the transport: curl, its transfers moved on at each frame start

#ifndef __EMSCRIPTEN__

namespace {
CURLM* multi(void* m) { return static_cast<CURLM*>(m); }
CURL* easy(void* e) { return static_cast<CURL*>(e); }

// libcurl is opened with the first download rather than at start: it and what it pulls in (TLS,
// HTTP/2, LDAP, Kerberos) are most of what the program would otherwise load before main, and a
// run that downloads nothing (--help, a scenario, a server) never needs it.
struct Curl {
  decltype(&curl_easy_cleanup) easy_cleanup;
  decltype(&curl_easy_getinfo) easy_getinfo;
  decltype(&curl_easy_init) easy_init;
  decltype(&curl_easy_pause) easy_pause;
  decltype(&curl_easy_setopt) easy_setopt;
  decltype(&curl_easy_strerror) easy_strerror;
  decltype(&curl_multi_add_handle) multi_add_handle;
  decltype(&curl_multi_cleanup) multi_cleanup;
  decltype(&curl_multi_info_read) multi_info_read;
  decltype(&curl_multi_init) multi_init;
  decltype(&curl_multi_perform) multi_perform;
  decltype(&curl_multi_remove_handle) multi_remove_handle;
};
const Curl* curl = nullptr;  // once loaded; every transfer starts after that

const Curl* loadCurl(Log& log) {
  static const Curl* loaded = [&log]() -> const Curl* {
    void* lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      log.warn(std::string("downloads: libcurl cannot be loaded (") + dlerror() + "); nothing will download");
      return nullptr;
    }
    static Curl c;
    decltype(&curl_global_init) globalInit = nullptr;
    const bool ok = bindSymbols(
        lib, "curl_global_init", globalInit, "curl_easy_cleanup", c.easy_cleanup, "curl_easy_getinfo", c.easy_getinfo,
        "curl_easy_init", c.easy_init, "curl_easy_pause", c.easy_pause, "curl_easy_setopt", c.easy_setopt,
        "curl_easy_strerror", c.easy_strerror, "curl_multi_add_handle", c.multi_add_handle, "curl_multi_cleanup",
        c.multi_cleanup, "curl_multi_info_read", c.multi_info_read, "curl_multi_init", c.multi_init,
        "curl_multi_perform", c.multi_perform, "curl_multi_remove_handle", c.multi_remove_handle);
    if (!ok || globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      log.warn("downloads: this libcurl.so.4 lacks what the game uses; nothing will download");
      return nullptr;
    }
    return &c;
  }();
  return loaded;
}
}  // namespace

void Web::startTransport(Log& log) {
  if (std::exchange(transportTried_, true)) return;
  curl = loadCurl(log);
  if (curl) multi_ = curl->multi_init();
}

// What a look-up of ours hands over; the thread that looks keeps it alive on its own, so a
// request dropped (or a game closed) during a slow look-up never waits for it.
struct HostLookup {
  std::mutex m;
  bool done = false;
  bool found = false;
  std::string host;
  double started = 0;  // ms on the steady clock
  double limit = 0;    // ms the look-up may take, as curl would allow it
};

namespace {
double nowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The host of a web address: after "//", before the path, without user or port.
std::string hostOf(std::string_view url) {
  url = url.substr(url.find("//") + 2);
  url = url.substr(0, url.find_first_of("/?#"));
  if (size_t at = url.rfind('@'); at != std::string_view::npos) url = url.substr(at + 1);
  if (url.starts_with('[')) return std::string(url.substr(0, url.find(']') + 1));
  return std::string(url.substr(0, url.find(':')));
}

// Numbers need no look-up, and through a proxy it is the proxy that curl looks up.
bool needsLookup(const std::string& host) {
  if (host.empty() || host.starts_with('[')) return false;
  in_addr number;
  if (inet_pton(AF_INET, host.c_str(), &number) == 1) return false;
  for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
    if (const char* set = std::getenv(v); set && *set) return false;
  return true;
}
}  // namespace

bool Web::lookUpFirst(WebRequest& r) {
  if (transportTried_ || curl) return false;
  std::string host = hostOf(r.url_);
  if (!needsLookup(host)) return false;
  auto lookup = std::make_shared<HostLookup>();
  lookup->host = std::move(host);
  lookup->started = nowMs();
  long limit = 0;
  for (long t : {connectTimeoutMs, totalTimeoutMs})
    if (t > 0 && (limit == 0 || t < limit)) limit = t;
  lookup->limit = double(limit > 0 ? limit : 300'000);  // curl's own when neither is set
  std::thread([lookup] {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const bool ok = getaddrinfo(lookup->host.c_str(), nullptr, &hints, &found) == 0;
    if (found) freeaddrinfo(found);
    std::lock_guard lock(lookup->m);
    lookup->done = true;
    lookup->found = ok;
  }).detach();
  r.lookup_ = std::move(lookup);
  return true;
}

// A host that is found starts the transfer, loading libcurl; one that is not fails with
// curl's own words, so the log reads the same either way.
void Web::pollLookups() {
  const double now = nowMs();
  for (WebRequest* r : std::vector<WebRequest*>(looking_)) {
    std::shared_ptr<HostLookup> l = r->lookup_;
    bool done, found;
    {
      std::lock_guard lock(l->m);
      done = l->done;
      found = l->found;
    }
    const double took = now - l->started;
    if (!done && took <= l->limit) continue;
    remove(looking_, r);
    r->lookup_.reset();
    if (!done) {
      finishAnswer(*r, "Resolving timed out after " + std::to_string(long(took)) + " milliseconds");
    } else if (!found) {
      finishAnswer(*r, "Could not resolve host: " + l->host);
    } else if (std::string why = startTransfer(*r); !why.empty()) {
      r->fail(why);
    } else {
      running_.push_back(r);
    }
  }
}

void Web::stopTransport() {
  if (multi_) curl->multi_cleanup(multi(multi_));
}

void Web::stopTransfer(WebRequest& r) {
  curl->multi_remove_handle(multi(multi_), easy(r.easy_));
  curl->easy_cleanup(easy(r.easy_));
  r.easy_ = nullptr;
}

void Web::transferred(const WebRequest& r, double& expected, double&) const {
  curl_off_t length = -1;
  if (curl->easy_getinfo(easy(r.easy_), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK)
    expected = double(length);
}

std::string Web::startTransfer(WebRequest& request) {
  WebRequest* r = &request;
  startTransport(*log_);
  CURL* e = multi_ ? curl->easy_init() : nullptr;
  if (!e) return "downloads are not available on this machine (" + shown(r->url_) + ")";

  curl->easy_setopt(e, CURLOPT_URL, r->url_.c_str());
  curl->easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl->easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl->easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl->easy_setopt(e, CURLOPT_MAXREDIRS, maxRedirects);
  curl->easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs);
  curl->easy_setopt(e, CURLOPT_TIMEOUT_MS, totalTimeoutMs);
  curl->easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(std::min<size_t>(maxBodyBytes, LLONG_MAX)));
  curl->easy_setopt(e, CURLOPT_USERAGENT, userAgent.c_str());
  curl->easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  // A download dropped while its host name is looked up must not wait for the lookup.
  curl->easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);
  // A small socket buffer: the kernel holds little for a paused transfer, and a connection
  // dropped with its buffer full (a body over the limit) closes at once.
  curl->easy_setopt(
      e, CURLOPT_SOCKOPTFUNCTION, +[](void*, curl_socket_t s, curlsocktype) {
        int bytes = 128 << 10;
        setsockopt(s, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
        return int(CURL_SOCKOPT_OK);
      });
  curl->easy_setopt(e, CURLOPT_WRITEFUNCTION, &Web::onBody);
  curl->easy_setopt(e, CURLOPT_WRITEDATA, r);
  curl->easy_setopt(e, CURLOPT_ERRORBUFFER, r->curlError_);
  curl->easy_setopt(e, CURLOPT_PRIVATE, r);
  if (curl->multi_add_handle(multi(multi_), e) != CURLM_OK) {
    curl->easy_cleanup(e);
    return "the download could not be started (" + shown(r->url_) + ")";
  }
  r->easy_ = e;
  return "";
}

size_t Web::onBody(char* data, size_t size, size_t count, void* request) {
  auto& r = *static_cast<WebRequest*>(request);
  size_t bytes = size * count;
  // A length the server announced is checked before the body; this catches the rest, in
  // the first piece that crosses the limit.
  if (bytes > r.maxBody_ - r.received_) {
    r.tooLarge_ = true;
    return 0;
  }
  // curl keeps a piece it was told to wait with, and gives it again once the transfer goes on.
  Web& web = *r.web_;
  if (web.readThisFrame_ >= web.maxBytesPerFrame) {
    r.paused_ = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  web.readThisFrame_ += bytes;
  constexpr size_t piece = 64u << 10;  // below the size malloc maps on its own, so cheap to free
  if (r.pieces_.empty() || r.pieces_.back().capacity() - r.pieces_.back().size() < bytes)
    r.pieces_.emplace_back().reserve(std::max(piece, bytes));
  r.pieces_.back().append(data, bytes);
  r.received_ += bytes;
  return bytes;
}

void Web::pollTransfers() {
  readThisFrame_ = 0;
  for (WebRequest* r : std::vector<WebRequest*>(running_))
    if (r->paused_) {
      r->paused_ = false;
      curl->easy_pause(easy(r->easy_), CURLPAUSE_CONT);  // may hand over what it kept at once
    }
  int active = 0;
  curl->multi_perform(multi(multi_), &active);
  int queued = 0;
  while (CURLMsg* m = curl->multi_info_read(multi(multi_), &queued)) {
    if (m->msg != CURLMSG_DONE) continue;
    CURL* e = m->easy_handle;
    CURLcode code = m->data.result;  // the message dies with its handle
    char* owner = nullptr;
    curl->easy_getinfo(e, CURLINFO_PRIVATE, &owner);
    finishTransfer(*reinterpret_cast<WebRequest*>(owner), code);
  }
}

void Web::finishTransfer(WebRequest& r, int result) {
  CURL* e = easy(r.easy_);
  auto code = CURLcode(result);
  curl->easy_getinfo(e, CURLINFO_RESPONSE_CODE, &r.status_);
  curl_off_t length = -1;
  if (curl->easy_getinfo(e, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK) r.expected_ = double(length);
  curl->multi_remove_handle(multi(multi_), e);
  curl->easy_cleanup(e);
  r.easy_ = nullptr;
  remove(running_, &r);

  if (code == CURLE_FILESIZE_EXCEEDED || (code == CURLE_WRITE_ERROR && r.tooLarge_))
    return finishAnswer(r, "the answer is larger than the limit of " + std::to_string(r.maxBody_) + " bytes");
  if (code == CURLE_TOO_MANY_REDIRECTS) return finishAnswer(r, "too many redirects");
  if (code == CURLE_UNSUPPORTED_PROTOCOL)
    return finishAnswer(r, "redirected to an address that is not http or https, refused");
  if (code != CURLE_OK) return finishAnswer(r, r.curlError_[0] ? std::string(r.curlError_) : curl->easy_strerror(code));
  finishAnswer(r, "");
}

#else  // the browser's fetch: it runs between frames, and each frame start takes what ended

namespace {
emscripten_fetch_t* fetchOf(void* f) { return static_cast<emscripten_fetch_t*>(f); }
// Set by the browser when a fetch ends, read at the next frame start.
void onFetchEnd(emscripten_fetch_t* f) { f->userData = nullptr; }
}  // namespace

void Web::startTransport(Log&) {}
void Web::stopTransport() {}
bool Web::lookUpFirst(WebRequest&) { return false; }
void Web::pollLookups() {}

void Web::stopTransfer(WebRequest& r) {
  emscripten_fetch_t* f = fetchOf(r.easy_);
  // This emscripten's close frees the fetch but leaves its request running, and the answer
  // would later be written into the freed memory: the request is stopped, deaf, first.
  if (f->userData) {
    EM_ASM(
        {
          var xhr = Fetch.xhrs[$0 - 1];
          if (xhr) {
            xhr.onload = xhr.onerror = xhr.ontimeout = xhr.onprogress = xhr.onreadystatechange = null;
            xhr.abort();
          }
        },
        f->id);
  }
  emscripten_fetch_close(f);
  r.easy_ = nullptr;
}

void Web::transferred(const WebRequest& r, double& expected, double& received) const {
  const emscripten_fetch_t* f = fetchOf(r.easy_);
  if (f->totalBytes > 0) expected = double(f->totalBytes);
  received = double(f->dataOffset + f->numBytes);
}

std::string Web::startTransfer(WebRequest& r) {
  emscripten_fetch_attr_t attr;
  emscripten_fetch_attr_init(&attr);
  std::strcpy(attr.requestMethod, "GET");
  // Straight to the network: without REPLACE each fetch first looks in emscripten's own
  // IndexedDB cache, and a download given up during that look (a menu left at once) would be
  // freed before its request exists, which then starts from the freed memory.
  attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY | EMSCRIPTEN_FETCH_REPLACE;
  attr.onsuccess = onFetchEnd;
  attr.onerror = onFetchEnd;
  // The browser's own time-out cannot be told from a refused connection: the frame start
  // keeps the clock instead. Redirects and the User-Agent are the browser's business.
  attr.timeoutMSecs = 0;
  attr.userData = &r;
  emscripten_fetch_t* f = emscripten_fetch(&attr, r.url_.c_str());
  if (!f) return "the download could not be started (" + shown(r.url_) + ")";
  r.easy_ = f;
  r.started_ = emscripten_get_now();
  return "";
}

void Web::pollTransfers() {
  double now = emscripten_get_now();
  for (WebRequest* r : std::vector<WebRequest*>(running_)) {
    emscripten_fetch_t* f = fetchOf(r->easy_);
    bool ended = f->userData == nullptr;
    auto stop = [&](std::string why) {
      stopTransfer(*r);
      remove(running_, r);
      finishAnswer(*r, why);
    };
    if (uint64_t(f->totalBytes) > r->maxBody_ || uint64_t(f->dataOffset + f->numBytes) > r->maxBody_) {
      stop("the answer is larger than the limit of " + std::to_string(r->maxBody_) + " bytes");
    } else if (!ended && totalTimeoutMs > 0 && now - r->started_ > double(totalTimeoutMs)) {
      stop("the download timed out after " + std::to_string(totalTimeoutMs) + " ms");
    } else if (ended) {
      r->status_ = f->status;
      if (f->totalBytes > 0) r->expected_ = double(f->totalBytes);
      if (r->status_ >= 200 && r->status_ <= 299) r->pieces_.assign(1, std::string(f->data, size_t(f->numBytes)));
      // Status 0 is all a page learns of a refused connection, a bad name or a server
      // that does not allow other sites to read it.
      stop(r->status_ == 0 ? "the download failed: no answer the page may read (no server, or no CORS header)" : "");
    }
  }
}

#endif

}  // namespace wr
