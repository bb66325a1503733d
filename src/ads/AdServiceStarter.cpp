/*
 * Starts the engine's AdService; further starters change nothing, since startService returns
 * early.
 */
#include "ads/AdServiceStarter.hpp"

#include "ads/AdService.hpp"

namespace wr {

WR_REGISTER(AdServiceStarter, t) {}

void AdServiceStarter::start() { AdService::of(engine()).startService(); }

}  // namespace wr
