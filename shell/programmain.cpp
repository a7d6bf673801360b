/*
 * Decides how the program starts and carries out a start without a window. Requests for
 * information and hand-overs are answered first and end the process; otherwise WantsWindow chooses
 * between RunWindowFrom, which loads the window's code at run time, and RunWithoutWindow, which
 * drives the message loop itself. Each path yields the process's exit status.
 */
#include "shell/programmain.h"

#include <algorithm>
#include <cstdio>

#include "platform/loadable.h"
#include "platform/messages.h"
#include "platform/program.h"
#include "shell/cmdline.h"
#include "shell/exitstatus.h"
#include "shell/windowless.h"
#include "shell/zelapp.h"

namespace {

// A variable that is set but empty counts as not set.
bool IsSet(const char* value) { return value != nullptr && value[0] != '\0'; }

}  // namespace

bool WantsWindow(const std::vector<std::string>& args,
                 const std::function<const char*(const char*)>& getenv) {
  if (std::find(args.begin(), args.end(), kNoWindowOption) != args.end()) return false;
  return IsSet(getenv("DISPLAY")) || IsSet(getenv("WAYLAND_DISPLAY")) || IsSet(getenv("QT_QPA_PLATFORM"));
}

std::vector<std::string> WithoutWindowOption(std::vector<std::string> args) {
  args.erase(std::remove(args.begin(), args.end(), kNoWindowOption), args.end());
  return args;
}

bool HandleInfoOrHandOver(const std::vector<std::string>& args, int& status) {
  // Information comes before hand-overs, so a command line with both prints its text and hands
  // nothing over.
  switch (FindInfoRequest(args)) {
    case InfoRequest::Help:
      std::fputs(GetCommandLineHelp().c_str(), stdout);
      status = ExitStatus::Completed;
      return true;
    case InfoRequest::Version:
      std::fputs(GetVersionText().c_str(), stdout);
      status = ExitStatus::Completed;
      return true;
    default:
      break;
  }
  CHandOver handOver = ParseHandOver(args);
  if (handOver.Kind == HandOverKind::None) return false;
  status = CZelApp::HandOver(handOver);
  return true;
}

int RunWithoutWindow(const std::vector<std::string>& args) {
  // Interrupts are blocked before the loop and the application exist, and watched only once there
  // is a run for them to stop.
  BlockInterrupts();
  CMessageLoop loop;
  CZelApp app;
  if (app.InitInstance(WindowlessArgs(WithoutWindowOption(args)))) {
    CByteString reason;
    if (HasWindowlessWork(app, reason)) {
      WatchInterrupts(app);
      CWindowlessStatus status(app);
      loop.SetIdleHandler(&status);
      loop.Run();
      NoteProjectClosed();
      // The handler lives in this block while the loop outlives it, so the loop must let go of it
      // first.
      loop.SetIdleHandler(nullptr);
      status.Finish();
      WriteRunEnd(app);
    } else {
      std::fprintf(stderr, "netcrane: %s\n", reason.c_str());
      app.SetExitStatus(ExitStatus::CouldNotStart);
    }
  }
  // Reached also when InitInstance fails or there is no work, so each start is matched by its
  // closing step.
  return app.ExitInstance();
}

int RunWindowFrom(const char* objectName, int& argc, char** argv, const std::vector<std::string>& args) {
  const std::string program = GetProgramFilePath();
  // "/opt/nc/netcrane" gives "/opt/nc/" plus the object's name. Without a slash, rfind's npos + 1
  // wraps to 0 and the folder is empty.
  const std::string path = program.substr(0, program.rfind('/') + 1) + objectName;
  std::string error;
  void* entry = FindLoadableSymbol(path, kWindowEntryName, error);
  if (!entry) {
    std::fprintf(stderr, "netcrane: the window cannot open: %s\n", error.c_str());
    return ExitStatus::Failed;
  }
  // The cast takes its type from the header's declaration, so the entry in the shared object must
  // keep exactly that signature.
  return reinterpret_cast<decltype(&NetcraneRunWithWindow)>(entry)(argc, argv, args);
}
