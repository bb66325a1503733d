#pragma once

namespace wr {
// Parses the command line and runs the game (windowed or headless) or a scenario.
int runApp(int argc, char** argv);
}  // namespace wr
