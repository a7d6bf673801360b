// The netcrane program when it is built without its window (the window's
// own main is gui/netcrane_main.cpp); see shell/programmain.h.
#include <string>
#include <vector>

#include "shell/programmain.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  int status = 0;
  if (HandleInfoOrHandOver(args, status)) return status;
  return RunWithoutWindow(args);
}
