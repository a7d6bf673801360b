/*
 * Composes notices and run reports, picks a form for each and delivers it to the window or the
 * headless stream. The form is fixed when a text is raised, from the unattended conditions; the
 * route is worked out when it is shown, from the window's state at that moment. Between the two, a
 * text raised inside a deferral waits in a queue, which a posted call or the end of the outermost
 * deferral empties in order. The free functions at the end forward to the registered service, or
 * write the bare text when there is none.
 */
#include "foundation/notices.h"

#include <string>

#include "platform/ui/services.h"

CNoticeService* g_pNoticeService = nullptr;

// ---------------------------------------------------------------------------
// Routing

BOOL NoticeIsTimed(const CNoticeConditions& c) {
  // The two project flags count only with a document: ExitWhenDone without HasDocument gives
  // FALSE, while ExitSwitch alone gives TRUE.
  return c.ExitSwitch || (c.HasDocument && (c.RestartAfterRun || c.ExitWhenDone));
}

// With StartedHidden as the sole condition, a report closes by itself but a notice still takes a
// message box.
BOOL ReportIsTimed(const CNoticeConditions& c) { return NoticeIsTimed(c) || c.StartedHidden; }

NoticeForm ChooseNoticeForm(NoticeKind kind, const CNoticeConditions& c, BOOL) {
  switch (kind) {
    case NoticeKind::Notice:
      return NoticeIsTimed(c) ? NoticeForm::TimedBox : NoticeForm::NoticeBox;
    case NoticeKind::Report:
      return ReportIsTimed(c) ? NoticeForm::TimedBox : NoticeForm::ReportBox;
    case NoticeKind::Timed:
      break;
  }
  return NoticeForm::TimedBox;
}

NoticeRoute RouteNoticeForm(NoticeForm form, const CMainWindowState& window) {
  // Tested first, because without a window the other flags mean nothing and the text must go to
  // the stream rather than be dropped.
  if (!window.Exists) return NoticeRoute::Headless;
  switch (form) {
    case NoticeForm::TimedBox:
      // All three flags are needed: a visible window behind another program loses a timed text,
      // yet would still get a message box.
      return window.Visible && !window.Minimised && window.Foreground ? NoticeRoute::WindowTimedBox
                                                                      : NoticeRoute::Dropped;
    case NoticeForm::NoticeBox:
      return NoticeRoute::WindowMessageBox;
    case NoticeForm::ReportBox:
      break;
  }
  return window.Minimised ? NoticeRoute::Dropped : NoticeRoute::WindowMessageBox;
}

// ---------------------------------------------------------------------------
// The report text

namespace {

void AppendNumber(CByteString& s, DWORD n) { s += std::to_string(n).c_str(); }

BOOL IsRedirectAnswer(DWORD status) {
  return status == 301 || status == 302 || status == 303 || status == 307;
}

// What the first answer's status says about why nothing came.
void AppendStatusAdvice(CByteString& msg, const CNoticeDocument& doc, const CReportProxy& proxy) {
  const DWORD status = doc.FirstResponseStatus;
  // Tested before the 400 to 599 range, which contains it: 407 is the proxy asking for
  // credentials, so the advice depends on the proxy setup and not on the address.
  if (status == 407) {
    if (!proxy.InUse) {
      msg +=
          "\r\n\r\nThis is an unusual error when not using a proxy server.  It could indicate a "
          "misconfiguration "
          "on the remote server.  Check your starting address to be sure it is correct and reachable using a "
          "browser.";
    } else if (proxy.AccountSet) {
      msg +=
          "\r\n\r\nThe username and password you provided for your proxy may be invalid.  Check your proxy "
          "setup "
          "using the Proxy Server command (under the File menu).";
    } else {
      msg +=
          "\r\n\r\nYour proxy requires a username and password.  You can enter these details using the Proxy "
          "Server command (under the File menu).";
    }
  } else if (status >= 400 && status <= 599) {
    msg +=
        "\r\n\r\nThis indicates that the address Netcrane checked is missing or impossible to retrieve from "
        "the "
        "server.  You may want to check the starting address to be sure it is valid.";
    msg +=
        "\r\n\r\nYou can also try turning on the option to accept HTML error pages as actual content, on the "
        "Browsing/Mirroring page of Project Properties.";
  } else if (IsRedirectAnswer(status)) {
    // The answer's own header is preferred; the recorded target of the first redirect fills in
    // when that header is absent or empty.
    CByteString location = doc.FirstResponseText.GetField("location:");
    if (location.IsEmpty()) location = doc.FirstRedirectTarget;
    if (!location.IsEmpty()) {
      msg += "\r\n\r\nThis indicates that the address Netcrane checked is located at:\r\n\r\n";
      msg += location;
      msg +=
          "\r\n\r\nNetcrane may not be able to retrieve this file, or you may want to change the starting "
          "address, or change its properties to make this location in-bounds.";
    } else {
      msg +=
          "\r\n\r\nThis indicates that the address Netcrane checked is located elsewhere, or requires "
          "cookies "
          "or some other kind of login to be accessed.  You may want to experiment with the site to find a "
          "more "
          "suitable starting point.";
    }
  }
}

}  // namespace

// The two modes exclude each other: with statistics the function returns before it looks at the
// first answer.
CByteString ComposeRunReport(const CByteString& text, BOOL withStatistics, const CNoticeDocument* doc,
                             const CReportProxy& proxy) {
  CByteString msg = text;
  if (withStatistics) {
    if (doc && doc->RunRequested != 0) {
      msg += "  ";
      AppendNumber(msg, doc->RunRequested);
      msg += " files were requested, ";
      AppendNumber(msg, doc->RunReceived);
      msg += " were received, and ";
      AppendNumber(msg, doc->RunSaved);
      msg += " were saved to disk";
      // With counts 12, 10 and 8, 2 unsaved and the reason "disk full", the addition reads "12
      // files were requested, 10 were received, and 8 were saved to disk.  2 could not be saved
      // (disk full); the next run retrieves them again."
      if (doc->RunUnsaved != 0) {
        msg += ".  ";
        AppendNumber(msg, doc->RunUnsaved);
        msg += " could not be saved (";
        msg += doc->UnsavedReason.IsEmpty() ? CByteString("no reason given") : doc->UnsavedReason;
        msg += "); the next run retrieves them again.";
      }
    } else {
      msg += "  No files were read or saved to disk.";
    }
    return msg;
  }
  if (!doc || doc->RunRequested == 0 || doc->FirstResponseText.IsEmpty()) return msg;
  // 304 means not modified, which is no failure, so neither the header lines nor any advice
  // follow.
  if (doc->FirstResponseStatus == 304) {
    msg += "  No newer versions of any files were found.";
    return msg;
  }
  msg += "  The last response from ";
  if (doc->FirstServer.IsEmpty())
    msg += "the server";
  else
    msg += doc->FirstServer;
  msg += " was";
  if (!doc->FirstResponseText.IsEmpty()) {
    msg += ":\r\n\r\n";
    msg += doc->FirstResponseText;
  } else if (!doc->FirstRedirectTarget.IsEmpty()) {
    msg += " a redirection message.";
  }
  AppendStatusAdvice(msg, *doc, proxy);
  return msg;
}

// ---------------------------------------------------------------------------
// The service

CNoticeService::CNoticeService(CNoticeContext& context, std::FILE* headlessStream)
    : m_Context(context), m_Headless(headlessStream) {
  g_pNoticeService = this;
}

CNoticeService::~CNoticeService() {
  // A service created later has replaced the pointer, and destroying the earlier one must not
  // unregister it.
  if (g_pNoticeService == this) g_pNoticeService = nullptr;
}

// Also hands the filled document back, so that a report takes its conditions and its counts from
// the same reading. Without a project the two document flags stay FALSE.
CNoticeConditions CNoticeService::GetConditions(CNoticeDocument& document) const {
  CNoticeConditions c;
  c.ExitSwitch = m_Context.ExitSwitch();
  c.StartedHidden = m_Context.StartedHidden();
  c.HasDocument = m_Context.GetDocument(document);
  if (c.HasDocument) {
    c.RestartAfterRun = document.RestartAfterRun;
    c.ExitWhenDone = document.ExitWhenDone;
  }
  return c;
}

void CNoticeService::ShowNotice(const CByteString& text) {
  CNoticeDocument document;
  Raise(ChooseNoticeForm(NoticeKind::Notice, GetConditions(document), FALSE), text, kNoticeSeconds);
}

void CNoticeService::ReportRunEnd(const CByteString& text, BOOL withStatistics, BOOL messageBoxOnly,
                                  DWORD errorCode) {
  if (m_ReportLatch) return;
  // Set before anything is shown: a message box runs its own loop, and a second report arriving
  // there must find the latch closed.
  m_ReportLatch = TRUE;
  CNoticeDocument document;
  const CNoticeConditions c = GetConditions(document);
  CByteString message =
      ComposeRunReport(text, withStatistics, c.HasDocument ? &document : nullptr, m_Context.GetProxy());
  // Stored before the text is raised, so the scheduler's result is there even if the report is
  // queued or its route turns out to be Dropped.
  m_Scheduled.Result = message;
  m_Scheduled.Error = errorCode;
  Raise(ChooseNoticeForm(NoticeKind::Report, c, messageBoxOnly), message, kNoticeSeconds);
}

void CNoticeService::ShowTimedNotice(const CByteString& text, int seconds) {
  Raise(NoticeForm::TimedBox, text, seconds);
}

void CNoticeService::LogRunLine(const CByteString& text) {
  // Makes room first, so the log never exceeds its limit: with 1000 lines kept, the oldest goes
  // before the new one is added.
  if (m_RunLog.size() >= kRunLogLines) m_RunLog.pop_front();
  m_RunLog.push_back(text);
  CNoticeDocument document;
  CNoticePresenter* window = GetUiServices().Presenter;
  // Existence is what counts here, so a minimised window still keeps an attended run's lines off
  // the stream.
  const BOOL windowShown = window && window->GetMainWindowState().Exists;
  // Written at once, even inside a deferral: a line waits for nobody.
  if (!windowShown || ReportIsTimed(GetConditions(document)))
    m_Headless.TimedNotice(std::string_view(text.GetText(), text.GetSize()), 0);
}

void CNoticeService::SetScheduledRunResult(const CByteString& text, DWORD errorCode) {
  m_Scheduled.Result = text;
  m_Scheduled.Error = errorCode;
}

CNoticePresenter& CNoticeService::GetPresenter() {
  CNoticePresenter* window = GetUiServices().Presenter;
  // Evaluated on each call, since the window can come and go; ask again for each question instead
  // of keeping the reference.
  if (window && window->GetMainWindowState().Exists) return *window;
  return m_Headless;
}

void CNoticeService::Raise(NoticeForm form, const CByteString& text, int seconds) {
  // Behind texts still waiting, a new one waits too, so they keep their order.
  if (m_DeferDepth > 0 || !m_Pending.empty()) {
    m_Pending.push_back({form, text, seconds});
    // Outside a deferral the whole queue is shown now, the new text last. If a box is already up,
    // ShowDeferred returns at once and the outer call's loop reaches this text later.
    if (m_DeferDepth == 0) {
      ShowDeferred();
    } else {
      AskToShowDeferred();
    }
    return;
  }
  Present({form, text, seconds});
}

void CNoticeService::Present(const CPending& item) {
  CNoticePresenter* presenter = GetUiServices().Presenter;
  // With no presenter, the default state has to mean that no window exists, because the window
  // routes use the pointer.
  const CMainWindowState window = presenter ? presenter->GetMainWindowState() : CMainWindowState{};
  const std::string_view text(item.Text.GetText(), item.Text.GetSize());
  switch (RouteNoticeForm(item.Form, window)) {
    case NoticeRoute::Dropped:
      break;
    case NoticeRoute::WindowMessageBox:
      presenter->MessageBox(text, NoticeButtons::Ok, NoticeIcon::Information, NoticeAnswer::Ok);
      break;
    case NoticeRoute::WindowTimedBox:
      presenter->TimedNotice(text, item.Seconds);
      break;
    case NoticeRoute::Headless:
      if (item.Form == NoticeForm::TimedBox)
        m_Headless.TimedNotice(text, item.Seconds);
      else
        m_Headless.MessageBox(text, NoticeButtons::Ok, NoticeIcon::Information, NoticeAnswer::Ok);
      break;
  }
}

void CNoticeService::AskToShowDeferred() {
  // At most one request is outstanding. A refused request leaves the flag FALSE, which tells
  // EndDeferral to show the texts itself.
  if (m_ShowPosted) return;
  m_ShowPosted = m_Context.PostShowDeferred();
}

void CNoticeService::EndDeferral() {
  if (m_DeferDepth > 0) --m_DeferDepth;
  // Only the outermost end goes on: at depth 2 the first call leaves 1 and the texts keep waiting.
  if (m_DeferDepth > 0 || m_Pending.empty()) return;
  AskToShowDeferred();
  if (!m_ShowPosted) ShowDeferred();
}

void CNoticeService::ShowDeferred() {
  // Cleared before anything else, or the requests made further down would be taken for ones
  // already posted.
  m_ShowPosted = FALSE;
  if (m_DeferDepth > 0) {
    // Called from a loop nested inside a handler: ask again for later.
    if (!m_Pending.empty()) AskToShowDeferred();
    return;
  }
  // A box's own loop may call this again; the outer call shows what comes.
  if (m_Showing) return;
  m_Showing = TRUE;
  // The depth is checked again for each text, since a handler run by a box's loop may have begun a
  // deferral.
  while (!m_Pending.empty() && m_DeferDepth == 0) {
    // Taken off the queue before it is shown, because texts raised during the box change the
    // queue; the local item also keeps alive the characters that Present passes on as a view.
    CPending item = std::move(m_Pending.front());
    m_Pending.pop_front();
    Present(item);
  }
  m_Showing = FALSE;
  // Texts are left over when a deferral stopped the loop, so another call is requested for them.
  if (!m_Pending.empty()) AskToShowDeferred();
}

// ---------------------------------------------------------------------------
// Entry points

namespace {

// Uses a presenter made for this one text. A report sent this way is the caller's text alone,
// without counts, latch or scheduled result.
void WriteWithoutService(const CByteString& text) {
  CHeadlessPresenter presenter;
  presenter.TimedNotice(std::string_view(text.GetText(), text.GetSize()), kNoticeSeconds);
}

}  // namespace

void ShowNotice(const CByteString& text) {
  if (g_pNoticeService)
    g_pNoticeService->ShowNotice(text);
  else
    WriteWithoutService(text);
}

void ReportRunEnd(const CByteString& text, BOOL withStatistics, BOOL messageBoxOnly, DWORD errorCode) {
  if (g_pNoticeService)
    g_pNoticeService->ReportRunEnd(text, withStatistics, messageBoxOnly, errorCode);
  else
    WriteWithoutService(text);
}

void LogRunLine(const CByteString& text) {
  if (g_pNoticeService)
    g_pNoticeService->LogRunLine(text);
  else
    WriteWithoutService(text);
}

void ShowTimedNotice(const CByteString& text, int seconds) {
  if (g_pNoticeService)
    g_pNoticeService->ShowTimedNotice(text, seconds);
  else
    WriteWithoutService(text);
}
