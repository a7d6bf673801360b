// The main frame as the rest of the program meets it: the one message target
// to which fetch jobs, page scans and other instances send their messages,
// the texts of the ten retrieval slots and of the status panes, and timers 1
// (the 250 ms idle pump) and 2 (the rerun delay). The window that draws
// these texts builds on this class; nothing here draws.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "foundation/bytestring.h"
#include "platform/messages.h"
#include "platform/types.h"
#include "resources/ids.h"

class CFetchJob;
class CZelApp;

inline constexpr int kStatusPaneCount = 5;  // pane 0 is the status line

// What the thread bar shows for one state report of a job.
struct CSlotDisplay {
  int Image = 0;     // 0 idle, 1 connecting, 2 requesting, 3 receiving, 4..7 progress by quarters
  CByteString Text;  // the slot text
};

// The slot's image and text for the job's state (0..4); FALSE for any other
// state. awaitingFirstRequest: no request of the run has got through yet.
BOOL DescribeJobState(const CFetchJob& job, LONG state, BOOL awaitingFirstRequest, CSlotDisplay& display);

// The rate pane's number: bytes over the whole seconds since the run began
// plus one.
std::uint64_t BytesPerSecond(std::uint64_t bytes, std::int64_t elapsedSeconds);

// The text a second instance handed over, as a starting address: a
// browser's "javascript:if(confirm('...'))window.location='ADDRESS'" link
// gives ADDRESS. FALSE when such a link carries no address.
BOOL ExtractHandedOverAddress(const CByteString& text, CByteString& address);

// The window that draws the frame's texts, told of every change; the
// frame works without one (nothing is drawn).
class CMainFrame;

class CFrameView {
 public:
  virtual ~CFrameView() = default;
  virtual void OnSlotChanged(int /*slot*/) {}
  virtual void OnPaneChanged(int /*pane*/) {}
  // The thread menu of the slot, with the slot's text as its first item.
  virtual void TrackThreadMenu(int /*slot*/, const CByteString& /*text*/) {}
  // The tray icon was clicked: the window comes back.
  virtual void OnTrayNotify() {}
  // WM_CLOSE reached the frame: the window closes the way a click on its
  // close button does, and that calls OnClose.
  virtual void RequestClose(CMainFrame& frame);
  // A command posted to the frame (the w switch's wizard, a second
  // instance's): TRUE when the window ran it as one of the frame's own.
  virtual BOOL OnFrameCommand(UINT /*id*/) { return FALSE; }
};

class CMainFrame : public CMessageTarget {
 public:
  // Attaches to the calling thread's loop.
  explicit CMainFrame(CZelApp& app);
  ~CMainFrame() override;

  // The creation steps that do not draw: the slot texts, the status panes,
  // the frame's handle in its global, timer 1, the detail-view setting.
  // FALSE when the frame cannot take messages.
  BOOL Create();
  // The frame goes: its timers and messages end and its global is emptied.
  void Destroy();
  BOOL Exists() const { return m_Created && !IsClosed(); }

  const CByteString& GetSlotText(int slot) const;
  int GetSlotImage(int slot) const;
  // Panes 1..4 (pane 0 is the status line of foundation/progress.h).
  const CByteString& GetPaneText(int pane) const;
  void SetPaneText(int pane, const char* text);
  // Pane 1 "Idle", panes 2 and 3 empty.
  void ResetStatusBar();

  BYTE DetailView = 0;       // the file list shows the detail view
  LONG SplitterWidth = 200;  // width of the page-tree column

  // Not owned; null: none.
  void SetView(CFrameView* view) { m_pView = view; }
  CFrameView* GetView() const { return m_pView; }

  // Message handlers, also called directly by tests.
  LRESULT OnJobState(CFetchJob* job, LONG state);
  void OnAddUrl(const CByteString* text);
  // Another instance's quit: the loop ends at once, without the close
  // question and without ending a run; a modified project that has a file
  // is saved first.
  void OnQuitApp();
  void OnTimer(UINT id);
  // WM_CLOSE: FALSE when the window stays open.
  BOOL OnClose();

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnSlotChanged(int slot) {
    if (m_pView) m_pView->OnSlotChanged(slot);
  }
  void OnPaneChanged(int pane) {
    if (m_pView) m_pView->OnPaneChanged(pane);
  }

 private:
  void SetSlot(int slot, int image, const CByteString& text);

  CZelApp& m_App;
  CByteString m_SlotTexts[kThreadSlots];
  int m_SlotImages[kThreadSlots] = {};
  CByteString m_Panes[kStatusPaneCount];
  BOOL m_Created = FALSE;
  CFrameView* m_pView = nullptr;
};
