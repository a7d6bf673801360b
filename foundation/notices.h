// Information notices and the one report of a run.
//
// Every layer reports through the free functions ShowNotice, ReportRunEnd and
// ShowTimedNotice. They reach the one CNoticeService of the program, which
// the application creates at start-up together with a CNoticeContext: the
// few facts of the command line, the open project and the proxy that the
// notices depend on. The service owns the report latch (only the first report
// of a run is shown) and the scheduled-run result that the exit sequence
// writes for the scheduler.
//
// Where a text is put in front of the user is decided by the routing below:
// a message box or a self-closing 5-second box in the window when there is
// one, the headless presenter (standard error, never waits) when there is
// none.
//
// Everything here runs on the user-interface thread.
#pragma once

#include <cstdio>
#include <deque>

#include "foundation/bytestring.h"
#include "platform/types.h"
#include "platform/ui/presenter.h"

inline constexpr int kNoticeSeconds = 5;

// ---------------------------------------------------------------------------
// Routing

enum class NoticeKind {
  Notice,  // ShowNotice
  Report,  // ReportRunEnd
  Timed,   // ShowTimedNotice
};

// The form a text takes, chosen when it is raised.
enum class NoticeForm {
  TimedBox,   // self-closing box, only over a visible foreground window
  NoticeBox,  // message box of ShowNotice
  ReportBox,  // message box of ReportRunEnd: not over a minimised window
};

// Where it goes, decided when it is shown.
enum class NoticeRoute {
  Dropped,           // a window exists but the form is not shown over it now
  WindowMessageBox,  // the window's presenter, modal message box
  WindowTimedBox,    // the window's presenter, timed notice box
  Headless,          // no window: the headless presenter
};

// The unattended conditions.
struct CNoticeConditions {
  BOOL ExitSwitch = FALSE;     // the e switch (also set by l and s)
  BOOL StartedHidden = FALSE;  // the program was started with a hidden window
  BOOL HasDocument = FALSE;
  BOOL RestartAfterRun = FALSE;  // the document's run restarts when it ends
  BOOL ExitWhenDone = FALSE;     // the project closes the program after its run
};

// A notice is timed under the e switch whatever document is open, or when
// the open project restarts or closes the program after its run.
BOOL NoticeIsTimed(const CNoticeConditions& c);
// A report is timed under the same conditions and also when the program was
// started with a hidden window.
BOOL ReportIsTimed(const CNoticeConditions& c);

// messageBoxOnly keeps an attended report a message box; in an unattended
// run it is still timed, since a modal box would hold the run for ever.
NoticeForm ChooseNoticeForm(NoticeKind kind, const CNoticeConditions& c, BOOL messageBoxOnly);
NoticeRoute RouteNoticeForm(NoticeForm form, const CMainWindowState& window);

inline NoticeRoute RouteNotice(NoticeKind kind, const CNoticeConditions& c, BOOL messageBoxOnly,
                               const CMainWindowState& window) {
  return RouteNoticeForm(ChooseNoticeForm(kind, c, messageBoxOnly), window);
}

// ---------------------------------------------------------------------------
// The report text

// What a report reads of the open project: its run counters and the record
// of the first answers of the run.
struct CNoticeDocument {
  BOOL RestartAfterRun = FALSE;
  BOOL ExitWhenDone = FALSE;  // the project's exit-when-done property
  DWORD RunRequested = 0;
  DWORD RunReceived = 0;
  DWORD RunSaved = 0;
  DWORD RunUnsaved = 0;             // files that could not be saved
  CByteString UnsavedReason;        // why the first of them could not be
  CByteString FirstResponseText;    // header lines of the first answer with any
  DWORD FirstResponseStatus = 0;    // the status of that answer
  CByteString FirstServer;          // host name of the first answer of any job
  CByteString FirstRedirectTarget;  // location of the first redirect answer
};

struct CReportProxy {
  BOOL InUse = FALSE;       // requests go through a proxy
  BOOL AccountSet = FALSE;  // a proxy account name is set
};

// The message of a report: the text, then the run's counts (withStatistics)
// or, without them, what the first answer of the run says about the failure.
// The counts end with the number of files that could not be saved and why,
// when there were any.
// document is null when no project is open.
CByteString ComposeRunReport(const CByteString& text, BOOL withStatistics, const CNoticeDocument* document,
                             const CReportProxy& proxy);

// ---------------------------------------------------------------------------
// The service

// What the service needs to know of the program. The application implements
// it over its command-line record, its document and the fetch manager.
class CNoticeContext {
 public:
  virtual ~CNoticeContext() = default;

  virtual BOOL ExitSwitch() const { return FALSE; }
  virtual BOOL StartedHidden() const { return FALSE; }
  // Fills in the open project's facts; FALSE when no project is open.
  virtual BOOL GetDocument(CNoticeDocument&) const { return FALSE; }
  virtual CReportProxy GetProxy() const { return {}; }

  // Asks for CNoticeService::ShowDeferred to be called soon from the
  // user-interface thread's loop, outside any message handler (a posted
  // message). FALSE when that cannot be arranged: the deferred texts are then
  // shown when the outermost deferral ends.
  virtual BOOL PostShowDeferred() { return FALSE; }
};

struct CScheduledRunResult {
  CByteString Project;  // path of the project the run is about
  CByteString Result;   // message of the first report of the run
  DWORD Error = 0;      // its error code
};

class CNoticeService {
 public:
  // The service becomes the program's (g_pNoticeService) until destroyed.
  // The context must outlive it.
  // headlessStream is where texts go while no window is shown.
  explicit CNoticeService(CNoticeContext& context, std::FILE* headlessStream = stderr);
  ~CNoticeService();
  CNoticeService(const CNoticeService&) = delete;
  CNoticeService& operator=(const CNoticeService&) = delete;

  void ShowNotice(const CByteString& text);
  void ReportRunEnd(const CByteString& text, BOOL withStatistics, BOOL messageBoxOnly, DWORD errorCode);
  void ShowTimedNotice(const CByteString& text, int seconds);
  // A line of the run's log: what the user may want to know of a run that
  // is no notice of its own (why an address could not be retrieved). The
  // lines are kept for the window; where no window is shown, and in an
  // unattended run, they go to the headless stream (standard error) at once.
  void LogRunLine(const CByteString& text);
  // The latest lines of the log, oldest first (at most kRunLogLines).
  const std::deque<CByteString>& GetRunLog() const { return m_RunLog; }
  static constexpr std::size_t kRunLogLines = 1000;

  // The presenter for a question: the window's (the presenter of the UI
  // services, platform/ui/services.h) while its window exists, else the
  // headless one, which answers with the safe answer.
  CNoticePresenter& GetPresenter();

  // The report latch: set by the first report of a run; Start and the end of
  // a run clear it.
  BOOL IsReportLatched() const { return m_ReportLatch; }
  void ClearReportLatch() { m_ReportLatch = FALSE; }

  const CScheduledRunResult& GetScheduledRunResult() const { return m_Scheduled; }
  void SetScheduledRunProject(const CByteString& path) { m_Scheduled.Project = path; }
  // For results that are no report (the wizard's "saved" or "canceled").
  void SetScheduledRunResult(const CByteString& text, DWORD errorCode);

  // While a worker waits for its message to be handled (a finished job, a
  // found link, a finished scan), a modal box would run a nested loop in
  // which other workers' messages re-enter the document mid-step. Inside a
  // deferral, texts are therefore queued and shown after the handler has
  // returned. Use CNoticeDeferral rather than these two.
  void BeginDeferral() { ++m_DeferDepth; }
  void EndDeferral();
  BOOL IsDeferring() const { return m_DeferDepth > 0; }
  // Shows what was queued; does nothing inside a deferral (the end of the
  // deferral asks again) or while an earlier call is still showing.
  void ShowDeferred();

 private:
  struct CPending {
    NoticeForm Form;
    CByteString Text;
    int Seconds;
  };

  CNoticeConditions GetConditions(CNoticeDocument& document) const;
  void Raise(NoticeForm form, const CByteString& text, int seconds);
  void Present(const CPending& item);
  void AskToShowDeferred();

  CNoticeContext& m_Context;
  CHeadlessPresenter m_Headless;
  BOOL m_ReportLatch = FALSE;
  CScheduledRunResult m_Scheduled;
  int m_DeferDepth = 0;
  BOOL m_ShowPosted = FALSE;
  BOOL m_Showing = FALSE;
  std::deque<CPending> m_Pending;
  std::deque<CByteString> m_RunLog;
};

extern CNoticeService* g_pNoticeService;

// Queues the texts raised while it lives (see CNoticeService::BeginDeferral).
class CNoticeDeferral {
 public:
  CNoticeDeferral() : m_pService(g_pNoticeService) {
    if (m_pService) m_pService->BeginDeferral();
  }
  ~CNoticeDeferral() {
    if (m_pService) m_pService->EndDeferral();
  }
  CNoticeDeferral(const CNoticeDeferral&) = delete;
  CNoticeDeferral& operator=(const CNoticeDeferral&) = delete;

 private:
  CNoticeService* m_pService;
};

// The program's entry points. Without a service (a tool, a test that made
// none) the text goes to standard error, so nothing is lost.
void ShowNotice(const CByteString& text);
void ReportRunEnd(const CByteString& text, BOOL withStatistics, BOOL messageBoxOnly, DWORD errorCode);
void ShowTimedNotice(const CByteString& text, int seconds);
void LogRunLine(const CByteString& text);
