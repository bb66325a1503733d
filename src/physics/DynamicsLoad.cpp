// Where the dynamics world comes from: natively the program opens its module with the first
// world; tests, benchmarks and the browser's one program have it linked in.
#include "physics/Dynamics.hpp"

#ifdef WR_DYNAMICS_MODULE
#include "system/Module.hpp"
#endif

namespace wr {

std::unique_ptr<DynamicsWorld> makeDynamicsWorld(std::string& error) {
#ifdef WR_DYNAMICS_MODULE
  return std::unique_ptr<DynamicsWorld>(
      makeFromModule<DynamicsWorld>("wheatroad-physics.so", WR_MODULE_DIR, "physics", "wr_dynamics_create", error));
#else
  (void)error;
  return std::unique_ptr<DynamicsWorld>(wr_dynamics_create());
#endif
}

}  // namespace wr
