#pragma once
#include "core/Component.hpp"

namespace wr {

// Keeps its own object switched on.
class alwayson : public Component {
  WR_COMPONENT(alwayson)
public:
  void update() override;
};

}  // namespace wr
