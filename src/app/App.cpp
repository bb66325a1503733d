#include "app/App.hpp"

namespace wr {
int runApp(int, char**) { return 0; }
}
