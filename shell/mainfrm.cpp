#include "shell/mainfrm.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "engine/workerdispatch.h"
#include "foundation/notices.h"
#include "foundation/progress.h"
#include "foundation/timestamp.h"
#include "model/zeldoc.h"
#include "network/fetchjob.h"
#include "platform/ui/mainframe.h"
#include "resources/workermessages.h"
#include "shell/settings.h"
#include "shell/zelapp.h"

namespace {

std::string Decimal(std::uint64_t n) { return std::to_string(n); }

// a * b / c rounded to the nearest integer, in 64 bits; c > 0.
std::uint64_t RoundedRatio(std::uint64_t a, std::uint64_t b, std::uint64_t c) { return (a * b + c / 2) / c; }

constexpr const char* kTimerFailedText =
    "Netcrane QIV was unable to allocate a system timer.  Some timeout functions may not work properly.  You "
    "may "
    "want to wait  until other applications are closed, and then try running this project again.";
constexpr const char* kCloseWhileRunningText =
    "The project is currently running and will be aborted if you close the application  Are you sure you "
    "want to "
    "quit?";
constexpr const char* kJavascriptPrefix = "javascript:if(confirm('";
constexpr const char* kLocationMarker = "window.location='";

const CByteString kNoText;

}  // namespace

BOOL DescribeJobState(const CFetchJob& job, LONG state, BOOL awaitingFirstRequest, CSlotDisplay& display) {
  // The host as written may carry "user:password@": never shown.
  const char* host = job.Url.GetHostWithoutUserInfo();
  const char* name = job.Url.File.IsEmpty() ? "index.htm" : job.Url.File.c_str();
  BOOL update = job.IfModifiedSince.GetTime() != 0;
  BOOL probe = job.MapProbeX != 0;
  switch (state) {
    case JobIdle:
      display.Image = 0;
      display.Text = "Idle";
      return TRUE;
    case JobConnecting:
      display.Image = 1;
      display.Text.Format(
          awaitingFirstRequest ? "Establishing connection to %s; please wait..." : "Connecting to %s", host);
      return TRUE;
    case JobRequesting:
    case JobReceiving:
      display.Image = state == JobRequesting ? 2 : 3;
      display.Text.Format(update                   ? "Checking %s"
                          : probe                  ? "Pinging %s"
                          : state == JobRequesting ? "Requesting %s"
                                                   : "Receiving %s",
                          name);
      return TRUE;
    case JobProgress: {
      std::uint64_t length = job.ContentLength.load();
      std::uint64_t received = job.Received.load();
      if (length != 0) {
        display.Image = static_cast<int>(std::min<std::uint64_t>(7, 4 + RoundedRatio(4, received, length)));
        display.Text.Format(update ? "Updating %s: %s bytes (%s%%)" : "Receiving %s: %s bytes (%s%%)", name,
                            Decimal(received).c_str(), Decimal(RoundedRatio(100, received, length)).c_str());
      } else {
        display.Image = 3;
        display.Text.Format(update ? "Updating %s: %s bytes" : "Receiving %s: %s bytes", name,
                            Decimal(received).c_str());
      }
      return TRUE;
    }
    default:
      return FALSE;
  }
}

std::uint64_t BytesPerSecond(std::uint64_t bytes, std::int64_t elapsedSeconds) {
  // A clock set back makes the elapsed time negative: count it as none.
  return bytes / static_cast<std::uint64_t>(std::max<std::int64_t>(elapsedSeconds, 0) + 1);
}

BOOL ExtractHandedOverAddress(const CByteString& text, CByteString& address) {
  address = text;
  if (!text.StartsWith(kJavascriptPrefix)) return TRUE;
  int marker = text.Find(kLocationMarker);
  if (marker < 0) return FALSE;
  address = text.Mid(static_cast<UINT>(marker) +
                     static_cast<UINT>(std::char_traits<char>::length(kLocationMarker)));
  int quote = address.FindChar('\'');
  if (quote >= 0) address.Truncate(static_cast<UINT>(quote));
  return TRUE;
}

CMainFrame::CMainFrame(CZelApp& app) : m_App(app) {}

CMainFrame::~CMainFrame() { Destroy(); }

BOOL CMainFrame::Create() {
  if (IsClosed()) return FALSE;
  m_Created = TRUE;
  for (int slot = 0; slot < kThreadSlots; ++slot) SetSlot(slot, 0, "Idle");
  SetPaneText(1, "Idle");
  SetMainFrameTarget(GetHandle());

  // Setting a timer fails only on a target that cannot take messages; the
  // retries keep the rule of a system that may be short of timers.
  BOOL timer = FALSE;
  for (int attempt = 0; attempt < 9 && !timer; ++attempt) {
    if (attempt) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    timer = SetTimer(kIdleTimerId, kIdleTimerMs);
  }
  if (!timer) ShowNotice(kTimerFailedText);

  DetailView = GetProfileInt("Settings", "Details", 0) != 0 ? 1 : 0;
  SplitterWidth = std::clamp(GetProfileInt("Settings", "Splitter", 200), 100, 550);
  return TRUE;
}

void CMainFrame::Destroy() {
  if (GetMainFrameTarget() == GetHandle()) SetMainFrameTarget(CTargetRef());
  Close();
  m_Created = FALSE;
}

const CByteString& CMainFrame::GetSlotText(int slot) const {
  return slot >= 0 && slot < kThreadSlots ? m_SlotTexts[slot] : kNoText;
}

int CMainFrame::GetSlotImage(int slot) const {
  return slot >= 0 && slot < kThreadSlots ? m_SlotImages[slot] : 0;
}

const CByteString& CMainFrame::GetPaneText(int pane) const {
  return pane >= 1 && pane < kStatusPaneCount ? m_Panes[pane] : kNoText;
}

void CMainFrame::SetPaneText(int pane, const char* text) {
  if (pane < 1 || pane >= kStatusPaneCount) return;
  m_Panes[pane] = text ? text : "";
  OnPaneChanged(pane);
}

void CMainFrame::ResetStatusBar() {
  SetPaneText(1, "Idle");
  SetPaneText(2, "");
  SetPaneText(3, "");
}

void CMainFrame::SetSlot(int slot, int image, const CByteString& text) {
  m_SlotImages[slot] = image;
  m_SlotTexts[slot] = text;
  OnSlotChanged(slot);
}

LRESULT CMainFrame::OnJobState(CFetchJob* job, LONG state) {
  if (!job) return 0;
  // Before the counts are read, so that a read after them reports again.
  job->TakeProgressReport();
  if (job->Slot < 0 || job->Slot >= kThreadSlots) return 0;
  int slot = job->Slot;
  CZelDoc* doc = m_App.GetDocument();
  CSlotDisplay display;
  if (!DescribeJobState(*job, state, doc && doc->AwaitingFirstRequest, display)) return 0;
  SetSlot(slot, display.Image, display.Text);
  if (state != JobIdle) {
    SetStatusText(
        FormatByteString("Thread %s: %s", std::to_string(slot + 1).c_str(), display.Text.c_str()).c_str());
    return 0;
  }
  if (doc) {
    std::int64_t elapsed =
        static_cast<std::int64_t>(CTimeStamp::GetCurrentTime().GetTime()) - doc->RunStartTime.GetTime();
    auto pane = [this](int i, const char* format, std::uint64_t n) {
      SetPaneText(i, FormatByteString(format, Decimal(n).c_str()).c_str());
    };
    pane(2, "%s files queued", doc->MainQueue.GetSize() + doc->UpdateQueue.GetSize());
    pane(3, "%s requested", doc->RunRequested);
    pane(4, "%s bytes/sec", BytesPerSecond(doc->RunBytesReceived, elapsed));
  }
  for (const CByteString& text : m_SlotTexts)
    if (!text.StartsWith("I")) return 0;
  SetStatusText(doc && doc->PendingScans ? "Parsing HTML files..." : "...");
  return 0;
}

void CMainFrame::OnAddUrl(const CByteString* text) {
  CZelDoc* doc = m_App.GetDocument();
  if (!doc || doc->Running || !text) return;
  CByteString address;
  if (ExtractHandedOverAddress(*text, address)) m_App.AddStartingAddressUrl(*doc, address);
}

void CMainFrame::OnQuitApp() {
  // Another instance's "/close" ends the program without asking, so what
  // changed since the last save (an address another instance added, say)
  // would be lost: a project that has a file is saved first. An untitled
  // one would need a name asked for, so it is left as it is.
  CZelDoc* doc = m_App.GetDocument();
  if (doc && doc->IsModified() && !doc->GetPathName().IsEmpty()) doc->SaveProject();
  GetLoop().Quit(0);
}

void CMainFrame::OnTimer(UINT id) {
  if (id != kRerunTimerId) return;
  KillTimer(kRerunTimerId);
  PostMessage(GetHandle(), WM_COMMAND, ID_PROJECT_START, 0);
}

BOOL CMainFrame::OnClose() {
  CZelDoc* doc = m_App.GetDocument();
  if (doc && doc->Running) {
    if (!doc->LimitAbortPosted && g_pNoticeService &&
        g_pNoticeService->GetPresenter().MessageBox(kCloseWhileRunningText, NoticeButtons::YesNo,
                                                    NoticeIcon::Exclamation,
                                                    NoticeAnswer::No) != NoticeAnswer::Yes)
      return FALSE;
    m_App.AbortAndEndRun(*doc);
  }
  WriteProfileInt("Settings", "Details", DetailView ? 1 : 0);
  KillTimer(kIdleTimerId);
  WriteProfileInt("Settings", "Splitter", SplitterWidth);
  // Closing the frame closes the project: its changes are offered for
  // saving first, and a refusal keeps the window, with its idle pump. An
  // unattended program ends even when the save failed (the error was told
  // and the previous file is intact), or it would never end.
  if (doc && !doc->SaveModified() && !m_App.CmdInfo.ExitWhenDone) {
    SetTimer(kIdleTimerId, kIdleTimerMs);
    return FALSE;
  }
  GetLoop().Quit(0);
  return TRUE;
}

LRESULT CMainFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  CZelDoc* doc = m_App.GetDocument();
  switch (message) {
    case WM_JOB_STATE: {
      const CJobStateMsg report = CJobStateMsg::Unpack(wParam, lParam);
      return OnJobState(report.Job, report.State);
    }
    case WM_JOB_PEERADDR:
    case WM_JOB_DONE:
    case WM_SCAN_LINK:
    case WM_SCAN_LINKS:
    case WM_SCAN_DONE:
      // The workers exist only while a document does.
      return doc ? DispatchWorkerMessage(*doc, message, wParam, lParam) : 0;
    case WM_REDIAL:
      // Ignored without the dial-up service; redialling through the
      // Connecting dialog comes with the window.
      return 0;
    case WM_ADDURL:
      OnAddUrl(CAddUrlMsg::Unpack(wParam, lParam).Text);
      return 0;
    case WM_QUITAPP:
      OnQuitApp();
      return 0;
    case WM_TIMER:
      OnTimer(static_cast<UINT>(wParam));
      return 0;
    case WM_CLOSE:
      if (m_pView)
        m_pView->RequestClose(*this);
      else
        OnClose();
      return 0;
    case WM_COMMAND: {
      const UINT id = static_cast<UINT>(wParam & 0xFFFF);
      if (!m_pView || !m_pView->OnFrameCommand(id)) m_App.OnFrameCommand(id);
      return 0;
    }
    case WM_TRAYNOTIFY:
      // A button let go over the icon brings the window back.
      if (m_pView && (lParam == WM_LBUTTONUP || lParam == WM_RBUTTONUP)) m_pView->OnTrayNotify();
      return 0;
    case WM_SHOWDEFERRED:
      if (g_pNoticeService) g_pNoticeService->ShowDeferred();
      return 0;
    default:
      return 0;
  }
}

void CFrameView::RequestClose(CMainFrame& frame) { frame.OnClose(); }
