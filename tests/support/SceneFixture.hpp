/*
 * Each test owns one engine: load() puts a scene into it, and the other helpers find objects there
 * by path, so they need load() to have run.
 */
#pragma once
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>

#include "core/Engine.hpp"
#include "scene/Ui.hpp"

namespace wr {

// A fresh engine per test, with a fixture scene loaded from JSON text.
class SceneFixture : public ::testing::Test {
public:
  void load(const std::string& text, const std::string& scene = "Fixture") {
    auto err = engine.loadSceneFromText(scene, text);
    ASSERT_FALSE(err) << *err;
  }
  GameObject& at(std::string_view path) {
    GameObject* o = engine.resolvePath(path);
    // A reference cannot say "not found", so a wrong path throws and ends the test.
    if (!o) throw std::runtime_error("fixture has no object " + std::string(path));
    return *o;
  }
  bool on(std::string_view path) { return at(path).activeInHierarchy(); }
  void press(std::string_view path) {
    ASSERT_TRUE(at(path).getComponent<Button>()->click()) << path << " cannot be pressed";
  }

  Engine engine;
};

}  // namespace wr
