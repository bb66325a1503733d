#pragma once
#include <vector>

#include "core/Component.hpp"
#include "core/Handle.hpp"

namespace wr {

// Scene set-up without code of its own: when its object first becomes active it switches the
// listed objects off and on, e.g. the controls of a vehicle that a level does not use.
class SetActiveOnStart : public Component {
  WR_COMPONENT(SetActiveOnStart)
public:
  std::vector<Handle<GameObject>> deactivate;
  std::vector<Handle<GameObject>> activate;

  void start() override;
};

}  // namespace wr
