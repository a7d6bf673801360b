/*
 * Turns notice requests into Qt windows and reports on the main window. A message box maps its
 * buttons and icon to Qt's, runs through RunModal and maps the clicked button back to an answer.
 * The timed notice takes its period and geometry from CTimedNoticeDlg, which exists only during
 * construction, and then ends by button or timer.
 */
#include "gui/qtpresenter.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include "dialogs/timed_notice.h"
#include "gui/qtcontrols.h"
#include "gui/qtmodal.h"
#include "gui/qttext.h"

namespace {

QMessageBox::StandardButton ButtonOf(NoticeAnswer answer) {
  switch (answer) {
    case NoticeAnswer::Ok:
      return QMessageBox::Ok;
    case NoticeAnswer::Cancel:
      return QMessageBox::Cancel;
    case NoticeAnswer::Yes:
      return QMessageBox::Yes;
    case NoticeAnswer::No:
      return QMessageBox::No;
  }
  return QMessageBox::Ok;
}

// The order matters: the first answer becomes the default button, so YesNoCancel defaults to Yes.
std::vector<NoticeAnswer> AnswersOf(NoticeButtons buttons) {
  switch (buttons) {
    case NoticeButtons::Ok:
      return {NoticeAnswer::Ok};
    case NoticeButtons::OkCancel:
      return {NoticeAnswer::Ok, NoticeAnswer::Cancel};
    case NoticeButtons::YesNo:
      return {NoticeAnswer::Yes, NoticeAnswer::No};
    case NoticeButtons::YesNoCancel:
      return {NoticeAnswer::Yes, NoticeAnswer::No, NoticeAnswer::Cancel};
  }
  // Reached by a value outside the enumerators; one answer keeps answers.front() valid and gives
  // the box a button.
  return {NoticeAnswer::Ok};
}

QMessageBox::Icon IconOf(NoticeIcon icon) {
  switch (icon) {
    case NoticeIcon::None:
      return QMessageBox::NoIcon;
    case NoticeIcon::Information:
      return QMessageBox::Information;
    case NoticeIcon::Question:
      return QMessageBox::Question;
    case NoticeIcon::Exclamation:
      return QMessageBox::Warning;
    case NoticeIcon::Error:
      return QMessageBox::Critical;
  }
  return QMessageBox::NoIcon;
}

// Report texts end lines with CR LF; Qt wants LF.
QString PlainText(std::string_view text) {
  QString q = ToQt(text);
  q.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  q.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return q;
}

}  // namespace

NoticeAnswer ShowQtMessageBox(QWidget* owner, std::string_view text, NoticeButtons buttons, NoticeIcon icon,
                              NoticeAnswer safeAnswer) {
  std::vector<NoticeAnswer> answers = AnswersOf(buttons);
  // An answer without a button cannot serve Escape: Cancel passed with YesNo is replaced by what
  // SafeAnswerFor gives.
  if (!OffersAnswer(buttons, safeAnswer)) safeAnswer = SafeAnswerFor(buttons);
  QMessageBox box(IconOf(icon), QApplication::applicationDisplayName(), PlainText(text),
                  QMessageBox::NoButton, owner);
  // Keeps text that looks like markup from being rendered as rich text.
  box.setTextFormat(Qt::PlainText);
  for (NoticeAnswer a : answers) box.addButton(ButtonOf(a));
  // The first button is the default one, as the system's boxes have it;
  // Escape gives the safe answer.
  box.setDefaultButton(ButtonOf(answers.front()));
  box.setEscapeButton(box.button(ButtonOf(safeAnswer)));
  RunModal(box);
  QAbstractButton* clicked = box.clickedButton();
  // Buttons are compared by pointer; with none clicked, the loop matches nothing and the safe
  // answer is returned.
  for (NoticeAnswer a : answers)
    if (clicked != nullptr && clicked == box.button(ButtonOf(a))) return a;
  return safeAnswer;
}

NoticeAnswer CQtPresenter::MessageBox(std::string_view text, NoticeButtons buttons, NoticeIcon icon,
                                      NoticeAnswer safeAnswer) {
  return ShowQtMessageBox(DialogOwner(), text, buttons, icon, safeAnswer);
}

CQtTimedNotice::CQtTimedNotice(std::string_view text, int seconds, QWidget* owner) : QDialog(owner) {
  CTimedNoticeDlg logic(CByteString(text.data(), static_cast<int>(text.size())), seconds);
  setWindowTitle(ToQt(kTimedNoticeCaption));
  // Kept in a member because logic is gone by the time Run starts the timer.
  m_Period = static_cast<int>(logic.GetTimerPeriod());
  auto* icon = new QLabel(this);
  int size = style()->pixelMetric(QStyle::PM_SmallIconSize);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(size, size));
  icon->setGeometry(8, 10, size, size);
  m_Text = new QLabel(PlainText(text), this);
  m_Text->setTextFormat(Qt::PlainText);
  m_Text->setWordWrap(true);
  m_Text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  m_Cancel = new QPushButton(QStringLiteral("Cancel"), this);
  m_Cancel->adjustSize();
  connect(m_Cancel, &QPushButton::clicked, this, [this] { done(IDCANCEL); });
  // Lines are measured in the label's own font, and the button has had adjustSize, so the layout
  // works from the sizes that will be drawn.
  QFontMetrics fm(m_Text->font());
  CTimedNoticeMetrics metrics;
  metrics.LineHeight = fm.height();
  metrics.ButtonWidth = m_Cancel->width();
  metrics.ButtonHeight = m_Cancel->height();
  // Qt sizes the client area; the frame is the window manager's.
  CTimedNoticeLayout layout =
      logic.Layout([&](std::string_view line) { return fm.horizontalAdvance(ToQt(line)); }, metrics);
  m_Text->setGeometry(layout.Text.Left, layout.Text.Top, layout.Text.Width, layout.Text.Height);
  m_Cancel->move(layout.Button.Left, layout.Button.Top);
  // The geometry is computed once for this text, so the window may not be resized.
  setFixedSize(layout.Window.Width, layout.Window.Height);
}

// Gives 0 when the time runs out and IDCANCEL when the button is clicked. The timer is local, so
// it cannot fire after Run returns.
int CQtTimedNotice::Run() {
  QTimer timer;
  timer.setSingleShot(true);
  connect(&timer, &QTimer::timeout, this, [this] { done(0); });
  timer.start(m_Period);
  return RunModal(*this);
}

void CQtPresenter::TimedNotice(std::string_view text, int seconds) {
  CQtTimedNotice box(text, seconds, DialogOwner());
  box.Run();
}

// Without a main widget the default state is returned. Visible and Minimised can both be set,
// since Qt counts a minimised window as visible.
CMainWindowState CQtPresenter::GetMainWindowState() const {
  CMainWindowState state;
  QWidget* main = GetMainWidget();
  if (main == nullptr) return state;
  state.Exists = TRUE;
  state.Visible = main->isVisible();
  state.Minimised = main->isMinimized();
  state.Foreground = main->isActiveWindow();
  return state;
}
