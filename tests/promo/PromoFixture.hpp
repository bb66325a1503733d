#pragma once
// What the promotion tests share: a promotion server on 127.0.0.1 inside the test process,
// feeds and pictures made in code, and small scenes with the three displays.
#include <gtest/gtest.h>
#include <httplib.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/Engine.hpp"
#include "core/GameObject.hpp"
#include "promo/CrossPromo.hpp"
#include "promo/PromoBanner.hpp"
#include "promo/PromoIcon.hpp"
#include "scene/Ui.hpp"
#include "support/Gate.hpp"
#include "support/LoopbackHttp.hpp"
#include "system/Web.hpp"

namespace wr::promotest {

constexpr double dt = 1.0 / 60;

// A w x h picture; tests tell pictures apart by their width.
inline std::string png(int w, int h = 2) {
  std::vector<uint8_t> px(size_t(w) * h * 4, 200);
  std::string out;
  stbi_write_png_to_func(
      [](void* to, void* data, int size) { static_cast<std::string*>(to)->append(static_cast<char*>(data), size); },
      &out, w, h, 4, px.data(), w * 4);
  return out;
}

// Answers GETs from a table that the test changes as it goes. A held path answers only
// once released (or after ten seconds, so that a stuck frame shows up as a finished
// download instead of a hung test).
class PromoServer {
public:
  PromoServer() {
    http_.server().Get(R"(/.*)",
                       [this](const httplib::Request& req, httplib::Response& res) { answer(req.path, res); });
    http_.start();
  }
  ~PromoServer() {
    release();
    http_.stop();
  }
  std::string root() const { return http_.root(); }
  std::string url(const std::string& path) const { return root() + path.substr(1); }

  void serve(const std::string& path, std::string body, std::string type = "application/xml", int status = 200) {
    std::lock_guard lock(m_);
    answers_[path] = {std::move(body), std::move(type), status, false, false};
  }
  // Announces `declared` bytes, sends the body and hangs up.
  void truncate(const std::string& path, std::string body, size_t declared) {
    serve(path, std::move(body));
    std::lock_guard lock(m_);
    answers_[path].truncated = true;
    declared_ = declared;
  }
  void hold(const std::string& path) {
    std::lock_guard lock(m_);
    answers_[path].held = true;
    held_.close();
  }
  void release() { held_.open(); }
  int hits(const std::string& path) {
    std::lock_guard lock(m_);
    return hits_[path];
  }

private:
  struct Answer {
    std::string body, type;
    int status = 404;
    bool held = false, truncated = false;
  };
  void answer(const std::string& path, httplib::Response& res) {
    std::unique_lock lock(m_);
    ++hits_[path];
    auto it = answers_.find(path);
    if (it == answers_.end()) {
      res.status = 404;
      res.set_content("not here", "text/plain");
      return;
    }
    if (it->second.held) {
      lock.unlock();
      held_.wait(std::chrono::seconds(10));
      lock.lock();
    }
    Answer a = answers_[path];
    res.status = a.status;
    if (a.truncated) {
      res.set_content_provider(declared_, a.type, [body = a.body](size_t offset, size_t, httplib::DataSink& sink) {
        if (offset == 0) sink.write(body.data(), body.size());
        return false;  // hang up before the announced end
      });
      return;
    }
    res.set_content(a.body, a.type);
  }

  LoopbackHttp http_;
  std::mutex m_;
  std::map<std::string, Answer> answers_;
  std::map<std::string, int> hits_;
  size_t declared_ = 0;
  Gate held_;
};

struct Game {
  std::string id, text, thumb, link;
};

inline std::string gameXml(const Game& g) {
  return "<game id=\"" + g.id + "\"><promoText>" + g.text + "</promoText><thumbURL>" + g.thumb + "</thumbURL><Link>" +
         g.link + "</Link></game>";
}
inline std::string feedXml(std::optional<std::string> count, const std::vector<Game>& games) {
  std::string x = "<?xml version=\"1.0\"?>\n<games>\n";
  if (count) x += "  <count id=\"" + *count + "\">ignored</count>\n";
  for (const Game& g : games) x += "  " + gameXml(g) + "\n";
  return x + "</games>\n";
}

// Scene objects with each display, as a scene file would place them; `extra` adds fields.
inline std::string interstitialObject(const std::string& extra = "", const std::string& name = "Promo") {
  return R"({"name": ")" + name + R"(", "components": [{"type": "Canvas", "sortOrder": 5}], "children": [
    {"name": "Interstitial", "components": [{"type": "CanvasGroup"}, {"type": "CrossPromo")" +
         extra + R"(}],
     "children": [{"name": "_t8t_title", "components": [{"type": "Text"}]},
                  {"name": "_promo512", "components": [{"type": "Picture"}]}]}]})";
}
inline std::string tileObject(const std::string& name, const std::string& type, const std::string& labelField,
                              const std::string& extra) {
  return R"({"name": ")" + name + R"(", "components": [{"type": "CanvasGroup"}, {"type": "Picture"},
    {"type": "Button", "onClick": [{"target": ")" +
         name + R"(", "call": ")" + type + R"(.goPromoGame"}]},
    {"type": ")" +
         type + R"(", ")" + labelField + R"(": ")" + name + R"(/Label", "promoImage": ")" + name + R"(")" + extra +
         R"(}],
    "children": [{"name": "Label", "components": [{"type": "Text"}]}]})";
}
inline std::string bannerObject(const std::string& extra = "", const std::string& name = "Banner") {
  return tileObject(name, "PromoBanner", "bannerText", extra);
}
inline std::string iconObject(const std::string& extra = "", const std::string& name = "Icon") {
  return tileObject(name, "PromoIcon", "gameName", extra);
}

class PromoFixture : public ::testing::Test {
protected:
  void SetUp() override {
    CrossPromo::pickGame = PromoBanner::pickGame = PromoIcon::pickGame = 0;
    engine.setOption("promo-server", server.root());
  }

  // Game k: text "Game k", a picture k + 10 pixels wide, and its own store link.
  Game game(int k) {
    std::string n = std::to_string(k);
    server.serve("/pic/" + n + ".png", png(k + 10), "image/png");
    return {n, "Game " + n, server.url("/pic/" + n + ".png"), "https://games.example/" + n};
  }
  std::vector<Game> games(int n) {
    std::vector<Game> out;
    for (int k = 1; k <= n; ++k) out.push_back(game(k));
    return out;
  }
  // The feed that the components ask for by default on this platform.
  void serveFeed(const std::string& xml) { server.serve("/Int_Plim_Google.xml", xml); }

  void load(const std::vector<std::string>& objects) {
    std::string list;
    for (const std::string& o : objects) list += (list.empty() ? "" : ",\n") + o;
    auto err = engine.loadSceneFromText("PromoScene", "{\"objects\": [" + list + "]}");
    ASSERT_FALSE(err) << *err;
  }

  // Frames with a little real time between them, so that the server thread gets to answer;
  // bounded, so that a download that never ends fails the test instead of hanging it.
  bool framesUntil(const std::function<bool()>& done, int limit = 5000) {
    for (int i = 0; i < limit; ++i) {
      engine.step(dt);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // Runs frames until no download is left: every run started so far has ended.
  bool settle(int limit = 5000) {
    return framesUntil([&] { return Web::of(engine).inFlight() == 0; }, limit);
  }

  GameObject& at(const std::string& path) {
    GameObject* o = engine.resolvePath(path);
    if (!o) throw std::runtime_error("the fixture has no object " + path);
    return *o;
  }
  template <class T>
  T& on(const std::string& path) {
    T* c = at(path).getComponent<T>();
    if (!c) throw std::runtime_error(path + " has no such component");
    return *c;
  }
  // A registered field as scenes and scenarios see it.
  std::string field(const std::string& path, const std::string& type, const std::string& name) {
    Component* c = at(path).componentByType(type);
    if (!c) throw std::runtime_error(path + " has no " + type);
    return c->type().field(name)->text(*c);
  }
  void call(const std::string& path, const std::string& type, const std::string& op) {
    Component* c = at(path).componentByType(type);
    if (!c) throw std::runtime_error(path + " has no " + type);
    EXPECT_EQ(c->type().call(*c, op, std::nullopt), "");
  }
  float alpha(const std::string& path) { return on<CanvasGroup>(path).alpha(); }
  std::string label(const std::string& path) { return on<Text>(path).text; }
  // Width of the picture on show, 0 for none.
  int pictureWidth(const std::string& path) {
    Texture* t = on<Picture>(path).texture.get();
    return t ? t->width : 0;
  }
  // Log lines are looked at from the last mark on.
  void mark() { logMark = engine.log().size(); }
  long count(const std::string& line) {
    auto& lines = engine.log().lines();
    return std::count(lines.begin() + long(logMark), lines.end(), line);
  }
  // The first log line that starts with prefix, or "" if none.
  std::string lineStarting(const std::string& prefix) {
    auto& lines = engine.log().lines();
    for (size_t i = logMark; i < lines.size(); ++i)
      if (lines[i].starts_with(prefix)) return lines[i];
    return "";
  }

  size_t logMark = 0;
  PromoServer server;  // declared first: the engine, and its downloads, end before it
  Engine engine;
};

}  // namespace wr::promotest
