// A fresh engine, progress store and ad service per case, with the lookups the front-end tests
// share. Scenes come from short JSON texts; scenes loaded by name come from a temporary folder.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "core/Engine.hpp"
#include "core/GameObject.hpp"
#include "progress/Preferences.hpp"
#include "support/AdsTestControls.hpp"
#include "support/GameFixture.hpp"
#include "system/SettingsStore.hpp"

namespace wr {

class FrontendFixture : public GameFixture {
protected:
  static constexpr double dt = 1.0 / 60;

  void SetUp() override {
    GameFixture::SetUp();
    char tmpl[] = "/tmp/wr-frontend-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    scenes = tmpl;
    engine.setScenesDir(scenes);
  }
  void TearDown() override {
    GameFixture::TearDown();
    std::filesystem::remove_all(scenes);
  }

  void sceneFile(const std::string& name, const std::string& text) { std::ofstream(scenes / (name + ".json")) << text; }
  void run(int frames) {
    for (int i = 0; i < frames; ++i) engine.step(dt);
  }
  template <class T>
  T& comp(const std::string& path) {
    T* c = at(path).getComponent<T>();
    if (!c) throw std::runtime_error("fixture object " + path + " lacks the component");
    return *c;
  }
  long logged(const std::string& line) {
    auto& lines = engine.log().lines();
    return std::count(lines.begin(), lines.end(), line);
  }
  long loggedContaining(const std::string& part) {
    auto& lines = engine.log().lines();
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.find(part) != std::string::npos; });
  }

  std::filesystem::path scenes;
};

}  // namespace wr
