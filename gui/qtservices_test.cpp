// The window's services over Qt (offscreen, and an X server where named).
#include "gui/qtservices.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>

#include "dialogs/propertysheet.h"
#include "foundation/progress.h"
#include "gui/qtloop.h"
#include "gui/qttext.h"
#include "gui/screenshots_testlib.h"
#include "resources/dialogs.h"

namespace {

// Runs `act` on the modal window that opens next, from inside its pump.
void OnNextModal(std::function<void(QWidget&)> act, const QString& picture = {}) {
  // The zero timer cannot fire until events are handled again, which is inside the pump of the box
  // opened next. So this is called before the blocking call, and act has to close the window or
  // that call does not return.
  QTimer::singleShot(0, [act = std::move(act), picture] {
    // A failed assertion here leaves the callback alone, not the test that queued it.
    QWidget* modal = QApplication::activeModalWidget();
    ASSERT_NE(modal, nullptr);
    if (!picture.isEmpty()) SaveScreenshot(*modal, picture);
    act(*modal);
  });
}

TEST(QtPresenter, MessageBoxesOfferTheButtonsAndEscapeGivesTheSafeAnswer) {
  CMessageLoop loop(std::make_unique<CQtLoopDriver>());
  CQtPresenter presenter;
  struct Case {
    NoticeButtons buttons;
    NoticeAnswer safe;
    QMessageBox::StandardButton press;  // NoButton: Escape
    NoticeAnswer expected;
  } cases[] = {
      {NoticeButtons::OkCancel, NoticeAnswer::Cancel, QMessageBox::NoButton, NoticeAnswer::Cancel},
      {NoticeButtons::OkCancel, NoticeAnswer::Cancel, QMessageBox::Ok, NoticeAnswer::Ok},
      {NoticeButtons::YesNo, NoticeAnswer::No, QMessageBox::NoButton, NoticeAnswer::No},
      {NoticeButtons::YesNoCancel, NoticeAnswer::Cancel, QMessageBox::No, NoticeAnswer::No},
      {NoticeButtons::Ok, NoticeAnswer::Ok, QMessageBox::NoButton, NoticeAnswer::Ok},
      // A safe answer the box does not offer falls back to one it does.
      {NoticeButtons::YesNo, NoticeAnswer::Ok, QMessageBox::NoButton, NoticeAnswer::No},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Names the row of the table in a failure, since the rows share the same checks.
    SCOPED_TRACE(n);
    OnNextModal(
        [&](QWidget& w) {
          auto& box = static_cast<QMessageBox&>(w);
          // The caller's "\r\n" has to arrive in the box as a single "\n".
          EXPECT_EQ(box.text(), QStringLiteral("Are you sure?\nReally."));
          if (c.press == QMessageBox::NoButton)
            QTest::keyClick(&box, Qt::Key_Escape);
          else
            box.button(c.press)->click();
        },
        n == 0 ? QStringLiteral("message-box-ok-cancel") : QString());
    EXPECT_EQ(presenter.MessageBox("Are you sure?\r\nReally.", c.buttons, NoticeIcon::Exclamation, c.safe),
              c.expected);
    ++n;
  }
}

TEST(QtPresenter, BoxesAreOwnedByTheMainWindowAndKnowItsState) {
  CMessageLoop loop(std::make_unique<CQtLoopDriver>());
  CQtPresenter presenter;
  EXPECT_FALSE(presenter.GetMainWindowState().Exists);
  QMainWindow main;
  // The main widget is shared by the whole program, so it is cleared again at the end, while main
  // still exists.
  SetMainWidget(&main);
  main.show();
  QApplication::setActiveWindow(&main);
  QApplication::processEvents();
  CMainWindowState state = presenter.GetMainWindowState();
  EXPECT_TRUE(state.Exists);
  EXPECT_TRUE(state.Visible);
  EXPECT_FALSE(state.Minimised);
  QWidget* owner = nullptr;
  OnNextModal([&](QWidget& w) {
    // The parent is noted while the box is alive; the box is gone once MessageBox returns, but its
    // parent is not.
    owner = w.parentWidget();
    QTest::keyClick(&w, Qt::Key_Escape);
  });
  presenter.MessageBox("Project Completed", NoticeButtons::Ok, NoticeIcon::Information, NoticeAnswer::Ok);
  EXPECT_EQ(owner, &main);
  SetMainWidget(nullptr);
}

TEST(QtTimedNotice, ClosesItselfWhenItsTimeIsUpAndOnCancel) {
  CMessageLoop loop(std::make_unique<CQtLoopDriver>());
  {
    CQtTimedNotice box(
        "Project Completed:  12 files were requested, 12 were received, and 12 were saved to disk", 0,
        nullptr);
    EXPECT_EQ(box.TimerPeriod(), 0);
    EXPECT_EQ(box.Run(), 0);  // 0 seconds: the first tick
  }
  CQtTimedNotice box(std::string(40, 'x') + "\r\nsecond line", 5, nullptr);
  // The period is the seconds in milliseconds: 5 gives 5000, and 0 above gives 0.
  EXPECT_EQ(box.TimerPeriod(), 5000);
  // The text sits at (30, 10); the box is 80 larger than it; Cancel sits 10
  // from the corner.
  EXPECT_EQ(box.Text()->pos(), QPoint(30, 10));
  EXPECT_EQ(box.width(), box.Text()->width() + 80);
  EXPECT_EQ(box.height(), box.Text()->height() + 80);
  // QRect's bottomRight lies one pixel inside the edge, hence 11 for a gap of 10: a button from x
  // = 100 and 50 wide has its right at 149, and 149 + 11 = 160 is the width of the box.
  EXPECT_EQ(box.CancelButton()->geometry().bottomRight() + QPoint(11, 11), QPoint(box.width(), box.height()));
  // The click comes at the first chance in the pump, well before the five seconds are up, so the
  // result is that of Cancel.
  OnNextModal([](QWidget& w) { static_cast<CQtTimedNotice&>(w).CancelButton()->click(); },
              QStringLiteral("timed-notice"));
  EXPECT_EQ(box.Run(), IDCANCEL);
}

TEST(QtProgressBox, ShowsAfterItsDelayFollowsThePositionAndCancels) {
  CMessageLoop loop(std::make_unique<CQtLoopDriver>());
  CQtProgressBoxes boxes;
  CUiServices services = GetUiServices();
  // Just the progress boxes are exchanged in a copy of the set; the scope is declared after boxes
  // and so ends before they do.
  services.ProgressBoxes = &boxes;
  CUiServicesScope scope(services);
  CProgressDlg progress("Saving project...", TRUE, TRUE, 0);
  ASSERT_TRUE(progress.Create(nullptr));
  progress.SetRange(0, 200);
  progress.SetPos(50);
  QWidget* window = nullptr;
  // The progress object does not hand out its window, so it is found as the visible top-level
  // widget with a bar in it.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->findChild<QProgressBar*>() != nullptr) window = w;
  ASSERT_NE(window, nullptr);
  auto* bar = window->findChild<QProgressBar*>();
  EXPECT_EQ(bar->maximum(), 200);
  EXPECT_EQ(bar->value(), 50);
  bool percentShown = false;
  // Position 50 in the range 0 to 200 is 25 percent.
  for (QLabel* l : window->findChildren<QLabel*>()) percentShown |= l->text() == QStringLiteral("25%");
  EXPECT_TRUE(percentShown);
  SaveScreenshot(*window, QStringLiteral("progress-box"));
  EXPECT_FALSE(progress.CheckCancel());
  // Escape sets the cancel state that CheckCancel reports, but the box stays up until
  // DestroyWindow.
  QTest::keyClick(window, Qt::Key_Escape);
  EXPECT_TRUE(progress.CheckCancel());
  QTest::keyClick(window, Qt::Key_Return);  // Enter does nothing
  EXPECT_TRUE(window->isVisible());
  progress.DestroyWindow();
  QApplication::processEvents();
}

TEST(QtServices, StatusLineAndClipboard) {
  QLabel pane;
  CQtStatusLine line;
  line.SetLabel(&pane);
  line.SetText("Parsing HTML files (3) ...");
  EXPECT_EQ(pane.text(), QStringLiteral("Parsing HTML files (3) ..."));

  CQtClipboard clipboard;
  ASSERT_TRUE(clipboard.Open());
  EXPECT_FALSE(clipboard.Open());  // already open
  clipboard.Empty();
  EXPECT_TRUE(clipboard.SetData(kClipboardText, "http://www.example.test/caf\xc3\xa9/"));
  // The explicit length keeps the zero byte; a plain literal would end after its first byte. The
  // record must come back with all three.
  EXPECT_TRUE(clipboard.SetData(kClipboardStartAddress, std::string("\x01\x00\x02", 3)));
  clipboard.Close();
  // Read straight from Qt, to show that Close has published the text and that the bytes c3 a9
  // became one character.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("http://www.example.test/caf\u00e9/"));
  std::string bytes;
  ASSERT_TRUE(clipboard.GetData(kClipboardStartAddress, bytes));
  EXPECT_EQ(bytes, std::string("\x01\x00\x02", 3));
  ASSERT_TRUE(clipboard.GetData(kClipboardText, bytes));
  EXPECT_EQ(bytes, "http://www.example.test/caf\xc3\xa9/");
  // A copy made elsewhere replaces all formats at once, so the program's own record goes with the
  // old text.
  QGuiApplication::clipboard()->setText(QStringLiteral("other"));
  EXPECT_FALSE(clipboard.HasFormat(kClipboardStartAddress));
}

TEST(QtServices, FileDialogFiltersBecomeQtsNameFilters) {
  // The patterns in the caption's parentheses are dropped and the real ones put in, so "*.*" shows
  // as "*".
  EXPECT_EQ(QtNameFilters("Netcrane Projects (*.ncx)|*.ncx|All Files (*.*)|*.*||"),
            (QStringList{QStringLiteral("Netcrane Projects (*.ncx)"), QStringLiteral("All Files (*)")}));
  EXPECT_EQ(QtNameFilters("Pages|*.htm;*.html||"), (QStringList{QStringLiteral("Pages (*.htm *.html)")}));
  EXPECT_TRUE(QtNameFilters("").isEmpty());
  // Three bars split into four empty parts, and the first empty caption ends the list.
  EXPECT_TRUE(QtNameFilters("|||").isEmpty());
}

TEST(QtServices, FileDialogAnswersWithTheChosenPathOrCancel) {
  CMessageLoop loop(std::make_unique<CQtLoopDriver>());
  CQtFileDialogs dialogs;
  CFileDialogRequest request;
  request.Open = FALSE;
  request.Title = "Save Project As";
  request.Filter = "Netcrane Projects (*.ncx)|*.ncx||";
  request.DefaultExtension = "ncx";
  // The name has no extension on purpose: the accepted path below must have gained ".ncx" from
  // DefaultExtension.
  request.InitialName = "/tmp/netcrane-gui-test-site";
  std::string path;
  OnNextModal([](QWidget& w) { QTest::keyClick(&w, Qt::Key_Escape); });
  EXPECT_FALSE(dialogs.AskFileName(request, path));
  // QFileDialog makes accept protected; through QDialog it is public, and being virtual it still
  // runs the file dialog's version.
  OnNextModal([](QWidget& w) { static_cast<QDialog&>(w).accept(); }, QStringLiteral("file-dialog-save"));
  ASSERT_TRUE(dialogs.AskFileName(request, path));
  EXPECT_EQ(path, "/tmp/netcrane-gui-test-site.ncx");
}

// With no tray on the desktop (a bare X server has none) adding the icon
// fails, and a window that would hide into the tray stays visible.
TEST(QtTrayXServer, NoTrayKeepsTheWindowVisible) {
  // Other tests can run offscreen; this one is about a real X server and fails on another platform
  // plugin.
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
  CQtTray tray;
  CHeadlessWindow ui;
  QMainWindow window;
  window.resize(400, 300);
  window.show();
  QApplication::processEvents();
  // With a tray present the premise is gone, so the test is skipped and not failed.
  if (QSystemTrayIcon::isSystemTrayAvailable()) GTEST_SKIP() << "this desktop has a tray";
  EXPECT_FALSE(tray.AddIcon(&ui, IDR_MAINFRAME, WM_TRAYNOTIFY, "Netcrane QIV"));
  EXPECT_FALSE(tray.HideIntoTray(window, &ui, IDR_MAINFRAME, WM_TRAYNOTIFY, "Netcrane QIV"));
  EXPECT_TRUE(window.isVisible());
  // The failed AddIcon has left no entry behind, so there is nothing to delete.
  EXPECT_FALSE(tray.DeleteIcon(&ui, IDR_MAINFRAME));
  SaveScreenshot(window, QStringLiteral("xserver-window-kept"));
}

}  // namespace
