#include "ads/AdPresenter.hpp"

#include "ads/AdService.hpp"

namespace wr {

WR_REGISTER(AdPresenter, t) { t.op("close", &AdPresenter::close); }

void AdPresenter::update() { AdService::of(engine()).update(*this); }

void AdPresenter::close() { AdService::of(engine()).closeOpenAd(); }

}  // namespace wr
