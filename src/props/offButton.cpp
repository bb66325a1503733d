/*
 * Deactivates its object from update, without any condition or delay.
 */
#include "props/offButton.hpp"

#include "core/GameObject.hpp"

namespace wr {

WR_REGISTER(offButton, t) {}

void offButton::update() { gameObject().setActive(false); }

}  // namespace wr
