#pragma once
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/Engine.hpp"

namespace wr {

// A fresh engine per test, with a fixture scene loaded from JSON text.
class SceneFixture : public ::testing::Test {
public:
  void load(const std::string& text) {
    auto err = engine.loadSceneFromText("Fixture", text);
    ASSERT_FALSE(err) << *err;
  }
  GameObject& at(std::string_view path) {
    GameObject* o = engine.resolvePath(path);
    if (!o) throw std::runtime_error("fixture has no object " + std::string(path));
    return *o;
  }

  Engine engine;
};

}  // namespace wr
