// The File menu's Proxy Server..., Free Space Limit... and Message
// Options... in the window (offscreen): each item opens its dialog drawn from
// its template, played with the keys and the mouse, and OK stores what was
// entered in the application.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/layoutcheck_testlib.h"
#include "gui/mainwindow.h"
#include "gui/qtcontrols.h"
#include "gui/qtloop.h"
#include "gui/qtservices.h"
#include "gui/qttext.h"
#include "gui/screenshots_testlib.h"
#include "network/fetchmanager.h"
#include "platform/registry.h"
#include "platform/ui/services.h"
#include "resources/ids.h"
#include "resources/menus.h"
#include "shell/settings.h"
#include "shell/shell_test_support.h"

namespace {

// The program with its window and the window's services, in the fixture's
// private user folders, on a Qt message loop (so the dialogs run modally as
// they do in the program).
class SettingsMenuQt : public AppFixture {
 protected:
  SettingsMenuQt() : AppFixture(std::make_unique<CQtLoopDriver>()) {
    // Detection has run before: the proxy is the user's own.
    GetUserSettingsStore().Write(HKEY_CURRENT_USER, std::string(kAppRegistryKey) + "\\Proxy", "Checked",
                                 CRegValue::Dword(1));
  }
  void TearDown() override {
    if (m_Window) m_Window->close();
    QApplication::processEvents();
    if (m_App) App().ExitInstance();
    m_App.reset();
    m_Services.reset();
    ::unsetenv("http_proxy");
  }

  // With the window's services, or with the ones given.
  void Start(const CUiServices* services = nullptr) {
    App().SetWindowMaker([this](CZelApp& app) {
      auto w = std::make_unique<CMainWindow>(app);
      m_Window = w.get();
      return std::unique_ptr<CAppWindow>(std::move(w));
    });
    m_Services.emplace(services ? *services : m_Ui.Services());
    ASSERT_TRUE(App().InitInstance({}));
    ASSERT_NE(m_Window, nullptr);
    m_Window->Place();
    QApplication::processEvents();
  }

  // Picks the File menu's item, plays the dialog it opens, and closes it
  // with Cancel if the play left it open (a failed check).
  void PlayFromFileMenu(const QString& item, const std::function<void(CQtDialog&)>& play) {
    QMenu* file = m_Window->menuBar()->actions().at(0)->menu();
    ASSERT_NE(file, nullptr);
    QAction* action = nullptr;
    for (QAction* a : file->actions())
      if (a->text() == item) action = a;
    ASSERT_NE(action, nullptr) << FromQt(item);
    m_Window->UpdateCommandUi();
    ASSERT_TRUE(action->isEnabled());
    bool played = false;
    QTimer::singleShot(0, [&] {
      auto* dialog = dynamic_cast<CQtDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr) << "no dialog opened";
      played = true;
      play(*dialog);
      if (dialog->isVisible()) static_cast<QDialog*>(dialog)->reject();
    });
    action->trigger();
    EXPECT_TRUE(played);
  }

  // A picture for the reviewer, and the checks of what the reviewer looks
  // for: every caption whole, no controls overlapping.
  static void Picture(CQtDialog& d, const char* name) {
    SaveScreenshot(d, QString::fromUtf8(name));
    std::string faults;
    for (const std::string& f : LayoutFaults(d)) faults += f + "\n";
    EXPECT_TRUE(faults.empty()) << faults;
  }
  template <class W>
  static W* Get(CQtDialog& d, int id) {
    auto* w = qobject_cast<W*>(d.Controls().Widget(id));
    EXPECT_NE(w, nullptr) << id;
    return w;
  }
  // Replaces a field's text with the keys.
  static void TypeInto(QWidget* field, const char* text) {
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    if (*text == '\0')
      QTest::keyClick(field, Qt::Key_Delete);
    else
      QTest::keyClicks(field, QString::fromUtf8(text));
  }
  // Presses Return on the message box the next step opens; its text.
  static void AnswerNextMessage(QString* text) {
    QTimer::singleShot(0, [text] {
      QWidget* box = QApplication::activeModalWidget();
      ASSERT_NE(box, nullptr);
      if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) *text = label->text();
      QTest::keyClick(box, Qt::Key_Return);
    });
  }

  CQtUiServices m_Ui;
  std::optional<CUiServicesScope> m_Services;
  CMainWindow* m_Window = nullptr;
};

TEST_F(SettingsMenuQt, ProxyServerRefusesABadAddressAutoconfiguresAndStores) {
  Start();
  ::setenv("http_proxy", "http://127.0.0.1:3128/", 1);
  PlayFromFileMenu(QStringLiteral("&Proxy Server..."), [this](CQtDialog& d) {
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Proxy Server"));
    auto* use = Get<QAbstractButton>(d, IDC_PROXY_USE);
    auto* address = Get<QLineEdit>(d, IDC_PROXY_ADDRESS);
    auto* port = Get<QLineEdit>(d, IDC_PROXY_PORT);
    EXPECT_FALSE(address->isEnabled()) << "no proxy in use";
    use->setFocus();
    QTest::keyClick(use, Qt::Key_Space);
    EXPECT_TRUE(address->isEnabled());
    TypeInto(address, "my proxy");
    TypeInto(port, "8080");
    QString shown;
    AnswerNextMessage(&shown);
    QTest::keyClick(port, Qt::Key_Return);  // OK, the default button
    EXPECT_TRUE(d.isVisible()) << "a blank in the address is refused";
    EXPECT_TRUE(shown.startsWith(QStringLiteral("The proxy address must be a computer name")))
        << FromQt(shown);

    QTest::mouseClick(Get<QAbstractButton>(d, IDC_PROXY_AUTOCONFIGURE), Qt::LeftButton);
    EXPECT_EQ(address->text(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(port->text(), QStringLiteral("3128"));
    EXPECT_TRUE(use->isChecked());
    TypeInto(Get<QLineEdit>(d, IDC_PROXY_ACCOUNT), "me");
    auto* password = Get<QLineEdit>(d, IDC_PROXY_PASSWORD);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    TypeInto(password, "pw");
    Picture(d, "proxy-server");
    QTest::keyClick(password, Qt::Key_Return);
    EXPECT_FALSE(d.isVisible());
  });
  EXPECT_EQ(App().Proxy.Use, 1);
  EXPECT_STREQ(App().Proxy.Server.c_str(), "127.0.0.1");
  EXPECT_EQ(App().Proxy.Port, 3128);
  EXPECT_STREQ(App().Proxy.Account.c_str(), "me");
  CFetchManager* fm = App().GetFetchManager();
  EXPECT_TRUE(fm->UseProxy);
  EXPECT_STREQ(fm->ProxyPassword.c_str(), "pw");
}

TEST_F(SettingsMenuQt, FreeSpaceLimitTakesTheTypedMegabytes) {
  Start();
  PlayFromFileMenu(QStringLiteral("&Free Space Limit..."), [this](CQtDialog& d) {
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Free Space Limit"));
    auto* field = Get<QLineEdit>(d, IDC_FREE_SPACE);
    EXPECT_EQ(field->text(), QStringLiteral("24"));
    TypeInto(field, "1x00");  // digits only
    EXPECT_EQ(field->text(), QStringLiteral("100"));
    Picture(d, "free-space-limit");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(d.isVisible());
  });
  EXPECT_EQ(App().User.FreeSpace, 100u);
  // Cancel keeps it.
  PlayFromFileMenu(QStringLiteral("&Free Space Limit..."), [this](CQtDialog& d) {
    TypeInto(Get<QLineEdit>(d, IDC_FREE_SPACE), "0");
    QTest::keyClick(&d, Qt::Key_Escape);
  });
  EXPECT_EQ(App().User.FreeSpace, 100u);
}

TEST_F(SettingsMenuQt, MessageOptionsEnableTheChosenFieldAndTakeSeveralLines) {
  Start();
  PlayFromFileMenu(QStringLiteral("&Message Options..."), [this](CQtDialog& d) {
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Custom Messaging Options"));
    auto* product = Get<QLineEdit>(d, IDC_MESSAGE_PRODUCT);
    auto* message = Get<QPlainTextEdit>(d, IDC_MESSAGE_TEXT);
    EXPECT_TRUE(Get<QAbstractButton>(d, IDC_MESSAGE_OPTION0)->isChecked());
    EXPECT_EQ(product->text(), QStringLiteral("Netcrane QIV"));
    EXPECT_TRUE(product->isEnabled());
    EXPECT_FALSE(message->isEnabled());
    QTest::mouseClick(Get<QAbstractButton>(d, IDC_MESSAGE_OPTION3), Qt::LeftButton);
    EXPECT_FALSE(product->isEnabled());
    EXPECT_FALSE(Get<QLineEdit>(d, IDC_MESSAGE_ADDRESS)->isEnabled());
    EXPECT_FALSE(Get<QLineEdit>(d, IDC_MESSAGE_FILE)->isEnabled());
    EXPECT_TRUE(message->isEnabled());
    message->setFocus();
    QTest::keyClicks(message, QStringLiteral("Not retrieved: $url"));
    QTest::keyClick(message, Qt::Key_Return);  // a new line, not OK
    EXPECT_TRUE(d.isVisible());
    QTest::keyClicks(message, QStringLiteral("Open it?"));
    Picture(d, "custom-messages");
    QTest::mouseClick(Get<QAbstractButton>(d, IDOK), Qt::LeftButton);
    EXPECT_FALSE(d.isVisible());
  });
  EXPECT_EQ(App().Message.Option, 3);
  EXPECT_STREQ(App().Message.Addr3.c_str(), "Not retrieved: $url\nOpen it?");
}

// Every command the command table gives the application is carried out by
// the window's route to it: none falls through to the frame and the
// document (which do not handle them, so the menu item would do nothing),
// and the settings commands each open their own dialog.
TEST_F(SettingsMenuQt, EveryApplicationCommandReachesTheApplication) {
  class CRecordingRunner : public CDialogRunner {
   public:
    int RunDialog(CDialog& dialog) override {
      Opened.push_back(dialog.GetTemplateId());
      return IDCANCEL;
    }
    std::vector<unsigned int> Opened;
  } runner;
  // The fixture's presenter answers boxes; files asked for are not given.
  CUiServices services = GetUiServices();
  services.Dialogs = &runner;
  Start(&services);
  const std::map<unsigned int, unsigned int> dialogs = {
      {ID_FILE_PROXYSERVER, IDD_PROXY},
      {ID_FILE_FREESPACE, IDD_FREE_SPACE},
      {ID_FILE_MESSAGEOPTIONS, IDD_CUSTOM_MESSAGES},
      {ID_HELP_ABOUT, IDD_ABOUT},
  };
  int commands = 0;
  for (const CCommandInfo& c : GetCommandTable()) {
    if (c.Owner != CommandOwner::Application) continue;
    for (unsigned int id = c.First; id <= c.Last; ++id) {
      SCOPED_TRACE(id);
      ++commands;
      App().Commands.clear();
      runner.Opened.clear();
      m_Window->RunCommand(id);
      EXPECT_TRUE(App().Commands.empty()) << "fell through to the frame's commands";
      if (auto d = dialogs.find(id); d != dialogs.end()) {
        EXPECT_EQ(runner.Opened, std::vector<unsigned int>{d->second});
      }
    }
  }
  EXPECT_GE(commands, 8);
}

}  // namespace
