// wheatroad-promo-server: serves a folder of promotion feeds and pictures on this machine,
// with switches that make an answer slow, failing or huge, to try the game's downloads.
#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr const char* usage = R"(usage: wheatroad-promo-server --dir DIR [--port N] [--host ADDRESS]

Serves the files of DIR over plain HTTP (GET only, no folder listings). In .xml files the
text @SERVER@ becomes this server's own address, so a feed can name pictures beside it.
--port 0 picks a free port; the address is printed on start. --host defaults to 127.0.0.1.

Switches, on any address:
  ?delay_ms=N             hold the answer N milliseconds first (at most 60000)
  ?status=N               answer with status N (100 to 599) and a one-line body instead
Control paths:
  /_huge?bytes=N          N bytes (default 64 MiB, at most 1 GiB) sent without a length;
                          add &declare=1 to announce the length first
  /_redirect?to=URL       a 302 redirect to URL, whatever its scheme
)";

// The whole string has to be the number: "5x" stops short of the end, while "", " 5" and "+5" do
// not parse. Both bounds are included.
std::optional<long long> number(const std::string& s, long long lo, long long hi) {
  long long v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size() || v < lo || v > hi) return std::nullopt;
  return v;
}

// The file a request names, or nothing: no "..", no hidden names, no absolute paths and no
// symlink that leads out of the served folder.
std::optional<fs::path> resolve(const fs::path& root, const std::string& urlPath) {
  // Turns away "/" itself, so there are no listings, and makes sure rel is not empty when back()
  // is called below.
  if (urlPath.size() < 2 || urlPath[0] != '/') return std::nullopt;
  std::string rel = urlPath.substr(1);
  for (unsigned char c : rel)
    if (c < 0x20 || c == 0x7f || c == '\\') return std::nullopt;
  std::stringstream parts(rel);
  // An empty part means a doubled slash or a second leading one, and the latter would make rel
  // absolute and replace root when joined. The dot test covers ".", ".." and hidden names.
  for (std::string part; std::getline(parts, part, '/');)
    if (part.empty() || part[0] == '.') return std::nullopt;
  // getline yields no empty part after a final slash, so that case needs its own check.
  if (rel.back() == '/') return std::nullopt;
  std::error_code ec;
  // Follows symlinks to the real location and sets ec when the file does not exist.
  fs::path real = fs::canonical(root / rel, ec);
  if (ec) return std::nullopt;
  // Compares whole path components, so /srv/promo2/a does not pass for a root of /srv/promo as it
  // would with a string prefix. It relies on root being canonical too, which main sees to.
  auto [inRoot, inReal] = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
  if (inRoot != root.end() || !fs::is_regular_file(real, ec)) return std::nullopt;
  return real;
}

std::string contentType(const fs::path& p) {
  std::string ext = p.extension().string();
  // tolower is defined only for values of unsigned char and EOF, hence the parameter type.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  if (ext == ".xml") return "application/xml";
  if (ext == ".png") return "image/png";
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".txt") return "text/plain";
  return "application/octet-stream";
}

void replaceAll(std::string& s, const std::string& from, const std::string& to) {
  // The search goes on behind the inserted text, so a replacement that contains the pattern is not
  // replaced again. The pattern must not be empty, or the loop would not end.
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

// The query switches that every address takes; true when the answer has been given.
bool applySwitches(const httplib::Request& req, httplib::Response& res) {
  // The delay comes before the status so that both can be combined: ?delay_ms=2000&status=503
  // waits two seconds and then fails.
  if (req.has_param("delay_ms")) {
    auto ms = number(req.get_param_value("delay_ms"), 0, 60000);
    if (!ms) {
      res.status = 400;
      res.set_content("delay_ms takes 0 to 60000\n", "text/plain");
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(*ms));
  }
  if (req.has_param("status")) {
    auto code = number(req.get_param_value("status"), 100, 599);
    res.status = code ? int(*code) : 400;
    res.set_content(code ? "status " + std::to_string(*code) + "\n" : "status takes 100 to 599\n", "text/plain");
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::string host = "127.0.0.1", dir;
  long long port = 8080;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // An option that is last on the line has no value and falls through to the error branch at the
    // end.
    bool hasValue = i + 1 < argc;
    if (a == "--help" || a == "-h") {
      std::cout << usage;
      return 0;
    } else if (a == "--dir" && hasValue) {
      dir = argv[++i];
    } else if (a == "--host" && hasValue) {
      host = argv[++i];
    } else if (a == "--port" && hasValue) {
      auto p = number(argv[++i], 0, 65535);
      if (!p) {
        std::cerr << "wheatroad-promo-server: --port takes 0 to 65535, got `" << argv[i] << "`\n";
        return 2;
      }
      port = *p;
    } else {
      std::cerr << "wheatroad-promo-server: unknown or incomplete option `" << a << "`\n" << usage;
      return 2;
    }
  }
  std::error_code ec;
  // The overload with ec reports a missing folder through the message below instead of throwing.
  fs::path root = dir.empty() ? fs::path() : fs::canonical(dir, ec);
  if (dir.empty() || ec || !fs::is_directory(root)) {
    std::cerr << "wheatroad-promo-server: --dir must name an existing folder"
              << (dir.empty() ? "" : ", not `" + dir + "`") << "\n";
    return 2;
  }

  httplib::Server server;
  std::string self;  // "http://host:port", known once bound
  // The browser build's pages come from another origin: without this header the browser
  // hides every answer (even an error status) from them.
  server.set_default_headers({{"Access-Control-Allow-Origin", "*"}});

  server.Get("/_huge", [](const httplib::Request& req, httplib::Response& res) {
    if (applySwitches(req, res)) return;
    auto bytes = number(req.has_param("bytes") ? req.get_param_value("bytes") : "67108864", 0, 1ll << 30);
    if (!bytes) {
      res.status = 400;
      res.set_content("bytes takes 0 to 1073741824\n", "text/plain");
      return;
    }
    // Holds the size by value because the library calls it after this handler has returned. A
    // total of 100,000 is offered as 65,536 bytes and then the remaining 34,464.
    auto send = [total = size_t(*bytes)](size_t offset, httplib::DataSink& sink) {
      static const std::string block(64 * 1024, 'x');
      if (offset >= total) {
        sink.done();
        return true;
      }
      return sink.write(block.data(), std::min(block.size(), total - offset));
    };
    // An absent parameter reads as an empty string, so the length stays unannounced by default.
    if (req.get_param_value("declare") == "1")
      res.set_content_provider(size_t(*bytes), "application/octet-stream",
                               [send](size_t offset, size_t, httplib::DataSink& sink) { return send(offset, sink); });
    else
      res.set_chunked_content_provider("application/octet-stream", send);
  });

  server.Get("/_redirect", [](const httplib::Request& req, httplib::Response& res) {
    if (applySwitches(req, res)) return;
    std::string to = req.get_param_value("to");
    // The value ends up in the Location header, where a line break would start another header.
    if (to.empty() || to.find_first_of("\r\n") != std::string::npos) {
      res.status = 400;
      res.set_content("_redirect takes ?to=URL\n", "text/plain");
      return;
    }
    res.set_redirect(to, 302);
  });

  // Matches every path, so it has to be registered after the control paths: the library takes the
  // first route that fits.
  server.Get(R"(/.*)", [&](const httplib::Request& req, httplib::Response& res) {
    if (applySwitches(req, res)) return;
    auto file = resolve(root, req.path);
    if (!file) {
      res.status = 404;
      res.set_content("not found\n", "text/plain");
      return;
    }
    std::ifstream in(*file, std::ios::binary);
    // Read whole, because the replacement below can change the length that set_content announces.
    std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file->extension() == ".xml") replaceAll(body, "@SERVER@", self);
    res.set_content(body, contentType(*file));
  });

  server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
    std::printf("%s %s -> %d\n", req.method.c_str(), req.target.c_str(), res.status);
    // Shows each request at once even when the output goes to a pipe or a file.
    std::fflush(stdout);
  });

  // Binding is separate from listening so that the port is known, and can be printed, before the
  // first request is served.
  int bound = port == 0 ? server.bind_to_any_port(host) : (server.bind_to_port(host, int(port)) ? int(port) : -1);
  if (bound <= 0) {
    std::cerr << "wheatroad-promo-server: cannot listen on " << host << ":" << port << "\n";
    return 1;
  }
  self = "http://" + (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(bound);
  std::printf("wheatroad-promo-server: serving %s at %s\n", root.c_str(), self.c_str());
  std::fflush(stdout);
  // Blocks here for as long as the server runs.
  return server.listen_after_bind() ? 0 : 1;
}
