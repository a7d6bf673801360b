// The Project Properties sheet opened from the window's Project menu and
// played with the keyboard (offscreen), and the settings dialogs rendered.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <functional>
#include <string>

#include "dialogs/editfiletypedlg.h"
#include "dialogs/propsheet.h"
#include "foundation/files.h"
#include "gui/layoutcheck_testlib.h"
#include "gui/mainwindow.h"
#include "gui/qtcontrols.h"
#include "gui/qtloop.h"
#include "gui/screenshots_testlib.h"
#include "model/zeldoc.h"
#include "resources/ids.h"
#include "shell/shell_test_support.h"
#include "tests/support/tempdir.h"

namespace {

// The window's runner, keeping the sheet it runs so the test reaches its
// pages' widgets while it is open.
class CWatchedRunner : public CQtDialogRunner {
 public:
  int RunPropertySheet(CPropSheet& sheet) override {
    Sheet = &sheet;
    ++Runs;
    QTimer::singleShot(0, [this] {
      Play();
      // A step that failed leaves the sheet open: close it, or the test
      // would wait for it forever.
      if (auto* open = qobject_cast<QDialog*>(QApplication::activeModalWidget()); open && open->isVisible())
        open->reject();
    });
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

void ExpectNoLayoutFaults(QDialog& dialog) {
  QApplication::processEvents();
  for (const std::string& fault : LayoutFaults(dialog)) ADD_FAILURE() << fault;
}

// The sheet fits a 1024 x 768 screen with room for the window's frame and
// title bar.
void ExpectFitsTheScreen(QDialog& dialog) {
  EXPECT_LE(dialog.sizeHint().width(), 1024 - 24);
  EXPECT_LE(dialog.sizeHint().height(), 768 - 48);
}

// One change per page, made with the keys: a check box toggled with the
// space bar, or a field's text replaced by typing.
struct CKeyChange {
  int Id;
  const char* Typed;  // null: the space bar
};
constexpr CKeyChange kChanges[] = {
    {IDC_AUTOSAVE, nullptr},       {IDC_RETRIEVE_JAVA, nullptr},  {IDC_BROWSER_FILENAMES, nullptr},
    {IDC_THREAD_COUNT, "7"},       {IDC_EXCLUDED_NAMES, "*.avi"}, {IDC_REQUEST_DELAY, "9"},
    {IDC_EXIT_WHEN_DONE, nullptr},
};
const char* kShotNames[] = {"summary",    "file-retrieval", "browsing", "exploration",
                            "exclusions", "netiquette",     "advanced"};

class PropSheetQt : public AppFixture {
 protected:
  PropSheetQt() : AppFixture(std::make_unique<CQtLoopDriver>()) {}

  CMainWindow* window = nullptr;
  CWatchedRunner runner;
  std::unique_ptr<CUiServicesScope> scope;

  void Start() {
    // The fixture's application only records frame commands; this test
    // needs them carried out as the program does.
    App().OnCommand = [this](UINT id) { App().CZelApp::OnFrameCommand(id); };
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
    const LONG start = Doc().AddStartingAddressUrl("http://sheet.test/");
    ASSERT_GE(start, 0);
    ASSERT_TRUE(Doc().DoSave(m_Dirs.Temp().Sub("sheet.ncx").c_str()));
    // A retrieved page whose saved name depends on the browser-compatible
    // names setting.
    BOOL added = FALSE;
    m_Page = Doc().Database.AddUrl(CUrlParts("http://sheet.test/page.php", g_DefaultUrl), LinkKind::Link,
                                   start, added);
    ASSERT_GE(m_Page, 0);
    CUrlEntry& page = Doc().Database.UrlTable[static_cast<UINT>(m_Page)];
    page.Status = 200;
    page.MimeNo = 1;
    m_PagePath = PagePath();
    WriteFileText(m_PagePath, "page");
    QApplication::processEvents();
  }
  std::string PagePath() {
    CByteString path;
    Doc().Database.UrlTable[static_cast<UINT>(m_Page)].GetLocalPath(path);
    return path.GetText();
  }
  int m_Page = -1;
  std::string m_PagePath;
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
      ExpectNoLayoutFaults(dialog);
    }
  }
};

QDialog* OpenSheet() { return qobject_cast<QDialog*>(QApplication::activeModalWidget()); }

// The item of the menu bar's menu titled `title` (without its '&') that
// carries the command, or null.
QAction* MenuItem(QMainWindow& window, const QString& title, UINT id) {
  for (QAction* top : window.menuBar()->actions()) {
    if (top->menu() == nullptr || top->text().remove('&') != title) continue;
    for (QAction* item : top->menu()->actions())
      if (!item->isSeparator() && item->data().toUInt() == id) return item;
  }
  return nullptr;
}

}  // namespace

TEST_F(PropSheetQt, EveryPageChangedWithTheKeysReachesTheProjectOnOk) {
  Start();
  const CProjectProperties before = Doc().Properties;
  runner.Play = [this] {
    QDialog* dialog = OpenSheet();
    ASSERT_NE(dialog, nullptr);
    ExpectFitsTheScreen(*dialog);
    const QSize opened = dialog->size();
    ChangeEveryPage(*dialog, true);
    // Every page had its room from the start: visiting them grew nothing.
    EXPECT_EQ(dialog->size(), opened);
    auto* box = dialog->findChild<QDialogButtonBox*>();
    ASSERT_NE(box, nullptr);
    box->button(QDialogButtonBox::Ok)->click();
  };
  QAction* item = MenuItem(*window, "Project", ID_PROJECT_PROPERTIES);
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(item->isEnabled());
  item->trigger();
  ASSERT_EQ(runner.Runs, 1);
  const CProjectProperties& p = Doc().Properties;
  EXPECT_NE(p.AutoSave, before.AutoSave);
  EXPECT_NE(p.RetrieveJava, before.RetrieveJava);
  EXPECT_NE(p.BrowserFileNames, before.BrowserFileNames);
  // The saved page now carries the name the new setting gives it.
  EXPECT_NE(PagePath(), m_PagePath);
  EXPECT_EQ(ReadFileText(PagePath()), "page");
  EXPECT_FALSE(FileExists(m_PagePath.c_str()));
  EXPECT_EQ(+p.ThreadCount, 7u);
  EXPECT_STREQ(p.ExcludedNames, "*.avi");
  EXPECT_EQ(+p.RequestDelay, 9);
  EXPECT_NE(p.ExitWhenDone, before.ExitWhenDone);
  EXPECT_TRUE(Doc().IsModified());
  Stop();
}

// Escape and the Cancel button both leave the project as it was, after a
// change on every page.
TEST_F(PropSheetQt, CancelChangesNothing) {
  Start();
  const std::function<void(QDialog&)> ways[] = {
      [](QDialog& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); },
      [](QDialog& dialog) {
        auto* box = dialog.findChild<QDialogButtonBox*>();
        ASSERT_NE(box, nullptr);
        box->button(QDialogButtonBox::Cancel)->click();
      },
  };
  QAction* item = MenuItem(*window, "Project", ID_PROJECT_PROPERTIES);
  ASSERT_NE(item, nullptr);
  for (const auto& cancel : ways) {
    Doc().SetModifiedFlag(FALSE);
    const CProjectProperties before = Doc().Properties;
    const int runs = runner.Runs;
    runner.Play = [this, &cancel] {
      QDialog* dialog = OpenSheet();
      ASSERT_NE(dialog, nullptr);
      ChangeEveryPage(*dialog, false);
      cancel(*dialog);
    };
    item->trigger();
    ASSERT_EQ(runner.Runs, runs + 1);
    EXPECT_EQ(std::memcmp(Doc().Properties.GetBlockBytes(), before.GetBlockBytes(), kPropertiesBlockSize), 0);
    EXPECT_FALSE(Doc().IsModified());
    EXPECT_EQ(ReadFileText(m_PagePath), "page");
  }
  Stop();
}

// A check box marked to wrap, in a dialog narrower than its caption: the
// caption takes two lines and acts as the box's own.
class CClickCount : public CDialog {
 public:
  using CDialog::CDialog;
  BOOL OnNotify(int id, Notify code) override {
    if (code == Notify::Clicked && id == kWrapped) ++Clicks;
    return CDialog::OnNotify(id, code);
  }
  static constexpr int kWrapped = 9601;
  int Clicks = 0;
};

TEST(QtRendererWrap, ALongCheckBoxCaptionWrapsAndActsAsTheBox) {
  using K = ControlKind;
  static const char* const kCaption =
      "Obey the &Robot Exclusion Standard (prevents Netcrane QIV from entering areas of a site marked as "
      "off-limits by the webmaster)";
  static const CDialogTemplate t{
      .Id = 9600,
      .Caption = "Wrapping",
      .Width = 160,
      .Height = 40,
      .Sections = {
          {.Rows = {{.Controls = {{CClickCount::kWrapped, K::CheckBox, kCaption, 0, kWrap | kStretch}}},
                    {.Controls = {{IDOK, K::DefaultButton, "OK"}, {IDCANCEL, K::PushButton, "Cancel"}},
                     .Buttons = true}}}}};
  CClickCount d(t);
  CQtDialog window(d, nullptr);
  CQtControls& controls = window.Controls();
  d.Attach(&controls);
  d.RunInitDialog();
  window.show();
  QApplication::processEvents();
  auto* box = qobject_cast<QCheckBox*>(controls.Widget(CClickCount::kWrapped));
  ASSERT_NE(box, nullptr);
  QLabel* caption = nullptr;
  for (QLabel* label : window.findChildren<QLabel*>())
    if (label->buddy() == box) caption = label;
  ASSERT_NE(caption, nullptr) << "the caption is the box's buddy, so its mnemonic reaches the box";
  EXPECT_EQ(caption->text(), QString::fromUtf8(kCaption));

  const QFontMetrics fm(caption->font());
  EXPECT_LT(window.width(), fm.horizontalAdvance(caption->text())) << "the dialog did not widen to one line";
  EXPECT_GE(caption->height(), 2 * fm.lineSpacing()) << "the caption is not cut to one line";
  EXPECT_GE(caption->geometry().right(), box->geometry().right()) << "box and caption overlap";
  SaveScreenshot(window, QStringLiteral("wrapping-check-box"));

  QTest::mouseClick(caption, Qt::LeftButton);
  EXPECT_EQ(controls.GetCheck(CClickCount::kWrapped), 1);
  EXPECT_EQ(d.Clicks, 1);
  QTest::mouseClick(caption, Qt::LeftButton);
  EXPECT_EQ(controls.GetCheck(CClickCount::kWrapped), 0);

  // Disabled and hidden together; a click on a disabled caption does nothing.
  controls.Enable(CClickCount::kWrapped, FALSE);
  EXPECT_FALSE(controls.IsEnabled(CClickCount::kWrapped));
  EXPECT_FALSE(caption->isEnabled());
  QTest::mouseClick(caption, Qt::LeftButton);
  EXPECT_EQ(controls.GetCheck(CClickCount::kWrapped), 0);
  EXPECT_EQ(d.Clicks, 2);
  controls.Show(CClickCount::kWrapped, FALSE);
  EXPECT_FALSE(controls.IsVisible(CClickCount::kWrapped));
  EXPECT_FALSE(caption->isVisible());

  // A caption the logic sets goes to the wrapping label.
  controls.SetText(CClickCount::kWrapped, "&Short");
  EXPECT_EQ(caption->text(), QStringLiteral("&Short"));
  EXPECT_TRUE(box->text().isEmpty());
  d.Attach(nullptr);
}

// The desktop's font may be larger than the default: at the sizes desktops
// commonly use the sheet still fits the screen, and no page cuts a caption
// off or overlaps its controls.
TEST_F(PropSheetQt, EveryPageFitsAtCommonDesktopFontSizes) {
  Start();
  struct CFontKept {
    QFont Font = QApplication::font();
    ~CFontKept() { QApplication::setFont(Font); }
  } kept;
  QAction* item = MenuItem(*window, "Project", ID_PROJECT_PROPERTIES);
  ASSERT_NE(item, nullptr);
  for (int points : {kept.Font.pointSize(), 10, 11}) {
    SCOPED_TRACE(points);
    QFont font = kept.Font;
    font.setPointSize(points);
    QApplication::setFont(font);
    runner.Play = [] {
      QDialog* dialog = OpenSheet();
      ASSERT_NE(dialog, nullptr);
      ExpectFitsTheScreen(*dialog);
      auto* tabs = dialog->findChild<QTabWidget*>();
      ASSERT_NE(tabs, nullptr);
      for (int page = 0; page < tabs->count(); ++page) {
        SCOPED_TRACE(tabs->tabText(page).toStdString());
        tabs->setCurrentIndex(page);
        ExpectNoLayoutFaults(*dialog);
      }
      QTest::keyClick(dialog, Qt::Key_Escape);
    };
    item->trigger();
  }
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
