// The netcrane program. "--help" and "--version" print their texts; a
// "/close" or "/add ADDRESS" hands its request to the running instance;
// otherwise the program opens the project named on the
// command line and does what the switches ask (run, update, clear and run,
// relink), without a window (shell/windowless.h), and exits when that is
// done with the status of shell/exitstatus.h.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "shell/cmdline.h"
#include "shell/exitstatus.h"
#include "shell/windowless.h"
#include "shell/zelapp.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  switch (FindInfoRequest(args)) {
    case InfoRequest::Help:
      std::fputs(GetCommandLineHelp().c_str(), stdout);
      return ExitStatus::Completed;
    case InfoRequest::Version:
      std::fputs(GetVersionText().c_str(), stdout);
      return ExitStatus::Completed;
    default:
      break;
  }
  CHandOver handOver = ParseHandOver(args);
  if (handOver.Kind != HandOverKind::None) return CZelApp::HandOver(handOver);

  BlockInterrupts();
  CMessageLoop loop;
  CZelApp app;
  if (app.InitInstance(WindowlessArgs(args))) {
    CByteString reason;
    if (HasWindowlessWork(app, reason)) {
      WatchInterrupts(app);
      CWindowlessStatus status(app);
      loop.SetIdleHandler(&status);
      loop.Run();
      NoteProjectClosed();
      loop.SetIdleHandler(nullptr);
      status.Finish();
      WriteRunEnd(app);
    } else {
      std::fprintf(stderr, "netcrane: %s\n", reason.c_str());
      app.SetExitStatus(ExitStatus::CouldNotStart);
    }
  }
  return app.ExitInstance();
}
