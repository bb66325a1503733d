/*
 * Hands each frame and close press to the engine's AdService.
 */
#include "ads/AdPresenter.hpp"

#include "ads/AdService.hpp"

namespace wr {

WR_REGISTER(AdPresenter, t) { t.op("close", &AdPresenter::close); }

void AdPresenter::update() {
  if (!service_) service_ = &AdService::of(engine());
  service_->update(*this);
}

// Looks the service up afresh: service_ is null until the first update.
void AdPresenter::close() { AdService::of(engine()).closeOpenAd(); }

}  // namespace wr
