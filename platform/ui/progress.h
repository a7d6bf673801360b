// The progress box as a service: the box's logic (range, percent, delay,
// owner, Cancel) lives with its caller; this is what one box shows and how
// Cancel reaches it. The window renders boxes; without one, the headless
// boxes record what they were asked to show, and a test can press Cancel.
// User-interface thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"
#include "platform/ui/window.h"

// What a box tells its owner.
class CProgressBoxEvents {
 public:
  virtual ~CProgressBoxEvents() = default;
  // The Cancel button or the Escape key.
  virtual void OnCancelPressed() = 0;
};

// One box, created hidden; destroying the view closes the box.
class CProgressBoxView {
 public:
  virtual ~CProgressBoxView() = default;
  virtual void SetMessage(std::string_view text) = 0;
  virtual void SetBarVisible(BOOL visible) = 0;
  virtual void SetPercentVisible(BOOL visible) = 0;
  // The bar's range and position (low <= position <= high when high > low).
  virtual void SetBar(LONG low, LONG high, LONG position) = 0;
  virtual void SetPercentText(std::string_view text) = 0;
  // Makes the box visible, centred over its owner.
  virtual void Show() = 0;
};

class CProgressBoxFactory {
 public:
  virtual ~CProgressBoxFactory() = default;
  // A new hidden box over the owner (may be null); null when it cannot be
  // made. events outlives the view.
  virtual std::unique_ptr<CProgressBoxView> CreateBox(CUiWindow* owner, CProgressBoxEvents& events) = 0;
};

// What a headless box was asked to show, kept after the box is closed.
struct CProgressBoxRecord {
  CUiWindow* Owner = nullptr;
  std::string Message;
  BOOL BarVisible = TRUE;
  BOOL PercentVisible = TRUE;
  LONG Low = 0, High = 0, Position = 0;
  std::string PercentText;
  std::vector<std::string> PercentTexts;  // every text the label was given, in order
  BOOL Shown = FALSE;
  BOOL Closed = FALSE;
};

// Boxes with no window. A recording factory (tests) keeps what each box was
// asked to show; the process-wide default keeps nothing, so unattended runs
// do not grow.
class CHeadlessProgressBoxes : public CProgressBoxFactory {
 public:
  explicit CHeadlessProgressBoxes(BOOL record = TRUE) : m_Record(record) {}
  std::unique_ptr<CProgressBoxView> CreateBox(CUiWindow* owner, CProgressBoxEvents& events) override;

  // The boxes made so far, oldest first.
  const std::vector<std::shared_ptr<CProgressBoxRecord>>& Boxes() const { return m_Boxes; }
  // Presses Cancel on the newest box that is still open; FALSE when none is.
  BOOL PressCancel();
  // The next CreateBox fails (once).
  void FailNextCreate() { m_FailNext = TRUE; }

 private:
  class CBox;
  BOOL m_Record;
  BOOL m_FailNext = FALSE;
  std::vector<std::shared_ptr<CProgressBoxRecord>> m_Boxes;
  // Per box, whom Cancel reaches; valid while the box is not closed.
  std::vector<CProgressBoxEvents*> m_Events;
};

// The factory in force (platform/ui/services.h), else a process-wide
// headless one.
CProgressBoxFactory& GetProgressBoxFactory();
