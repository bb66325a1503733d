/*
 * Adds one to the stored visit count, then returns what Preferences reads back.
 */
#include "frontend/MenuVisits.hpp"

#include "core/Engine.hpp"
#include "progress/Preferences.hpp"

namespace wr {

int countMenuVisit(Engine& engine) {
  Preferences& prefs = Preferences::of(engine);
  prefs.setRateUs(prefs.RateUs() + 1);
  return prefs.RateUs();
}

}  // namespace wr
