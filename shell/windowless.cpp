#include "shell/windowless.h"

#include <pthread.h>
#include <signal.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "model/zeldoc.h"
#include "platform/messages.h"
#include "platform/ui/termstatus.h"
#include "shell/cmdline.h"
#include "shell/mainfrm.h"
#include "shell/projecttool.h"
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
constexpr const char* kNotSavedText =
    "netcrane: interrupted again: ending at once; the project was not saved (its file keeps its last "
    "save).\n";
constexpr const char* kEndingText = "netcrane: interrupted again: ending at once (the run was over).\n";

// Set once the message loop has ended: the window's close (and its save)
// is behind the program.
std::atomic<bool> g_ProjectClosed{false};
constexpr const char* kInterruptText =
    "netcrane: interrupted; the run is being aborted and the project will be saved.  Interrupt again to end "
    "at "
    "once.\n";

constexpr const char* kInterruptedEarlyText = "netcrane: interrupted before the project was open.\n";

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

CWindowlessStatus::CWindowlessStatus(CZelApp& app) : m_App(app) {
  if (!CTerminalStatusLine::IsTerminal(STDERR_FILENO)) return;
  m_Line = std::make_unique<CTerminalStatusLine>(STDERR_FILENO);
  CUiServices services = GetUiServices();
  services.StatusLine = m_Line.get();
  m_Ui.emplace(services);
}

CWindowlessStatus::~CWindowlessStatus() { Finish(); }

BOOL CWindowlessStatus::OnIdle(LONG count) {
  const BOOL more = m_App.OnIdle(count);
  // Once the run is over only its end is said: the line would come back
  // below the report.
  const CZelDoc* doc = m_App.GetDocument();
  if (m_Line && doc && !doc->Running && m_App.GetRunRecord().Runs > 0) {
    Finish();
    return more;
  }
  if (m_Line) {
    if (const CMainFrame* frame = m_App.GetMainFrame())
      for (int pane = 1; pane < kStatusPaneCount; ++pane)
        m_Line->SetPaneText(pane, frame->GetPaneText(pane).GetText());
    m_Line->Refresh();
  }
  return more;
}

void CWindowlessStatus::Finish() {
  if (!m_Line) return;
  m_Line->Finish();
  m_Ui.reset();
  m_Line.reset();
}

std::vector<std::string> DescribeRunEnd(CZelDoc& doc, const CAppCommandLineInfo& info,
                                        const CRunRecord& runs) {
  std::vector<std::string> lines;
  if (runs.Runs == 0 && !info.Relink) return lines;
  std::error_code error;
  const std::string folder = doc.GetProjectFolder().c_str();
  if (!folder.empty() && std::filesystem::is_directory(folder, error)) {
    const std::string shown = std::filesystem::absolute(folder, error).string();
    std::string line = "netcrane: the copy is in " + shown;
    CUrlDatabase& db = doc.Database;
    CUrlEntry* first = db.StartAddresses.GetSize() ? db.StartAddresses[0].GetUrlEntry() : nullptr;
    const std::string page = first ? SavedCopyPath(db, *first) : std::string();
    if (!page.empty() && std::filesystem::is_regular_file(folder + page, error))
      line += "; open " + shown + page + " in a browser";
    lines.push_back(line + ".");
  }
  if (info.StartMode == StartMode::Update && runs.Runs > 0) {
    // An update re-checks only what was retrieved before: what an earlier
    // run found and never retrieved (or this one found) stays untried.
    UINT untried = 0;
    for (const CUrlEntry& e : doc.Database.UrlTable)
      if (e.Status == UrlStatus::Untried && !e.HasFlag(UrlFlag::Deleted) && e.IsEnabled()) ++untried;
    if (untried > 0)
      lines.push_back("netcrane: " + std::to_string(untried) +
                      (untried == 1 ? " address is" : " addresses are") +
                      " known but not retrieved yet (an update run re-checks only what was retrieved); "
                      "netcrane -r " +
                      std::string(info.FileName.c_str()) + " retrieves " + (untried == 1 ? "it." : "them."));
  }
  return lines;
}

void WriteRunEnd(CZelApp& app) {
  CZelDoc* doc = app.GetDocument();
  if (!doc) return;
  for (const std::string& line : DescribeRunEnd(*doc, app.CmdInfo, app.GetRunRecord()))
    std::fprintf(stderr, "%s\n", line.c_str());
}

void NoteProjectClosed() { g_ProjectClosed = true; }

void OnInterrupt(CZelApp& app) {
  GetStatusLine().TakeOffScreen();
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

namespace {

// The main frame the first interrupt goes to, once the program runs its loop.
std::mutex g_InterruptLock;
std::optional<CTargetRef> g_InterruptTarget;

// Ends the process as the signal does by default.
[[noreturn]] void EndBySignal(int signal) {
  sigset_t set;
  InterruptSignals(set);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  _exit(128 + signal);
}

}  // namespace

void BlockInterrupts() {
  sigset_t set;
  InterruptSignals(set);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([] {
    sigset_t signals;
    InterruptSignals(signals);
    int signal = 0;
    if (sigwait(&signals, &signal) != 0) return;
    std::optional<CTargetRef> target;
    {
      std::lock_guard<std::mutex> hold(g_InterruptLock);
      target = g_InterruptTarget;
    }
    // Before the loop runs (the project is still being opened and read)
    // nothing could take the command, and there is nothing to abort or
    // save: the program ends at once.
    if (!target) {
      std::fputs(kInterruptedEarlyText, stderr);
      EndBySignal(signal);
    }
    PostMessage(*target, WM_COMMAND, kCommandInterrupt, 0);
    if (sigwait(&signals, &signal) != 0) return;
    // The status line may still stand on the terminal; the text goes below it.
    if (::isatty(STDERR_FILENO) == 1) std::fputs("\n", stderr);
    std::fputs(g_ProjectClosed ? kEndingText : kNotSavedText, stderr);
    EndBySignal(signal);
  }).detach();
}

void WatchInterrupts(CZelApp& app) {
  CMainFrame* frame = app.GetMainFrame();
  if (!frame) return;
  std::lock_guard<std::mutex> hold(g_InterruptLock);
  g_InterruptTarget = frame->GetHandle();
}
