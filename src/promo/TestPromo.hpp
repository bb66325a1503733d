#pragma once
#include "core/Component.hpp"

namespace wr {

// A stand-in for trying promotion placements in a scene: it does nothing.
class TestPromo : public Component {
  WR_COMPONENT(TestPromo)
public:
  void awake() override {}
  void Show() {}
};

}  // namespace wr
