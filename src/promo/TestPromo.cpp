/*
 * Registers Show as a named operation whose body is empty.
 */
#include "promo/TestPromo.hpp"

namespace wr {

WR_REGISTER(TestPromo, t) { t.op("Show", &TestPromo::Show); }

}  // namespace wr
