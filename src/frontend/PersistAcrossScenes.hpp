#pragma once
#include "core/Component.hpp"

namespace wr {

// Keeps its object alive across scene loads, once per run: the scene that brought it may
// load again, and its copy must not pile up beside the first.
class PersistAcrossScenes : public Component {
  WR_COMPONENT(PersistAcrossScenes)
public:
  void awake() override;

private:
  static bool created;  // the first one of the run has been kept
};

}  // namespace wr
