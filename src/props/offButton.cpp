#include "props/offButton.hpp"

#include "platform/GameObject.hpp"

namespace wr {

WR_REGISTER(offButton, t) {}

void offButton::update() { gameObject().setActive(false); }

}  // namespace wr
