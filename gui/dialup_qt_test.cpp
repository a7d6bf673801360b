// The dial-up Connections and Connecting dialogs in the window (offscreen):
// File > Dial-up Connections... with the platform's dial-up module, and both
// dialogs over a phone book of the test's, with their pictures.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/connectingdlg.h"
#include "dialogs/connectionsdlg.h"
#include "gui/layoutcheck_testlib.h"
#include "gui/mainwindow.h"
#include "gui/qtcontrols.h"
#include "gui/qtloop.h"
#include "gui/qttext.h"
#include "gui/screenshots_testlib.h"
#include "network/dialup.h"
#include "resources/ids.h"
#include "shell/shell_test_support.h"
#include "tests/support/fake_ras.h"

namespace {

// The phone book the dialogs see while it lives.
class CTestPhoneBook {
 public:
  CTestPhoneBook() {
    Ras.Entries = {"Office", "Home ISP", "Backup line (second modem)"};
    Ras.DialOpensLine = true;
    SetRasLibraryForTesting(&Ras);
    DialupInit();
  }
  ~CTestPhoneBook() {
    DialupShutdown();
    SetRasLibraryForTesting(nullptr);
  }
  CFakeRas Ras;
};

// Every caption shows whole and no two controls overlap.
void ExpectLaidOut(QWidget& window) {
  QApplication::processEvents();
  for (const std::string& fault : LayoutFaults(window)) ADD_FAILURE() << fault;
}

QWidget* Modal() { return QApplication::activeModalWidget(); }

TEST(DialupQt, TheConnectionsDialogListsThePhoneBook) {
  CTestPhoneBook book;
  CConnectionsDlg d;
  d.m_nUse = 1;
  d.m_strInitialEntry = "Home ISP";
  d.m_strAccount = "jsmith";
  d.m_strPassword = "secret";
  d.m_strNumber = "555 0100";
  d.m_nRetries = 3;
  d.m_bReconnect = 1;
  d.m_nDisconnect = 1;
  d.m_bConfirmDisconnect = 1;
  CQtDialog window(d, nullptr);
  d.Attach(&window.Controls());
  d.RunInitDialog();
  window.show();
  auto* entries = qobject_cast<QComboBox*>(window.Controls().Widget(IDC_DIAL_ENTRY));
  ASSERT_NE(entries, nullptr);
  ASSERT_EQ(entries->count(), 3);
  EXPECT_EQ(entries->currentText(), QStringLiteral("Home ISP"));
  EXPECT_TRUE(entries->isEnabled());
  auto* password = qobject_cast<QLineEdit*>(window.Controls().Widget(IDC_PASSWORD));
  ASSERT_NE(password, nullptr);
  EXPECT_EQ(password->echoMode(), QLineEdit::Password);
  EXPECT_EQ(password->maxLength(), kDialTextLimit);
  ExpectLaidOut(window);
  SaveScreenshot(window, QStringLiteral("dialup-connections"));

  // The default connection greys the entry's fields out.
  qobject_cast<QAbstractButton*>(window.Controls().Widget(IDC_DIAL_USE_DEFAULT))->click();
  EXPECT_FALSE(entries->isEnabled());
  EXPECT_FALSE(password->isEnabled());
  QTest::keyClick(&window, Qt::Key_Escape);
  EXPECT_EQ(d.GetResult(), IDCANCEL);
  d.Attach(nullptr);
}

// The window's runner through its modal pump, as the program runs it; the
// service's reports are posted, as they come from another thread.
TEST(DialupQt, TheConnectingDialogShowsTheProgressUntilConnected) {
  CMessageLoop loop(std::make_unique<CQtLoopDriver>());
  CQtDialogRunner runner;
  CUiServices services = GetUiServices();
  services.Dialogs = &runner;
  CUiServicesScope scope(services);
  CTestPhoneBook book;
  CConnectingDlg d("Home ISP", 2, "jsmith", "secret", "", 0);
  bool pictured = false;
  std::string caption;
  QTimer poll;
  // Fails the first attempt, then waits on the second for the
  // authentication stage to show, pictures it and lets the line come up.
  int step = 0;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* window = qobject_cast<QDialog*>(Modal());
    if (window == nullptr) return;
    auto* status = window->findChild<QLabel*>();
    ASSERT_NE(status, nullptr);
    const std::string shown = FromQt(status->text());
    if (step == 0) {
      PostMessage(book.Ras.Notify, WM_RASDIALEVENT, RASCS_ConnectDevice, 678);
      step = 1;
    } else if (step == 1 && shown == kDialFailedText) {
      // The redial comes on the window's own 3-second timer.
      step = 2;
    } else if (step == 2 && book.Ras.Dials.size() == 2) {
      PostMessage(book.Ras.Notify, WM_RASDIALEVENT, RASCS_Authenticate, 0);
      PostMessage(book.Ras.Notify, WM_RASDIALEVENT, RASCS_AuthNotify, 0);
      step = 3;
    } else if (step == 3 && shown == std::string(kDialVerifyingText) + ".") {
      caption = FromQt(window->windowTitle());
      ExpectLaidOut(*window);
      SaveScreenshot(*window, QStringLiteral("dialup-connecting"));
      pictured = true;
      PostMessage(book.Ras.Notify, WM_RASDIALEVENT, RASCS_Connected, 0);
      step = 4;
    }
  });
  poll.start(20);
  // Nothing may keep the test waiting for ever.
  QTimer::singleShot(30000, [] {
    if (QWidget* w = Modal()) QTest::keyClick(w, Qt::Key_Escape);
  });
  EXPECT_EQ(d.Run(), CConnectingDlg::kConnected);
  poll.stop();
  EXPECT_TRUE(pictured);
  EXPECT_EQ(caption, "Connecting to Home ISP (2nd try)");
  ASSERT_EQ(book.Ras.Dials.size(), 2u);
  EXPECT_EQ(book.Ras.Dials[1].UserName, "jsmith");
}

// The program's window with the platform's dial-up module: the user is
// told there is no dial-up service, then the dialog opens with no entries.
class DialupWindowQt : public AppFixture {
 protected:
  DialupWindowQt() : AppFixture(std::make_unique<CQtLoopDriver>()) {}
};

TEST_F(DialupWindowQt, FileDialupConnectionsOpensTheDialogWithTheRealModule) {
  CMainWindow* window = nullptr;
  App().SetWindowMaker([&window](CZelApp& app) {
    auto w = std::make_unique<CMainWindow>(app);
    window = w.get();
    return std::unique_ptr<CAppWindow>(std::move(w));
  });
  ASSERT_TRUE(App().InitInstance({}));
  ASSERT_NE(window, nullptr);
  window->Place();
  QAction* item = nullptr;
  for (QAction* top : window->menuBar()->actions())
    if (top->menu() != nullptr && top->text().remove('&') == QStringLiteral("File"))
      for (QAction* a : top->menu()->actions())
        if (a->data().toUInt() == ID_FILE_DIALUP) item = a;
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(item->isEnabled());
  // The program's runner, as its start-up installs it.
  CQtDialogRunner runner;
  CUiServices services = GetUiServices();
  services.Dialogs = &runner;
  std::optional<CUiServicesScope> scope(std::in_place, services);

  int entries = -1;
  std::string title, told;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* w = Modal();
    if (w == nullptr) return;
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      told = FromQt(box->text());
      box->accept();
      return;
    }
    if (auto* combo = w->findChild<QComboBox*>()) {
      entries = combo->count();
      title = FromQt(w->windowTitle());
      QTest::keyClick(w, Qt::Key_Escape);
    }
  });
  poll.start(20);
  QTimer::singleShot(30000, [] {
    if (QWidget* w = Modal()) QTest::keyClick(w, Qt::Key_Escape);
  });
  item->trigger();
  poll.stop();
  EXPECT_EQ(title, "Connections");
  EXPECT_EQ(entries, 0);
  // Told in the window's box or through the fixture's presenter.
  if (told.empty() && !m_Presenter.Boxes.empty()) told = m_Presenter.Boxes[0].Text;
  EXPECT_NE(told.find("Remote Access Services is not installed"), std::string::npos) << told;
  scope.reset();
  window->close();
  QApplication::processEvents();
  App().ExitInstance();
}

}  // namespace
