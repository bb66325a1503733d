// Frame cost of the download system: an idle frame, frames with answers held open by a
// slow loopback server, and frames while answers trickle in a kilobyte at a time.
#include <httplib.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/Gate.hpp"
#include "support/LoopbackHttp.hpp"
#include "system/Web.hpp"

namespace wr {
namespace {

// /hold answers only when the benchmark ends; /trickle sends 1 KiB every millisecond.
class SlowServer {
public:
  SlowServer() {
    http_.server().new_task_queue = [] { return new httplib::ThreadPool(80); };
    http_.server().Get("/hold", [this](const auto&, auto& res) {
      closing_.wait();
      res.set_content("held", "text/plain");
    });
    http_.server().Get("/trickle", [this](const auto&, auto& res) {
      res.set_chunked_content_provider("text/plain", [this](size_t offset, httplib::DataSink& sink) {
        static const std::string block(1024, 'x');
        if (closing_.wait(std::chrono::milliseconds(1)) || offset >= (256u << 10)) {
          sink.done();
          return true;
        }
        return sink.write(block.data(), block.size());
      });
    });
    http_.start();
  }
  ~SlowServer() {
    closing_.open();
    http_.stop();
  }
  std::string url(const char* path) const { return http_.url(path); }

private:
  LoopbackHttp http_;
  Gate closing_;
};

void BM_FrameWithoutDownloads(benchmark::State& state) {
  Engine e;
  Web::of(e);
  for (auto _ : state) e.step(1.0 / 60);
}
BENCHMARK(BM_FrameWithoutDownloads)->Unit(benchmark::kMicrosecond);

// Frames while N downloads wait on answers that do not come.
void BM_FrameWithHeldDownloads(benchmark::State& state) {
  SlowServer server;
  std::vector<std::shared_ptr<WebRequest>> held;
  {
    Engine e;
    Web& web = Web::of(e);
    for (int i = 0; i < state.range(0); ++i) held.push_back(web.get(server.url("/hold")));
    for (int i = 0; i < 60; ++i) e.step(1.0 / 60);  // let the connections open
    for (auto _ : state) e.step(1.0 / 60);
    state.counters["in_flight"] = double(web.inFlight());
  }
}
BENCHMARK(BM_FrameWithHeldDownloads)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);

// Frames while N downloads receive data; a finished one is started again.
void BM_FrameWithTricklingDownloads(benchmark::State& state) {
  SlowServer server;
  std::vector<std::shared_ptr<WebRequest>> running;
  {
    Engine e;
    Web& web = Web::of(e);
    web.totalTimeoutMs = 0;  // no limit: a download lasts as long as the server sends
    for (int i = 0; i < state.range(0); ++i) running.push_back(web.get(server.url("/trickle")));
    double bytes = 0;
    for (auto _ : state) {
      e.step(1.0 / 60);
      for (auto& r : running)
        if (r->isDone()) {
          bytes += double(r->text().size());
          r = web.get(server.url("/trickle"));
        }
    }
    state.counters["bytes"] = benchmark::Counter(bytes, benchmark::Counter::kIsRate);
  }
}
BENCHMARK(BM_FrameWithTricklingDownloads)->Arg(1)->Arg(16)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace wr
