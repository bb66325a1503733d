/*
 * Passes the arguments to runApp and exits with its result.
 */
#include "app/App.hpp"

int main(int argc, char** argv) { return wr::runApp(argc, argv); }
