#pragma once
#include "core/Component.hpp"

namespace wr {

// Level 9 set-up: the story banner, the first button group and the bull cart with its
// camera and arrow. The drop point switches them later through instance.
class Level9Field : public Component {
  WR_COMPONENT(Level9Field)
public:
  // The one of the loaded scene; a handle, so it tests false once that scene is gone.
  static Handle<Level9Field> instance;
  Handle<GameObject> StoryBanner;
  Handle<GameObject> uiButtons;    // driving buttons
  Handle<GameObject> uiButtons1;   // second button group, off at the start
  Handle<GameObject> cartBanda;    // the bull cart
  Handle<GameObject> arrow;        // direction arrow
  Handle<GameObject> bandaCamera;  // the cart's camera

  void awake() override;
  void start() override;
};

}  // namespace wr
