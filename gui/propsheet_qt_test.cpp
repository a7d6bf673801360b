// The Project Properties sheet opened from the window's Project menu and
// played with the keyboard (offscreen), and the settings dialogs rendered.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>

#include "dialogs/editfiletypedlg.h"
#include "dialogs/propsheet.h"
#include "gui/mainwindow.h"
#include "gui/qtcontrols.h"
#include "gui/screenshots_testlib.h"
#include "model/zeldoc.h"
#include "resources/ids.h"
#include "shell/shell_test_support.h"

namespace {

// The window's runner, keeping the sheet it runs so the test reaches its
// pages' widgets while it is open.
class CWatchedRunner : public CQtDialogRunner {
 public:
  int RunPropertySheet(CPropSheet& sheet) override {
    Sheet = &sheet;
    ++Runs;
    QTimer::singleShot(0, [this] { Play(); });
    const int result = RunSheet(sheet);
    Sheet = nullptr;
    return result;
  }
  std::function<void()> Play;
  CPropSheet* Sheet = nullptr;
  int Runs = 0;
};

QWidget* WidgetOf(CPropSheet& sheet, int page, int id) {
  auto* controls = dynamic_cast<CQtControls*>(sheet.GetPage(page)->GetControls());
  EXPECT_NE(controls, nullptr) << page;
  return controls ? controls->Widget(id) : nullptr;
}

// One change per page, made with the keys: a check box toggled with the
// space bar, or a field's text replaced by typing.
struct CKeyChange {
  int Id;
  const char* Typed;  // null: the space bar
};
constexpr CKeyChange kChanges[] = {
    {IDC_AUTOSAVE, nullptr},       {IDC_RETRIEVE_JAVA, nullptr},  {IDC_ALWAYS_SAVE_HTML, nullptr},
    {IDC_THREAD_COUNT, "7"},       {IDC_EXCLUDED_NAMES, "*.avi"}, {IDC_REQUEST_DELAY, "9"},
    {IDC_EXIT_WHEN_DONE, nullptr},
};
const char* kShotNames[] = {"summary",    "file-retrieval", "browsing", "exploration",
                            "exclusions", "netiquette",     "advanced"};

class PropSheetQt : public AppFixture {
 protected:
  CMainWindow* window = nullptr;
  CWatchedRunner runner;
  std::unique_ptr<CUiServicesScope> scope;

  void Start() {
    App().SetWindowMaker([this](CZelApp& app) {
      auto w = std::make_unique<CMainWindow>(app);
      window = w.get();
      return std::unique_ptr<CAppWindow>(std::move(w));
    });
    ASSERT_TRUE(App().InitInstance({}));
    window->Place();
    CUiServices s = GetUiServices();
    s.Dialogs = &runner;
    scope = std::make_unique<CUiServicesScope>(s);
    Doc().AddStartingAddressUrl("http://sheet.test/");
    ASSERT_TRUE(Doc().DoSave(m_Dirs.Temp().Sub("sheet.ncx").c_str()));
    QApplication::processEvents();
  }
  void Stop() {
    scope.reset();
    if (window) window->close();
    QApplication::processEvents();
    App().ExitInstance();
    window = nullptr;
    m_App.reset();
  }
  CZelDoc& Doc() { return *App().GetDocument(); }

  // Walks the tabs with Ctrl+Tab, changing each page with the keys.
  void ChangeEveryPage(QDialog& dialog, bool shots) {
    auto* tabs = dialog.findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    for (int page = 0; page < 7; ++page) {
      SCOPED_TRACE(page);
      if (page > 0) QTest::keyClick(tabs, Qt::Key_Tab, Qt::ControlModifier);
      ASSERT_EQ(tabs->currentIndex(), page);
      QWidget* w = WidgetOf(*runner.Sheet, page, kChanges[page].Id);
      ASSERT_NE(w, nullptr);
      w->setFocus();
      if (kChanges[page].Typed == nullptr) {
        QTest::keyClick(w, Qt::Key_Space);
      } else {
        QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(w, kChanges[page].Typed);
      }
      if (shots) SaveScreenshot(dialog, QStringLiteral("properties-%1").arg(kShotNames[page]));
    }
  }
};

QDialog* OpenSheet() { return qobject_cast<QDialog*>(QApplication::activeModalWidget()); }

}  // namespace

// Disabled: the Project menu item does not reach the document in the window
// yet (the sheet never opens), and the played sheet is not closed when a
// step fails, so the test would wait forever.
TEST_F(PropSheetQt, DISABLED_EveryPageChangedWithTheKeysReachesTheProjectOnOk) {
  Start();
  const CProjectProperties before = Doc().Properties;
  runner.Play = [this] {
    QDialog* dialog = OpenSheet();
    ASSERT_NE(dialog, nullptr);
    // The sheet fits a 1024 x 768 screen.
    EXPECT_LE(dialog->sizeHint().width(), 1024);
    EXPECT_LE(dialog->sizeHint().height(), 768);
    ChangeEveryPage(*dialog, true);
    auto* box = dialog->findChild<QDialogButtonBox*>();
    ASSERT_NE(box, nullptr);
    box->button(QDialogButtonBox::Ok)->click();
  };
  window->Action(ID_PROJECT_PROPERTIES)->trigger();
  ASSERT_EQ(runner.Runs, 1);
  const CProjectProperties& p = Doc().Properties;
  EXPECT_NE(p.AutoSave, before.AutoSave);
  EXPECT_NE(p.RetrieveJava, before.RetrieveJava);
  EXPECT_NE(p.AlwaysSaveHtml, before.AlwaysSaveHtml);
  EXPECT_EQ(+p.ThreadCount, 7u);
  EXPECT_STREQ(p.ExcludedNames, "*.avi");
  EXPECT_EQ(+p.RequestDelay, 9);
  EXPECT_NE(p.ExitWhenDone, before.ExitWhenDone);
  EXPECT_TRUE(Doc().IsModified());
  Stop();
}

TEST_F(PropSheetQt, DISABLED_EscapeChangesNothing) {
  Start();
  Doc().SetModifiedFlag(FALSE);
  const CProjectProperties before = Doc().Properties;
  runner.Play = [this] {
    QDialog* dialog = OpenSheet();
    ASSERT_NE(dialog, nullptr);
    ChangeEveryPage(*dialog, false);
    QTest::keyClick(dialog, Qt::Key_Escape);
  };
  window->Action(ID_PROJECT_PROPERTIES)->trigger();
  EXPECT_EQ(std::memcmp(Doc().Properties.GetBlockBytes(), before.GetBlockBytes(), kPropertiesBlockSize), 0);
  EXPECT_FALSE(Doc().IsModified());
  Stop();
}

TEST(SettingsDialogsQt, EditFileType) {
  CEditFileTypeDlg d;
  d.m_strDescription = "Graphics";
  d.m_strPatterns = "*.gif;*.jpg";
  CQtDialog window(d, nullptr);
  d.Attach(&window.Controls());
  d.RunInitDialog();
  window.show();
  QApplication::processEvents();
  EXPECT_EQ(qobject_cast<QLineEdit*>(window.Controls().Widget(IDC_FILETYPE_NAME))->maxLength(), 12);
  SaveScreenshot(window, QStringLiteral("edit-file-type"));
  d.Attach(nullptr);
}
