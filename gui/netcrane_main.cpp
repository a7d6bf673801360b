// The netcrane program (shell/programmain.h): with its window when there is
// a display, else without.
#include <cstdlib>
#include <string>
#include <vector>

#include "gui/windowprogram.h"
#include "shell/programmain.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  int status = 0;
  if (HandleInfoOrHandOver(args, status)) return status;
  if (!WantsWindow(args, [](const char* name) { return std::getenv(name); })) return RunWithoutWindow(args);
  return RunWithWindow(argc, argv, WithoutWindowOption(args));
}
