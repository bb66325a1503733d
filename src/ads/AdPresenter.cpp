#include "ads/AdPresenter.hpp"

#include "ads/AdService.hpp"

namespace wr {

WR_REGISTER(AdPresenter, t) { t.op("close", &AdPresenter::close); }

void AdPresenter::update() { AdService::instance().update(*this); }

void AdPresenter::close() { AdService::instance().closeOpenAd(); }

}  // namespace wr
