// Message boxes and timed notices in the window (platform/ui/presenter.h).
// A box is owned by the main window when there is one (or by the modal
// window in front), runs as a nested pump (gui/qtmodal.h), and offers the
// caller's buttons with its icon; Escape and the window's close button give
// the caller's safe answer. The timed notice is the box of
// dialogs/timed_notice.h: its layout and countdown.
#pragma once

#include <QDialog>
#include <string_view>

#include "platform/ui/presenter.h"

class QLabel;
class QPushButton;
class QTimer;

NoticeAnswer ShowQtMessageBox(QWidget* owner, std::string_view text, NoticeButtons buttons, NoticeIcon icon,
                              NoticeAnswer safeAnswer);

// The timed notice box, built and placed; Run shows it modally until its
// time is up (result 0) or Cancel (IDCANCEL).
class CQtTimedNotice : public QDialog {
 public:
  CQtTimedNotice(std::string_view text, int seconds, QWidget* owner);
  int Run();
  QLabel* Text() const { return m_Text; }
  QPushButton* CancelButton() const { return m_Cancel; }
  int TimerPeriod() const { return m_Period; }

 private:
  QLabel* m_Text;
  QPushButton* m_Cancel;
  int m_Period;
};

class CQtPresenter : public CNoticePresenter {
 public:
  NoticeAnswer MessageBox(std::string_view text, NoticeButtons buttons, NoticeIcon icon,
                          NoticeAnswer safeAnswer) override;
  void TimedNotice(std::string_view text, int seconds) override;
  // From the main window (gui/qtcontrols.h SetMainWidget).
  CMainWindowState GetMainWindowState() const override;
};
