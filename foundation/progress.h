// The progress box of long operations on the user-interface thread, and the
// main window's status line.
//
// The operation runs its own loop and polls the box; every poll pumps the
// thread's pending messages (the nested pump of platform/messages), so
// timers, workers' messages and the box's Cancel are served meanwhile. The
// box stays hidden for its delay, so short operations show nothing, and
// while it exists it keeps its owner window disabled.
//
// Typical use: construct, Create over the view or main window, SetRange and
// SetStep, then every n items CheckCancel (stop when TRUE) and StepIt; the
// destructor closes the box and enables the owner again.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/types.h"
#include "platform/ui/progress.h"
#include "platform/ui/window.h"

// The percent the label shows for a position in low..high: 100 * (position
// - low) / (high - low) rounded to the nearest whole number (halves up),
// computed in 64 bits, and taken modulo 100 unless it is exactly 100 (so 150
// of 0..100 gives 50). -1 when the label is left as it is: an empty or
// reversed range, or a position below low.
int ProgressPercent(LONG low, LONG high, long long position);

// The time the boxes measure their delay by; tests put in a clock of their
// own (an empty function goes back to the steady clock).
using ProgressClock = std::function<std::chrono::steady_clock::time_point()>;
void SetProgressClock(ProgressClock clock);

class CProgressDlg : private CProgressBoxEvents {
 public:
  static constexpr UINT kDelayTimerId = 123;

  // Range 0..100, step 10; no window yet. A delay of 0 or less shows the
  // box at once.
  CProgressDlg(const char* message, BOOL showBar, BOOL showPercent, LONG delayMs);
  ~CProgressDlg() override;
  CProgressDlg(const CProgressDlg&) = delete;
  CProgressDlg& operator=(const CProgressDlg&) = delete;

  // Makes the hidden box over the parent's top-level window (the main window
  // when there is no parent) and disables that owner when it was enabled.
  // FALSE, with the owner as it was, when the box cannot be made (then the
  // polls below only pump and never report Cancel).
  BOOL Create(CUiWindow* parent = nullptr);
  // Pumps, then answers whether Cancel was pressed since the last poll.
  BOOL CheckCancel();
  void SetText(const char* text);
  void SetRange(LONG low, LONG high);
  void SetStep(LONG step);
  // These pump first. SetPos and OffsetPos keep the bar within its range;
  // StepIt starts it over from low when it passes high. The label follows
  // the unclamped position (old position plus delta or step).
  void SetPos(LONG position);
  void OffsetPos(LONG delta);
  void StepIt();
  // Enables the owner again when this box disabled it, then closes the box.
  // FALSE when there was no box.
  BOOL DestroyWindow();

  BOOL HasWindow() const { return m_View != nullptr ? TRUE : FALSE; }
  BOOL IsShown() const { return m_Shown; }
  LONG GetPos() const { return m_Pos; }

 private:
  class CDelayTimer;

  void OnCancelPressed() override { m_CancelPressed = TRUE; }
  void Pump();
  void ShowIfDue();
  LONG Clamp(long long position) const;
  void UpdateBar();
  void UpdatePercent(long long position);

  std::string m_Text;
  LONG m_Low = 0;
  LONG m_High = 100;
  LONG m_Step = 10;
  LONG m_Pos = 0;
  BOOL m_CancelPressed = FALSE;
  BOOL m_OwnerDisabled = FALSE;
  BOOL m_ShowBar;
  BOOL m_ShowPercent;
  LONG m_Delay;
  BOOL m_Shown = FALSE;
  std::string m_Label;
  CUiWindow* m_Owner = nullptr;
  std::chrono::steady_clock::time_point m_CreatedAt;
  std::unique_ptr<CProgressBoxView> m_View;
  std::unique_ptr<CDelayTimer> m_Timer;
};

// Sets the text of the main window's status line.
void SetStatusText(const char* text);
// The format with its first %i or %d replaced by the number ("%%" gives
// '%'; anything else is copied as it stands), then as SetStatusText. Only
// the program's own formats are passed here.
void SetStatusTextF(const char* format, int number);
