// The netcrane program. For now it hands a request over to a running
// instance ("/close", "/add ADDRESS"); running a project comes with the
// crawl engine, through CZelApp::Run.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "shell/cmdline.h"
#include "shell/exitstatus.h"
#include "shell/zelapp.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  CHandOver handOver = ParseHandOver(args);
  if (handOver.Kind != HandOverKind::None) return CZelApp::HandOver(handOver);
  std::fprintf(stderr, "netcrane: this build cannot run projects yet.\n");
  return ExitStatus::CouldNotStart;
}
