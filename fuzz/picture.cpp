// A downloaded promotion picture: the bytes are served on loopback and fetched as the
// promotion displays fetch pictures, so the game's own download and decoding path (with the
// displays' size limits) reads them, whatever decoder it uses.
#include <mutex>
#include <thread>

#include "FuzzSupport.hpp"
#include "promo/PromoFeed.hpp"
#include "system/Web.hpp"

using namespace wr;

namespace {

Engine* engine = nullptr;
LoopbackHttp* server = nullptr;
std::mutex bodyLock;
std::string body;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::keepDownloadsHome();
  server = new LoopbackHttp;
  server->server().Get("/picture", [](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(bodyLock);
    res.set_content(body, "image/png");
  });
  server->server().set_tcp_nodelay(true);  // a small answer must not wait on the peer's delayed ack
  server->server().set_keep_alive_max_count(1000000);
  server->start();
  engine = new Engine;
  fuzz::setUp(*engine);
  Web& web = Web::of(*engine);
  web.maxBodyBytes = 8u << 20;
  web.maxPictureSide = PromoFeed::maxPictureSide;
  web.maxPicturePixels = int64_t(PromoFeed::maxPictureSide) * PromoFeed::maxPictureSide;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    std::lock_guard lock(bodyLock);
    body = fuzz::text(data, size);
  }
  Web& web = Web::of(*engine);
  auto request = web.get(server->url("/picture"), Web::Kind::Picture);
  while (!request->isDone()) {
    web.poll();
    std::this_thread::yield();
  }
  if (request->ok()) {
    // A decoded picture is whole: exactly its pixels, within the limits.
    auto p = request->picture();
    if (!p || p->width <= 0 || p->height <= 0 || p->width > PromoFeed::maxPictureSide ||
        p->height > PromoFeed::maxPictureSide || p->pixels.size() != size_t(p->width) * p->height * 4)
      __builtin_trap();
  }
  return 0;
}
