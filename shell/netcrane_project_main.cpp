// netcrane-project: makes a project file without the program's window (its
// starting addresses and the properties that differ from a new project's),
// lists a project's entries after a run, and writes the settings that keep
// unattended runs on this machine. It lands beside the program, at
// build/<config>/shell/netcrane-project.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/projecttoolcli.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string out, err;
  const int status = RunProjectTool(args, out, err);
  std::fputs(out.c_str(), stdout);
  std::fputs(err.c_str(), stderr);
  return status;
}
