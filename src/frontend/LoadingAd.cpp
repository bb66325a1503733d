#include "frontend/LoadingAd.hpp"

namespace wr {

WR_REGISTER(LoadingAd, t) {}

}  // namespace wr
