/*
 * Runs the delayed progress box and writes the status line. Create disables the owner and makes a
 * hidden view; after that a timer message or a poll reaches ShowIfDue, which shows the view once
 * the delay has passed. The position calls pump messages first, then update a clamped or wrapped
 * bar position and a percent label taken from the raw position. DestroyWindow undoes Create, and
 * the destructor calls it. The replaceable clock is shared by all boxes and guarded by a mutex.
 */
#include "foundation/progress.h"

#include <cstdio>
#include <mutex>

#include "platform/messages.h"
#include "platform/ui/status.h"

namespace {

std::mutex g_ClockMutex;
ProgressClock g_Clock;

// An installed clock runs with the mutex held, so it must not call SetProgressClock, which would
// lock the same mutex again.
std::chrono::steady_clock::time_point Now() {
  {
    std::lock_guard<std::mutex> lock(g_ClockMutex);
    if (g_Clock) return g_Clock();
  }
  return std::chrono::steady_clock::now();
}

const char kInitialLabel[] = " 0 %";

}  // namespace

int ProgressPercent(LONG low, LONG high, long long position) {
  // Widened before subtracting, since the span from low to high can exceed what a LONG holds.
  long long range = static_cast<long long>(high) - low;
  if (range <= 0 || position < low) return -1;
  // Adding the range before dividing by twice the range rounds halves up: position 1 of 0..8 gives
  // (200 + 8) / 16 = 13.
  long long offset = position - low;
  // offset stays below 2^33 for every caller's position, so 200 * offset fits.
  long long percent = (200 * offset + range) / (2 * range);
  return percent == 100 ? 100 : static_cast<int>(percent % 100);
}

void SetProgressClock(ProgressClock clock) {
  std::lock_guard<std::mutex> lock(g_ClockMutex);
  g_Clock = std::move(clock);
}

// Fires once the delay has passed, through the pumping of the polls (or of
// any other loop the thread runs meanwhile).
class CProgressDlg::CDelayTimer : public CMessageTarget {
 public:
  CDelayTimer(CMessageLoop& loop, CProgressDlg& box) : CMessageTarget(loop), m_Box(box) {}
  ~CDelayTimer() override { Close(); }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM) override {
    if (message == WM_TIMER && wParam == kDelayTimerId) m_Box.ShowIfDue();
    return 0;
  }

 private:
  CProgressDlg& m_Box;
};

CProgressDlg::CProgressDlg(const char* message, BOOL showBar, BOOL showPercent, LONG delayMs)
    : m_Text(message != nullptr ? message : ""),
      m_ShowBar(showBar),
      m_ShowPercent(showPercent),
      m_Delay(delayMs > 0 ? delayMs : 0) {}

CProgressDlg::~CProgressDlg() { DestroyWindow(); }

BOOL CProgressDlg::Create(CUiWindow* parent) {
  if (m_View) return FALSE;
  CUiWindow* owner = parent != nullptr ? parent->GetTopLevel() : GetMainUiWindow();
  // Only an enabled owner is disabled and noted, so that DestroyWindow does not enable one that
  // something else had disabled.
  if (owner != nullptr && owner->IsEnabled()) {
    owner->Enable(FALSE);
    m_OwnerDisabled = TRUE;
  }
  m_Owner = owner;
  m_View = GetProgressBoxFactory().CreateBox(owner, *this);
  if (!m_View) {
    if (m_OwnerDisabled) owner->Enable(TRUE);
    m_OwnerDisabled = FALSE;
    m_Owner = nullptr;
    return FALSE;
  }
  m_View->SetMessage(m_Text);
  m_Pos = m_Low;
  UpdateBar();
  // Set directly rather than through UpdatePercent. Its spaces make it differ from "0%", so a
  // first computed zero is still sent to the view.
  m_Label = kInitialLabel;
  m_View->SetPercentText(m_Label);
  if (!m_ShowBar) m_View->SetBarVisible(FALSE);
  if (!m_ShowPercent) m_View->SetPercentVisible(FALSE);

  m_Shown = FALSE;
  m_CreatedAt = Now();
  CMessageLoop* loop = CMessageLoop::Current();
  if (m_Delay > 0 && loop != nullptr) {
    m_Timer = std::make_unique<CDelayTimer>(*loop, *this);
    if (m_Timer->SetTimer(kDelayTimerId, static_cast<UINT>(m_Delay))) return TRUE;
    m_Timer.reset();
  }
  // No delay, or no timer to end it: shown at once.
  m_View->Show();
  m_Shown = TRUE;
  return TRUE;
}

void CProgressDlg::ShowIfDue() {
  if (!m_View || m_Shown) return;
  // Returning here leaves the timer set, so a later tick or poll can still show the box.
  if (Now() - m_CreatedAt < std::chrono::milliseconds(m_Delay)) return;
  m_View->Show();
  m_Shown = TRUE;
  // Called from the timer's own handler too, so the timer is only stopped
  // here; it goes with the box.
  if (m_Timer) m_Timer->KillTimer(kDelayTimerId);
}

void CProgressDlg::Pump() {
  if (CMessageLoop* loop = CMessageLoop::Current()) loop->PumpPending();
  ShowIfDue();
}

BOOL CProgressDlg::CheckCancel() {
  Pump();
  // Read after the pump, so a press delivered by this very poll counts; several presses before it
  // are reported as one.
  BOOL pressed = m_CancelPressed;
  m_CancelPressed = FALSE;
  return pressed;
}

void CProgressDlg::SetText(const char* text) {
  m_Text = text != nullptr ? text : "";
  if (m_View) m_View->SetMessage(m_Text);
}

void CProgressDlg::SetRange(LONG low, LONG high) {
  m_Low = low;
  m_High = high;
  m_Pos = Clamp(m_Pos);
  UpdateBar();
}

void CProgressDlg::SetStep(LONG step) { m_Step = step; }

LONG CProgressDlg::Clamp(long long position) const {
  if (m_High <= m_Low || position < m_Low) return m_Low;
  return position > m_High ? m_High : static_cast<LONG>(position);
}

void CProgressDlg::UpdateBar() {
  if (m_View) m_View->SetBar(m_Low, m_High, m_Pos);
}

void CProgressDlg::SetPos(LONG position) {
  Pump();
  m_Pos = Clamp(position);
  UpdateBar();
  UpdatePercent(position);
}

void CProgressDlg::OffsetPos(LONG delta) {
  Pump();
  long long next = static_cast<long long>(m_Pos) + delta;
  m_Pos = Clamp(next);
  UpdateBar();
  UpdatePercent(next);
}

void CProgressDlg::StepIt() {
  Pump();
  long long next = static_cast<long long>(m_Pos) + m_Step;
  long long range = static_cast<long long>(m_High) - m_Low;
  // Passing high wraps by the excess: 90 plus a step of 30 in 0..100 is 120, so the bar goes to
  // 20. Landing exactly on high stays there, and a negative step that goes below low is clamped.
  if (range > 0 && next > m_High)
    m_Pos = static_cast<LONG>(m_Low + (next - m_Low) % range);
  else
    m_Pos = Clamp(next);
  UpdateBar();
  UpdatePercent(next);
}

void CProgressDlg::UpdatePercent(long long position) {
  int percent = ProgressPercent(m_Low, m_High, position);
  if (percent < 0 || !m_View) return;
  char text[16];
  std::snprintf(text, sizeof text, "%d%c", percent, '%');
  if (m_Label == text) return;
  m_Label = text;
  m_View->SetPercentText(m_Label);
}

BOOL CProgressDlg::DestroyWindow() {
  if (!m_View) return FALSE;
  // Done while the box still exists: on Windows, destroying the active window while its owner is
  // disabled can hand activation to another program.
  if (m_OwnerDisabled && m_Owner != nullptr) m_Owner->Enable(TRUE);
  m_OwnerDisabled = FALSE;
  m_Owner = nullptr;
  m_Timer.reset();
  m_View.reset();
  m_Shown = FALSE;
  return TRUE;
}

void SetStatusText(const char* text) { GetStatusLine().SetText(text != nullptr ? text : ""); }

void SetStatusTextF(const char* format, int number) {
  std::string text;
  bool used = false;
  for (const char* p = format != nullptr ? format : ""; *p != '\0'; ++p) {
    // Looking at p[1] stays inside the string, because p[0] is not the terminator. A lone '%' at
    // the end therefore falls through and is copied.
    if (p[0] == '%' && p[1] == '%') {
      text += '%';
      ++p;
    } else if (!used && p[0] == '%' && (p[1] == 'i' || p[1] == 'd')) {
      text += std::to_string(number);
      used = true;
      ++p;
    } else {
      text += *p;
    }
  }
  GetStatusLine().SetText(text);
}
