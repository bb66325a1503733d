#include "level/Textinfo.hpp"

#include "core/Engine.hpp"

namespace wr {

WR_REGISTER(Textinfo, t) {
  t.readOnly("infopanel", &Textinfo::getInfopanel, "object tagged InfoPanel");
  t.readOnly("Info", &Textinfo::getInfo, "Text");
}

// Through handles, so that a scene without the panel or a label costs one log line, not a crash.
void Textinfo::start() {
  infopanel = engine().findWithTag("InfoPanel");
  Info = infopanel->getComponent<Text>();
  Handle<Text> own = getComponent<Text>();
  own->text = Info->text;
}

}  // namespace wr
