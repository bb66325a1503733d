#pragma once
#include "core/Component.hpp"
#include "scene/Ui.hpp"

namespace wr {

// Copies the info panel's label into the label on its own object, once, on its first frame.
// It copies whatever the panel says then: place it after the level's LevelInfo in scene order.
class Textinfo : public Component {
  WR_COMPONENT(Textinfo)
public:
  void start() override;

  Handle<GameObject> getInfopanel() const { return infopanel; }  // for the registry
  Handle<Text> getInfo() const { return Info; }                  // for the registry

private:
  Handle<GameObject> infopanel;  // the active object tagged "InfoPanel"
  Handle<Text> Info;             // the label on it
};

}  // namespace wr
