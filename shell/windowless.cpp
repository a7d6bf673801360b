#include "shell/windowless.h"

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <thread>

#include "model/zeldoc.h"
#include "platform/messages.h"
#include "shell/cmdline.h"
#include "shell/mainfrm.h"
#include "shell/zelapp.h"

namespace {

constexpr const char* kWizardText =
    "The New Project Wizard needs the program's window, which this build does not have.  Write the project "
    "with "
    "the project tool (see the README) and run it with -r.";
constexpr const char* kNoProjectText =
    "No project to run.  Use: netcrane [-r | -u | -c] [-tMINUTES] [-sNUMBER] PROJECT.ncx to run a project, "
    "or "
    "netcrane -l PROJECT.ncx to relink its saved files.";
constexpr const char* kNoStartText =
    "The project does not start by itself.  Give -r to run it, -u to update it, -c to clear its database and "
    "run "
    "it, or -l to relink its saved files.";
constexpr const char* kInterruptText =
    "netcrane: interrupted; the run is being aborted and the project will be saved.  Interrupt again to end "
    "at "
    "once.\n";

void InterruptSignals(sigset_t& set) {
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
}

}  // namespace

std::vector<std::string> WindowlessArgs(std::vector<std::string> args) {
  CAppCommandLineInfo info;
  info.Parse(args);
  if (!info.ExitWhenDone) args.emplace_back("-e");
  return args;
}

BOOL HasWindowlessWork(const CZelApp& app, CByteString& reason) {
  const CZelDoc* doc = app.GetDocument();
  if (app.CmdInfo.Wizard) {
    reason = kWizardText;
    return FALSE;
  }
  if (doc && (doc->StartRequested || app.CmdInfo.Relink)) return TRUE;
  reason = app.CmdInfo.ShellCommand == CAppCommandLineInfo::FileOpen ? kNoStartText : kNoProjectText;
  return FALSE;
}

void OnInterrupt(CZelApp& app) {
  std::fputs(kInterruptText, stderr);
  CZelDoc* doc = app.GetDocument();
  if (doc && doc->Running) {
    // The idle handler closes the program once the run has ended.
    doc->OnProjectAbort();
    return;
  }
  // No run may begin before the close arrives.
  if (doc) doc->StartRequested = 0;
  if (CMainFrame* frame = app.GetMainFrame()) PostMessage(frame->GetHandle(), WM_CLOSE, 0, 0);
}

void BlockInterrupts() {
  sigset_t set;
  InterruptSignals(set);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void WatchInterrupts(CZelApp& app) {
  CMainFrame* frame = app.GetMainFrame();
  if (!frame) return;
  CTargetRef target = frame->GetHandle();
  std::thread([target] {
    sigset_t set;
    InterruptSignals(set);
    int signal = 0;
    if (sigwait(&set, &signal) != 0) return;
    PostMessage(target, WM_COMMAND, kCommandInterrupt, 0);
    if (sigwait(&set, &signal) != 0) return;
    // The second one ends the process as the signal does by default.
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
  }).detach();
}
