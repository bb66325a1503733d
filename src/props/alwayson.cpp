/*
 * Requests activation of its object again in every update, unconditionally.
 */
#include "props/alwayson.hpp"

#include "core/GameObject.hpp"

namespace wr {

WR_REGISTER(alwayson, t) {}

void alwayson::update() { gameObject().setActive(true); }

}  // namespace wr
