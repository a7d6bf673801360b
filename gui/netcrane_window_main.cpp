// The entry of the window's shared object, which the netcrane program
// loads when it opens its window (shell/netcrane_main.cpp).
#include "gui/windowprogram.h"
#include "shell/programmain.h"

extern "C" __attribute__((visibility("default"))) int NetcraneRunWithWindow(
    int& argc, char** argv, const std::vector<std::string>& args) {
  return RunWithWindow(argc, argv, args);
}
