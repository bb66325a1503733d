/*
 * Drives the engine's downloads end to end against an HTTP server on loopback that answers in this
 * same process while the test steps the frames by hand. The fixture gives each of its tests a new
 * server and a new engine, so limits changed in one test do not reach the next. A request moves on
 * as frames are stepped: a test starts one, steps until a condition holds, then compares the text,
 * picture, error and status and the number of downloads in flight. Tests that need a download to
 * stay open ask for /hold and first wait until the server has seen it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <httplib.h>
#include <stb/stb_image_write.h>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

#include "app/Scenario.hpp"
#include "support/Gate.hpp"
#include "support/LoopbackHttp.hpp"
#include "system/Device.hpp"
#include "system/Web.hpp"

namespace wr {

// Waits for one download in a routine, as the promotion components do.
class WebWaiter : public Component {
  WR_COMPONENT(WebWaiter)
public:
  // Set before waitForIt is started, since the routine reads it. The shared ownership also keeps
  // the download going, because dropping the last owner cancels it.
  std::shared_ptr<WebRequest> request;
  bool resumed = false;
  Routine waitForIt() {
    // The routine is suspended here until the request is done, so resumed turns true only after
    // that.
    co_await done(request);
    resumed = true;
  }
};

WR_REGISTER(WebWaiter, t) { t.field("resumed", &WebWaiter::resumed); }

namespace {

using ::testing::HasSubstr;

// Pixel (x, y) of the test pictures; every pixel differs from its neighbours.
std::array<uint8_t, 4> pixelAt(int x, int y) { return {uint8_t(40 * x), uint8_t(90 * y), 7, uint8_t(255 - x)}; }

// Encodes a picture to PNG bytes in memory. Wider or higher pictures repeat a tile of 6 by 2
// pixels; a 3 by 2 picture never wraps, so the decode test can compare it with pixelAt directly.
std::string png(int w, int h) {
  std::vector<uint8_t> px;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (uint8_t c : pixelAt(x % 6, y % 2)) px.push_back(c);
  std::string out;
  // The callback appends, so the picture comes out whole in however many pieces it is handed over.
  // The last argument is the length of a row in bytes, 12 for a width of 3.
  stbi_write_png_to_func(
      [](void* to, void* data, int size) { static_cast<std::string*>(to)->append(static_cast<char*>(data), size); },
      &out, w, h, 4, px.data(), w * 4);
  return out;
}

const std::string feedText = "<games><count id=\"2\"/><game id=\"1\"><promoText>Mill</promoText></game></games>";

// An HTTP server on 127.0.0.1 in this process. It answers at once, except /hold, which
// keeps its answer until the test lets it go (or ten seconds pass, so that a frame stuck
// waiting on the network shows up as a finished download instead of a hung test).
class LoopbackServer {
public:
  LoopbackServer() {
    httplib::Server& svr = http_.server();
    svr.Get("/feed.xml", [](const auto&, auto& res) { res.set_content(feedText, "application/xml"); });
    svr.Get("/pic.png", [](const auto&, auto& res) { res.set_content(png(3, 2), "image/png"); });
    // Only 5000 pixels in all, far fewer than the 2048 x 2048 picture that does reach the decoder,
    // so it is the width that gets this one refused.
    svr.Get("/wide.png", [](const auto&, auto& res) { res.set_content(png(5000, 1), "image/png"); });
    svr.Get("/large.png", [](const auto&, auto& res) {
      // Encoded at the first request and kept for the rest of the process, so later requests do
      // not pay for it again.
      static const std::string large = png(2048, 2048);
      res.set_content(large, "image/png");
    });
    svr.Get("/mebibyte", [](const auto&, auto& res) { res.set_content(std::string(1u << 20, 'x'), "text/plain"); });
    svr.Get("/agent",
            [](const auto& req, auto& res) { res.set_content(req.get_header_value("User-Agent"), "text/plain"); });
    svr.Get(R"(/status/(\d+))", [](const auto& req, auto& res) {
      res.status = std::stoi(req.matches[1]);
      res.set_content("no", "text/plain");
    });
    // Sent in chunks and so without a length: the client can notice the excess only by counting
    // what arrives. The body is 20 blocks of 1000 bytes.
    svr.Get("/big", [](const auto&, auto& res) {
      res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
        static const std::string block(1000, 'x');
        // done() ends the body, and the comma then yields true, which tells the library that the
        // provider did not fail.
        if (offset >= 20'000) return sink.done(), true;
        return sink.write(block.data(), block.size());
      });
    });
    // The same 20,000 bytes, but set_content announces the length, so a limit can act on the
    // header alone.
    svr.Get("/big-declared", [](const auto&, auto& res) { res.set_content(std::string(20'000, 'x'), "text/plain"); });
    svr.Get("/redirect", [](const auto& req, auto& res) { res.set_redirect(req.get_param_value("to")); });
    svr.Get("/loop", [](const auto&, auto& res) { res.set_redirect("/loop"); });
    svr.Get("/hold", [this](const auto&, auto& res) {
      // Counted before the wait, so a test can tell that its request has reached the server and is
      // being held.
      ++arrived_;
      held_.wait(std::chrono::seconds(10));
      res.set_content("held", "text/plain");
    });
    // Started last, so no request is served while routes are still being added.
    http_.start();
  }
  ~LoopbackServer() {
    // The gate opens before the server stops; a handler still waiting in /hold would otherwise sit
    // out its ten seconds first.
    release();
    http_.stop();
  }
  std::string url(const std::string& path) const { return http_.url(path); }
  int holdsArrived() const { return arrived_; }
  void release() { held_.open(); }

private:
  LoopbackHttp http_;
  // Atomic because a server thread counts while the test thread reads.
  std::atomic<int> arrived_{0};
  Gate held_;
};

class WebTest : public ::testing::Test {
protected:
  Web& web() { return Web::of(*engine); }
  // A frame advances the engine by a sixtieth of a second, however much real time has passed.
  void frame() { engine->step(1.0 / 60); }
  // Frames with a little real time between them, so the server thread gets to answer;
  // bounded, so a broken download ends the test instead of hanging it.
  bool framesUntil(const std::function<bool()>& done) {
    // The condition is tested before the first frame, so nothing is stepped when it already holds.
    // With a sleep of at least 1 ms a turn, 10,000 turns give a download ten seconds or more.
    for (int i = 0; i < 10'000 && !done(); ++i) {
      frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Asks once more after the loop, so a condition with side effects runs one time more than the
    // loop alone would call it.
    return done();
  }
  // True means ended, not succeeded: a failed download is done as well, so callers check error()
  // themselves.
  bool finish(const std::shared_ptr<WebRequest>& r) {
    return framesUntil([&] { return r->isDone(); });
  }

  // Declared before the engine and therefore destroyed after it: the engine closes its downloads
  // while the server is still there.
  LoopbackServer server;
  // Held by pointer so that a test can close the engine early with reset(). After that neither
  // web() nor frame() may be called, as both dereference it.
  std::unique_ptr<Engine> engine = std::make_unique<Engine>();
};

TEST_F(WebTest, TextArrivesWholeAndIsNeverDoneInTheFrameItStarted) {
  auto r = web().get(server.url("/feed.xml"));
  // No frame has run since get, so even an answer that is already here must not show yet.
  EXPECT_FALSE(r->isDone());
  EXPECT_EQ(web().inFlight(), 1u);
  ASSERT_TRUE(finish(r));
  EXPECT_EQ(r->error(), "");
  EXPECT_EQ(r->status(), 200);
  EXPECT_EQ(r->text(), feedText);
  // Exactly 1.0 is kept for success; the failure tests expect a value below it.
  EXPECT_EQ(r->progress(), 1.0);
  EXPECT_EQ(r->picture(), nullptr);
  EXPECT_EQ(web().inFlight(), 0u);
}

TEST_F(WebTest, PictureIsDecodedToRgba) {
  auto r = web().get(server.url("/pic.png"), Web::Kind::Picture);
  ASSERT_TRUE(finish(r));
  ASSERT_EQ(r->error(), "");
  auto t = r->picture();
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->width, 3);
  ASSERT_EQ(t->height, 2);
  ASSERT_EQ(t->pixels.size(), 3u * 2 * 4);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      auto want = pixelAt(x, y);
      // Rows follow each other without padding, four bytes a pixel: pixel (2, 1) starts at byte (1
      // * 3 + 2) * 4 = 20 and holds 80, 90, 7, 253. Alpha below 255 would also reveal a decoder
      // that drops or premultiplies it.
      EXPECT_TRUE(std::equal(want.begin(), want.end(), t->pixels.begin() + (y * 3 + x) * 4)) << x << "," << y;
    }
  EXPECT_EQ(r->progress(), 1.0);
  // The picture outlives the request, for whoever shows it.
  r.reset();
  EXPECT_EQ(t->width, 3);
}

TEST_F(WebTest, RedirectsWithinTheWebAreFollowedAndTheGameNamesItself) {
  // The target is a bare path, so the client has to complete it from the address that redirected
  // it.
  auto moved = web().get(server.url("/redirect?to=/feed.xml"));
  auto agent = web().get(server.url("/agent"));
  ASSERT_TRUE(finish(moved));
  ASSERT_TRUE(finish(agent));
  EXPECT_EQ(moved->text(), feedText);
  EXPECT_EQ(agent->text(), web().userAgent);
}

// One way for a download to fail: what to ask for, which limits to set first, and how the request
// must then look.
struct Failing {
  const char* name;
  // A function rather than a string, because the table is built before any fixture exists and the
  // server's port is not known until then.
  std::function<std::string(const LoopbackServer&)> url;
  Web::Kind kind;
  std::function<void(Web&)> limits;
  const char* error;  // a part of the error text
  // The status of the last answer received: 302 when following a redirect failed, 200 when the
  // body was refused, 0 when no answer came.
  long status;
};
// Found by googletest through the namespace of Failing; without it a failing case would be printed
// as raw bytes.
void PrintTo(const Failing& c, std::ostream* os) { *os << c.name; }

class Failures : public WebTest, public ::testing::WithParamInterface<Failing> {};

auto at(const char* path) {
  return [path](const LoopbackServer& s) { return s.url(path); };
}
void defaults(Web&) {}

// Each row sets just the limit it is meant to break. The 3x2 picture has 6 pixels against a limit
// of 5, both big bodies have 20,000 bytes against 5000, and /hold keeps its answer far longer than
// the 200 ms allowed.
const Failing failing[] = {
    {"NotFound", at("/status/404"), Web::Kind::Text, defaults, "status 404", 404},
    {"ServerError", at("/status/500"), Web::Kind::Text, defaults, "status 500", 500},
    {"BodyOverTheLimit", at("/big"), Web::Kind::Text, [](Web& w) { w.maxBodyBytes = 5000; },
     "larger than the limit of 5000 bytes", 200},
    {"AnnouncedLengthOverTheLimit", at("/big-declared"), Web::Kind::Text, [](Web& w) { w.maxBodyBytes = 5000; },
     "larger than the limit of 5000 bytes", 200},
    {"RedirectToFtp", at("/redirect?to=ftp://127.0.0.1/feed.xml"), Web::Kind::Text, defaults, "not http or https", 302},
    {"RedirectToFile", at("/redirect?to=file:///etc/passwd"), Web::Kind::Text, defaults, "not http or https", 302},
    {"EndlessRedirects", at("/loop"), Web::Kind::Text, [](Web& w) { w.maxRedirects = 3; }, "too many redirects", 302},
    {"TextIsNoPicture", at("/feed.xml"), Web::Kind::Picture, defaults, "not a picture", 200},
    {"PictureTooWide", at("/wide.png"), Web::Kind::Picture, defaults, "5000x1 pixels", 200},
    {"PictureOverThePixelLimit", at("/pic.png"), Web::Kind::Picture, [](Web& w) { w.maxPicturePixels = 5; },
     "3x2 pixels", 200},
    {"AnswerTooSlow", at("/hold"), Web::Kind::Text, [](Web& w) { w.totalTimeoutMs = 200; }, "timed out", 0},
    {"NobodyListens",
     [](const LoopbackServer&) { return "http://127.0.0.1:" + std::to_string(closedPort()) + "/feed.xml"; },
     Web::Kind::Text, defaults, "connect", 0},
};

TEST_P(Failures, EndDoneWithAnErrorAndNothingElse) {
  const Failing& c = GetParam();
  // Before get, so that the limits hold for the request from its start.
  c.limits(web());
  auto r = web().get(c.url(server), c.kind);
  ASSERT_TRUE(finish(r));
  EXPECT_THAT(r->error(), HasSubstr(c.error));
  EXPECT_EQ(r->status(), c.status);
  EXPECT_LT(r->progress(), 1.0);
  EXPECT_EQ(r->picture(), nullptr);
  EXPECT_EQ(web().inFlight(), 0u);
}
// The row's name becomes the end of the test's name, so it must be unique in the table and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Web, Failures, ::testing::ValuesIn(failing),
                         [](const auto& info) { return std::string(info.param.name); });

bool curlLoaded() {
  // RTLD_NOLOAD yields a handle only if the library is already in the process. That handle still
  // counts as a reference, which dlclose gives back.
  void* lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD);
  if (lib) dlclose(lib);
  return lib != nullptr;
}

// The first downloads look their host up before libcurl is loaded (its start costs megabytes),
// and report an unknown host as curl itself would; a known one downloads as usual.
TEST_F(WebTest, AHostNobodyKnowsFailsInCurlsWordsWithoutLoadingIt) {
  const bool loadedBefore = curlLoaded();  // by an earlier test in this process
  // A machine whose name server never answers gets curl's time-out instead, sooner than the test's.
  web().connectTimeoutMs = 3000;
  // The top-level domain .invalid is reserved and never registered, so this name cannot start to
  // resolve one day.
  auto r = web().get("https://promo.wheatroad.invalid/feed.xml", Web::Kind::Xml);
  EXPECT_EQ(web().inFlight(), 1u);
  ASSERT_TRUE(finish(r));
  EXPECT_THAT(r->error(), ::testing::AnyOf(::testing::StartsWith("Resolving timed out after "),
                                           ::testing::StrEq("Could not resolve host: promo.wheatroad.invalid "
                                                            "(https://promo.wheatroad.invalid/feed.xml)")));
  EXPECT_EQ(r->document(), nullptr);
  EXPECT_EQ(web().inFlight(), 0u);
  // A library loaded by an earlier test may still be there, so the check means something only if
  // this test began without it.
  if (!loadedBefore) {
    EXPECT_FALSE(curlLoaded());
  }

  // Keeps the port and path and swaps the number for a name: cutting the prefix leaves
  // "PORT/feed.xml". This lookup succeeds, so the download goes on to load libcurl.
  const std::string byName =
      "http://localhost:" + server.url("/feed.xml").substr(std::string("http://127.0.0.1:").size());
  auto found = web().get(byName);
  ASSERT_TRUE(finish(found));
  EXPECT_EQ(found->error(), "");
  EXPECT_EQ(found->text(), feedText);
  EXPECT_TRUE(curlLoaded());
}

// No frame is stepped here: both endings have to take effect on the spot, without waiting for the
// lookup. The closed request stays readable after its engine is gone.
TEST_F(WebTest, ADownloadDroppedOrClosedWhileItsHostIsLookedUpEndsAtOnce) {
  auto dropped = web().get("https://dropped.wheatroad.invalid/");
  dropped.reset();
  EXPECT_EQ(web().inFlight(), 0u);
  auto closed = web().get("https://closed.wheatroad.invalid/");
  engine.reset();
  EXPECT_TRUE(closed->isDone());
  EXPECT_THAT(closed->error(), HasSubstr("cancelled"));
}

TEST_F(WebTest, OtherSchemesAreRefusedAtOnceAndDoneTheNextFrame) {
  for (const char* url : {"ftp://127.0.0.1/feed.xml", "file:///etc/passwd", "gopher://127.0.0.1/",
                          "javascript:alert(1)", "127.0.0.1/feed.xml", "http:/127.0.0.1/feed.xml", ""}) {
    // A refused address still gives a request, and it reports done only after a frame, in the same
    // order as a real download. The last three addresses have no scheme, a single slash and no
    // text at all.
    auto r = web().get(url);
    EXPECT_FALSE(r->isDone()) << url;
    frame();
    EXPECT_TRUE(r->isDone()) << url;
    EXPECT_THAT(r->error(), HasSubstr("only http and https")) << url;
    EXPECT_EQ(r->status(), 0) << url;
  }
  auto inside = web().get(server.url("/feed.xml?a b"));
  frame();
  EXPECT_THAT(inside->error(), HasSubstr("spaces or control characters"));
  EXPECT_EQ(web().inFlight(), 0u);
}

TEST_F(WebTest, SpaceAroundAnAddressIsDropped) {
  auto r = web().get("\n   " + server.url("/feed.xml") + " \r\n");
  EXPECT_EQ(r->url(), server.url("/feed.xml"));
  ASSERT_TRUE(finish(r));
  EXPECT_EQ(r->text(), feedText);
}

TEST_F(WebTest, RoutineWaitingForADownloadResumesWithTheClockStopped) {
  auto& w = engine->createObject("Waiter").addComponent<WebWaiter>();
  w.request = web().get(server.url("/feed.xml"));
  w.startRoutine(w.waitForIt());
  // Stops game time but not the frames, so the routine must be woken by the frame and not by the
  // clock.
  engine->setTimeScale(0);
  ASSERT_TRUE(framesUntil([&] { return w.resumed; }));
  EXPECT_EQ(w.request->text(), feedText);
  EXPECT_EQ(engine->time(), 0.0);
}

TEST_F(WebTest, FramesKeepComingWhileTheServerHoldsTheAnswer) {
  auto r = web().get(server.url("/hold"));
  // Without this the frames below could pass before the request has even reached the server and
  // would prove nothing.
  ASSERT_TRUE(framesUntil([&] { return server.holdsArrived() == 1; }));
  uint64_t before = engine->frameCount();
  // Were a frame to wait on the network, the server's ten-second guard would answer
  // first, and the download would be done before these frames are.
  for (int i = 0; i < 200; ++i) {
    frame();
    ASSERT_FALSE(r->isDone()) << "after " << i + 1 << " frames";
  }
  EXPECT_EQ(engine->frameCount(), before + 200);
  server.release();
  ASSERT_TRUE(finish(r));
  EXPECT_EQ(r->text(), "held");
}

TEST_F(WebTest, DroppingTheLastOwnerCancelsTheDownload) {
  auto held = web().get(server.url("/hold"));
  auto other = web().get(server.url("/feed.xml"));
  ASSERT_TRUE(framesUntil([&] { return server.holdsArrived() == 1; }));
  held.reset();
  // The other download may have ended during the frames above, so the count expected depends on
  // it; the dropped one must be gone in either case.
  EXPECT_EQ(web().inFlight(), other->isDone() ? 0u : 1u);
  ASSERT_TRUE(finish(other));
  EXPECT_EQ(other->text(), feedText);
}

// A scene change drops the requests of the menu it leaves: one whose picture is being
// decoded (a 2048 x 2048 picture takes a good part of a second) leaves the decode to its
// worker instead of holding the frame until it ends.
TEST_F(WebTest, DroppingARequestWhosePictureDecodesLeavesTheDecodeToItsWorker) {
  auto r = web().get(server.url("/large.png"), Web::Kind::Picture);
  // The largest double below 1.0 is what progress shows once the body is here and the picture is
  // still to be decoded.
  ASSERT_TRUE(framesUntil([&] { return r->isDone() || r->progress() == std::nextafter(1.0, 0.0); }));
  ASSERT_FALSE(r->isDone()) << r->error();
  r.reset();
  EXPECT_EQ(web().inFlight(), 0u);
  // The request is no longer in flight, yet its worker is still busy; the next line waits for it
  // to finish by itself.
  EXPECT_EQ(web().workersRunning(), 1);
  ASSERT_TRUE(framesUntil([&] { return web().workersRunning() == 0; }));
}

// A server that sends a large body as fast as loopback goes is read a bounded share a frame.
TEST_F(WebTest, ALargeBodyIsReadABoundedShareEachFrame) {
  web().maxBytesPerFrame = 64u << 10;
  auto r = web().get(server.url("/mebibyte"));
  constexpr double mebibyte = 1u << 20;
  double before = 0;
  int frames = 0;
  // The condition also does the measuring: it runs before the first frame and after each one, so
  // now - before is what one frame has read.
  ASSERT_TRUE(framesUntil([&] {
    ++frames;
    // Progress is a fraction of the announced length: 0.25 stands for 262,144 bytes. One frame may
    // add at most 64 KiB plus one 16 KiB piece, 81,920 bytes.
    double now = r->isDone() ? mebibyte : r->progress() * mebibyte;
    // curl hands the body over in pieces of at most 16 KiB: a frame takes one past its share.
    EXPECT_LE(now - before, double(web().maxBytesPerFrame + (16u << 10))) << "frame " << frames;
    before = now;
    return r->isDone();
  }));
  EXPECT_EQ(r->text().size(), size_t(mebibyte));
  EXPECT_GE(frames, 16);
}

TEST_F(WebTest, ClosingTheEngineEndsEveryDownloadWithAnError) {
  auto held = web().get(server.url("/hold"));
  // Must keep its own error; closing the engine may not replace it with the one for cancelled
  // downloads.
  auto refused = web().get("ftp://127.0.0.1/");
  ASSERT_TRUE(framesUntil([&] { return server.holdsArrived() == 1; }));
  engine.reset();
  EXPECT_TRUE(held->isDone());
  EXPECT_THAT(held->error(), HasSubstr("cancelled"));
  EXPECT_TRUE(refused->isDone());
  EXPECT_THAT(refused->error(), HasSubstr("only http and https"));
}

TEST_F(WebTest, ScenarioWaitsForDownloadsAndFailsPastItsLimit) {
  ScenarioRunner runner(*engine, 1.0 / 60);
  auto quick = web().get(server.url("/feed.xml"));
  auto passed = runner.runText("net.scenario", "downloads within 10\n");
  EXPECT_TRUE(passed.passed) << passed.message;
  EXPECT_TRUE(quick->isDone());

  auto held = web().get(server.url("/hold"));
  auto failed = runner.runText("net.scenario", "downloads within 0.2\n");
  EXPECT_FALSE(failed.passed);
  EXPECT_THAT(failed.message, HasSubstr("1 download(s) still in flight"));
  // Running out of time fails the scenario but leaves the download itself open.
  EXPECT_FALSE(held->isDone());
}

TEST(WebDevice, PlatformAndApplicationIdComeFromTheOptionsOrTheBuild) {
  Engine e;
  EXPECT_EQ(Device::platform(e), PlatformKind::Other);
  EXPECT_EQ(Device::applicationId(e), "com.wheatroad.game");
  const std::pair<const char*, PlatformKind> kinds[] = {
      {"android", PlatformKind::Android}, {"iphone", PlatformKind::IPhone}, {"other", PlatformKind::Other}};
  for (auto [word, kind] : kinds) {
    // Each option shows at the next query, although the platform was already asked for above, so
    // an answer must not be cached.
    e.setOption("platform", word);
    EXPECT_EQ(Device::platform(e), kind) << word;
  }
  e.setOption("app-id", "com.example.tester");
  EXPECT_EQ(Device::applicationId(e), "com.example.tester");
}

}  // namespace
}  // namespace wr
