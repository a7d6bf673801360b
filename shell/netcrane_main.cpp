// The netcrane program (shell/programmain.h). Built with its window, it
// opens it when there is a display, from the window's shared object, which
// only then is loaded; a run without a window never maps Qt.
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/allocator.h"
#include "shell/programmain.h"

int main(int argc, char** argv) {
  SetUpAllocator();
  std::vector<std::string> args(argv + 1, argv + argc);
  int status = 0;
  if (HandleInfoOrHandOver(args, status)) return status;
#ifdef NETCRANE_WINDOW_OBJECT
  if (WantsWindow(args, [](const char* name) { return std::getenv(name); }))
    return RunWindowFrom(NETCRANE_WINDOW_OBJECT, argc, argv, WithoutWindowOption(args));
#endif
  return RunWithoutWindow(args);
}
