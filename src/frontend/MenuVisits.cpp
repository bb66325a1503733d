#include "frontend/MenuVisits.hpp"

#include "progress/Preferences.hpp"

namespace wr {

int countMenuVisit() {
  Preferences& prefs = Preferences::Instance();
  prefs.setRateUs(prefs.RateUs() + 1);
  return prefs.RateUs();
}

}  // namespace wr
