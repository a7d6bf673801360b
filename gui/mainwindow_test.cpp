#include "gui/mainwindow.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QSplitter>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <string>
#include <vector>

#include "foundation/files.h"
#include "foundation/progress.h"
#include "gui/filelistmodel.h"
#include "gui/icons.h"
#include "model/zeldoc.h"
#include "network/fetchjob.h"
#include "platform/ui/tray.h"
#include "resources/ids.h"
#include "shell/settings.h"
#include "shell/shell_test_support.h"

namespace {

std::string ScreenshotDir() {
  const char* set = std::getenv("NETCRANE_SCREENSHOTS");
  std::string dir = set ? set : "screenshots";
  QDir().mkpath(QString::fromStdString(dir));
  return dir;
}

void Screenshot(CMainWindow& w, const char* name) {
  w.UpdateCommandUi();
  w.RefreshTexts();
  QApplication::processEvents();
  w.grab().save(QString::fromStdString(ScreenshotDir() + "/" + name + ".png"));
}

std::unique_ptr<CFetchJob> MakeJob(const char* url, LONG slot, DWORD length = 0, DWORD received = 0) {
  CFetchRequest request;
  request.Url = CUrlParts(url, g_DefaultUrl);
  request.Slot = slot;
  auto job = std::make_unique<CFetchJob>(nullptr, request);
  job->ContentLength = length;
  job->Received = received;
  return job;
}

// The application with its window, as the program makes it.
class MainWindowTest : public AppFixture {
 protected:
  CMainWindow* window = nullptr;

  void Start(const std::vector<std::string>& args = {}) {
    App().SetWindowMaker([this](CZelApp& app) {
      auto w = std::make_unique<CMainWindow>(app);
      window = w.get();
      return std::unique_ptr<CAppWindow>(std::move(w));
    });
    ASSERT_TRUE(App().InitInstance(args));
    ASSERT_NE(window, nullptr);
    window->Place();
    QApplication::processEvents();
  }
  // Closes as the close button does; the application then exits.
  void Stop() {
    if (window) window->close();
    QApplication::processEvents();
    App().ExitInstance();
    window = nullptr;
    m_App.reset();
  }
  CZelDoc& Doc() { return *App().GetDocument(); }
  CMainFrame& Frame() { return *App().GetMainFrame(); }

  // A retrieved file below the parent.
  LONG AddFile(const char* url, LONG parent, const char* type, DWORD size = 0, LONG retrieved = 0) {
    BOOL added = FALSE;
    int n = Doc().Database.AddUrl(CUrlParts(url, g_DefaultUrl), LinkKind::Link, parent, added);
    CUrlEntry& e = Doc().Database.UrlTable[static_cast<UINT>(n)];
    e.Status = 200;
    e.MimeNo = static_cast<WORD>(Doc().Database.MimePool.Add(type));
    e.Size = size;
    e.Retrieved = CTimeStamp(retrieved);
    return n;
  }
};

// The rules decide what a menu shows enabled and checked, and a disabled
// command does nothing even when its key is pressed.
TEST_F(MainWindowTest, CommandsFollowTheirRules) {
  Start();
  window->UpdateCommandUi();
  EXPECT_FALSE(window->Action(ID_PROJECT_START)->isEnabled()) << "no starting address yet";
  EXPECT_FALSE(window->Action(ID_PROJECT_STOP)->isEnabled());
  EXPECT_FALSE(window->Action(ID_EDIT_PASTEADDRESS)->isEnabled()) << "no text on the clipboard";
  EXPECT_TRUE(window->Action(ID_FILE_NEWWIZARD)->isEnabled());
  EXPECT_TRUE(window->Action(ID_VIEW_LIST)->isChecked());
  Doc().AddStartingAddressUrl("http://127.0.0.1:9/");
  window->UpdateCommandUi();
  EXPECT_TRUE(window->Action(ID_PROJECT_START)->isEnabled());

  App().Commands.clear();
  window->RunCommand(ID_PROJECT_STOP);
  EXPECT_TRUE(App().Commands.empty()) << "Stop is disabled while idle";
  window->RunCommand(ID_PROJECT_START);
  EXPECT_EQ(App().Commands, std::vector<UINT>{ID_PROJECT_START});

  // The frame's own commands: the view style and its check marks.
  window->Action(ID_VIEW_DETAIL)->trigger();
  window->UpdateCommandUi();
  EXPECT_TRUE(window->Action(ID_VIEW_DETAIL)->isChecked());
  EXPECT_FALSE(window->Action(ID_VIEW_LIST)->isChecked());
  EXPECT_TRUE(window->DetailView()->isVisible());
  EXPECT_EQ(Frame().DetailView, 1);

  // The menus are the resources': File, Project, View, Help.
  QStringList titles;
  for (QAction* a : window->menuBar()->actions()) titles << a->text();
  EXPECT_EQ(titles, (QStringList{"&File", "&Project", "&View", "&Help"}));
  EXPECT_EQ(window->Action(ID_FILE_OPEN)->shortcut(), QKeySequence("Ctrl+O"));
  Stop();
}

// Each job state shows its own picture and the slot text as the tip; the
// ten buttons sit beside the toolbar.
TEST_F(MainWindowTest, ThreadBarShowsEachJobState) {
  Start();
  EXPECT_EQ(window->toolBarArea(window->ThreadBar()), Qt::TopToolBarArea);
  for (int slot = 0; slot < kThreadSlots; ++slot)
    EXPECT_EQ(window->SlotButton(slot)->parentWidget(), window->ThreadBar()) << slot;
  struct Case {
    LONG state;
    DWORD length, received;
    int image;
    const char* tip;
  };
  const Case cases[] = {
      {JobConnecting, 0, 0, 1, "Establishing connection to a.test; please wait..."},
      {JobRequesting, 0, 0, 2, "Requesting index.htm"},
      {JobReceiving, 0, 0, 3, "Receiving index.htm"},
      {JobProgress, 4000, 1000, 5, "Receiving index.htm: 1000 bytes (25%)"},
      {JobProgress, 0, 700, 3, "Receiving index.htm: 700 bytes"},
      {JobProgress, 4000, 4000, 7, "Receiving index.htm: 4000 bytes (100%)"},
      {JobIdle, 0, 0, 0, "Idle"},
  };
  Doc().AwaitingFirstRequest = 1;
  std::vector<QImage> pictures;
  for (const Case& c : cases) {
    auto job = MakeJob("http://a.test/", 3, c.length, c.received);
    Frame().OnJobState(job.get(), c.state);
    window->RefreshTexts();  // as its timer does
    QToolButton* b = window->SlotButton(3);
    EXPECT_EQ(b->property("jobImage").toInt(), c.image) << c.tip;
    EXPECT_EQ(b->toolTip().toStdString(), c.tip);
  }
  // The eight pictures are drawn and differ from one another.
  std::vector<QImage> states;
  for (int i = 0; i < 8; ++i) states.push_back(SlotIcon(i).pixmap(16, 16).toImage());
  for (int i = 0; i < 8; ++i) {
    EXPECT_FALSE(states[static_cast<std::size_t>(i)].isNull()) << i;
    for (int j = i + 1; j < 8; ++j)
      EXPECT_TRUE(states[static_cast<std::size_t>(i)] != states[static_cast<std::size_t>(j)])
          << i << " " << j;
  }
  // The thread menu: the slot's text, a separator, Abort retrieval.
  auto menu = window->MakeThreadMenu(CByteString("Receiving index.htm"));
  ASSERT_TRUE(menu);
  ASSERT_EQ(menu->actions().size(), 3);
  EXPECT_EQ(menu->actions()[0]->text().toStdString(), "Receiving index.htm");
  EXPECT_TRUE(menu->actions()[1]->isSeparator());
  EXPECT_EQ(menu->actions()[2]->data().toUInt(), ID_THREAD_ABORT);
  Stop();
}

// Panes 1-4 are 90 pixels wide, and wider when their text needs it: a
// long text is shown whole.
TEST_F(MainWindowTest, StatusPanesShowTheirWholeText) {
  Start();
  window->resize(900, 500);
  Frame().SetPaneText(1, "Idle");
  Frame().SetPaneText(4, "12345678 bytes/sec");
  window->RefreshTexts();
  QApplication::processEvents();
  QLabel* shortText = window->Pane(1);
  QLabel* longText = window->Pane(4);
  EXPECT_EQ(shortText->width(), 90);
  EXPECT_EQ(longText->text().toStdString(), "12345678 bytes/sec");
  EXPECT_GE(longText->contentsRect().width(), longText->fontMetrics().horizontalAdvance(longText->text()));
  Stop();
}

// The tree lists the starting addresses; selecting one fills the list;
// the header sorts; run updates arrive in batches.
TEST_F(MainWindowTest, ViewsPopulateSortAndBatch) {
  Start();
  LONG a = Doc().AddStartingAddressUrl("http://a.test/");
  LONG b = Doc().AddStartingAddressUrl("http://b.test/");
  LONG ra = Doc().Database.StartAddresses[static_cast<UINT>(a)].Entry;
  LONG rb = Doc().Database.StartAddresses[static_cast<UINT>(b)].Entry;
  (void)rb;
  Doc().Database.UrlTable[static_cast<UINT>(ra)].Status = 200;
  Doc().Database.UrlTable[static_cast<UINT>(ra)].MimeNo = 1;
  AddFile("http://a.test/big.zip", ra, "application/zip", 5000, 30);
  AddFile("http://a.test/small.gif", ra, "image/gif", 10, 20);
  QApplication::processEvents();
  ASSERT_EQ(window->PageTreeView()->model()->rowCount(), 2);
  EXPECT_EQ(window->PageTreeView()->model()->index(0, 0).data().toString().toStdString(), "http://a.test/");

  // Clicking the first item fills the list: the page first.
  window->PageTree().Select(-1);
  QModelIndex first = window->PageTreeView()->model()->index(0, 0);
  QTest::mouseClick(window->PageTreeView()->viewport(), Qt::LeftButton, {},
                    window->PageTreeView()->visualRect(first).center());
  QAbstractItemModel* list = window->FileListModel();
  ASSERT_EQ(list->rowCount(), 3);
  EXPECT_EQ(list->index(0, 4).data().toString().toStdString(), "http://a.test/");

  window->RunCommand(ID_VIEW_DETAIL);
  QHeaderView* header = window->DetailView()->header();
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionViewportPosition(2) + 5, 5));
  EXPECT_EQ(list->index(0, 2).data().toString().toStdString(), "0");
  EXPECT_EQ(list->index(2, 2).data().toString().toStdString(), "5000");
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionViewportPosition(2) + 5, 5));
  EXPECT_EQ(list->index(0, 2).data().toString().toStdString(), "5000");

  // A burst of new files: nothing until the batch is shown, then one insert.
  int inserts = 0;
  QObject::connect(list, &QAbstractItemModel::rowsInserted, [&] { ++inserts; });
  int flushes = window->FileListModel()->FlushCount();
  for (int i = 0; i < 500; ++i) {
    LONG n = AddFile(("http://a.test/f" + std::to_string(i) + ".gif").c_str(), ra, "image/gif", 1, 1);
    Doc().AddToFileList(n);
  }
  EXPECT_EQ(list->rowCount(), 3);
  QTest::qWait(CFileListModel::kFlushMs * 3);
  EXPECT_EQ(list->rowCount(), 503);
  EXPECT_EQ(inserts, 1);
  EXPECT_EQ(window->FileListModel()->FlushCount(), flushes + 1);
  Stop();
}

// Size, place, bars and column widths come back after a restart; a
// malformed placement leaves the window as made.
TEST_F(MainWindowTest, LayoutSurvivesARestart) {
  Start();
  window->setGeometry(40, 50, 700, 480);
  window->ThreadBar()->hide();
  window->DetailView()->header()->resizeSection(1, 133);
  QApplication::processEvents();
  Stop();
  EXPECT_EQ(std::string(GetProfileString("Settings", "Windows").GetText()).substr(0, 4), "0,1,");
  EXPECT_EQ(GetProfileInt("Settings", "Col1", 0), 133);

  Start();
  EXPECT_EQ(window->geometry().size(), QSize(700, 480));
  EXPECT_FALSE(window->ThreadBar()->isVisible());
  EXPECT_TRUE(window->ToolBar()->isVisible());
  EXPECT_EQ(window->DetailView()->header()->sectionSize(1), 133);
  window->showMaximized();
  QApplication::processEvents();
  Stop();
  EXPECT_EQ(std::string(GetProfileString("Settings", "Windows").GetText()).substr(0, 4), "2,3,");

  WriteProfileString("Settings", "Windows", "2,1,0,0");
  WriteProfileBinary("Settings", "Layout", "not a state");
  Start();
  EXPECT_FALSE(window->isMaximized());
  EXPECT_TRUE(window->ThreadBar()->isVisible()) << "an unreadable state leaves the bars docked";
  Stop();
}

// Minimising with the tray option hides the window only when a tray takes
// it; without one it stays visible.
TEST_F(MainWindowTest, MinimiseToTrayOnlyWithATray) {
  class CTray : public CTrayService {
   public:
    BOOL AddIcon(CUiWindow*, UINT, UINT, std::string_view) override { return ++Added, Available; }
    BOOL DeleteIcon(CUiWindow*, UINT) override { return ++Deleted, TRUE; }
    BOOL Available = FALSE;
    int Added = 0, Deleted = 0;
  } tray;
  CUiServices services = GetUiServices();
  services.Tray = &tray;
  CUiServicesScope scope(services);
  Start();
  App().User.UseTaskbar = 1;
  window->showMinimized();
  QApplication::processEvents();
  EXPECT_EQ(tray.Added, 1);
  EXPECT_FALSE(window->IsInTray());
  EXPECT_FALSE(window->isHidden()) << "no tray: not hidden";

  window->showNormal();
  tray.Available = TRUE;
  QApplication::processEvents();
  window->showMinimized();
  QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_TRUE(window->IsInTray());
  EXPECT_TRUE(window->isHidden());
  EXPECT_EQ(window->windowTitle().toStdString(), "Netcrane QIV");
  SendMessage(Frame().GetHandle(), WM_TRAYNOTIFY, IDR_MAINFRAME, WM_LBUTTONDBLCLK);
  EXPECT_TRUE(window->IsInTray()) << "only a button let go brings it back";
  SendMessage(Frame().GetHandle(), WM_TRAYNOTIFY, IDR_MAINFRAME, WM_LBUTTONUP);
  EXPECT_FALSE(window->IsInTray());
  EXPECT_FALSE(window->isHidden());
  EXPECT_EQ(tray.Deleted, 1);
  Stop();
}

// Closing during a run asks first: No keeps the window and the run, Yes
// aborts and ends the run; a run a limit already aborted asks nothing.
TEST_F(MainWindowTest, ClosingDuringARunAsksFirst) {
  Start();
  Doc().Running = 1;
  m_Presenter.Answer = NoticeAnswer::No;
  EXPECT_FALSE(window->close());
  EXPECT_TRUE(window->isVisible());
  ASSERT_EQ(m_Presenter.Boxes.size(), 1u);
  EXPECT_EQ(m_Presenter.Boxes[0].Text.rfind("The project is currently running and will be aborted", 0), 0u);
  EXPECT_EQ(App().Aborts, 0);
  m_Presenter.Answer = NoticeAnswer::Yes;
  EXPECT_TRUE(window->close());
  EXPECT_EQ(App().Aborts, 1);
  Stop();

  Start();
  Doc().Running = 1;
  Doc().LimitAbortPosted = 1;
  m_Presenter.Boxes.clear();
  EXPECT_TRUE(window->close());
  EXPECT_TRUE(m_Presenter.Boxes.empty());
  EXPECT_EQ(App().Aborts, 1);
  Stop();
}

// Tab moves the focus between the views; Delete in the tree runs the
// document's Delete once (it asks about a starting address first).
TEST_F(MainWindowTest, TabAndDeleteInTheViews) {
  Start();
  LONG a = Doc().AddStartingAddressUrl("http://keys.test/");
  window->PageTree().Select(Doc().Database.StartAddresses[static_cast<UINT>(a)].Entry);
  window->activateWindow();
  window->PageTreeView()->setFocus();
  QApplication::processEvents();
  if (!window->PageTreeView()->hasFocus()) GTEST_SKIP() << "the platform gives no focus";
  QTest::keyClick(window->PageTreeView(), Qt::Key_Tab);
  EXPECT_TRUE(window->ListView()->hasFocus());
  QTest::keyClick(window->ListView(), Qt::Key_Tab);
  EXPECT_TRUE(window->PageTreeView()->hasFocus());
  m_Presenter.Boxes.clear();
  m_Presenter.Answer = NoticeAnswer::Cancel;
  QTest::keyClick(window->PageTreeView(), Qt::Key_Delete);
  EXPECT_EQ(m_Presenter.Boxes.size(), 1u);
  EXPECT_EQ(Doc().Database.StartAddresses.GetSize(), 1u) << "Cancel keeps it";
  Stop();
}

// A drop opens every dropped file when one is a project, none otherwise.
TEST_F(MainWindowTest, DroppedProjectsOpen) {
  Start();
  const std::string project = m_Dirs.Temp().Sub("dropped.ncx");
  Doc().AddStartingAddressUrl("http://dropped.test/");
  ASSERT_TRUE(Doc().DoSave(project.c_str()));
  ASSERT_TRUE(Doc().OnNewDocument());
  EXPECT_EQ(Doc().Database.StartAddresses.GetSize(), 0u);
  WriteFileText(m_Dirs.Temp().Sub("notes.txt"), "x");

  window->DropFiles({m_Dirs.Temp().Sub("notes.txt")});
  EXPECT_EQ(Doc().Database.StartAddresses.GetSize(), 0u);
  window->DropFiles({project});
  EXPECT_EQ(Doc().Database.StartAddresses.GetSize(), 1u);
  EXPECT_EQ(window->PageTreeView()->model()->rowCount(), 1);

  // The project is first on the File menu's recent files, and opens from there.
  window->UpdateCommandUi();
  QAction* recent = window->Action(ID_FILE_RECENT1);
  EXPECT_TRUE(recent->isEnabled());
  EXPECT_EQ(recent->text().toStdString(), "&1 " + project);
  EXPECT_FALSE(window->Action(ID_FILE_RECENT1 + 1)->isVisible());
  ASSERT_TRUE(Doc().OnNewDocument());
  window->RunCommand(ID_FILE_RECENT1);
  EXPECT_EQ(Doc().Database.StartAddresses.GetSize(), 1u);
  Stop();
}

// The file list's context menu has the verbs first; dragging offers the
// files that exist, as text/uri-list.
TEST_F(MainWindowTest, ContextMenuAndDrag) {
  Start();
  Doc().SetPathName(m_Dirs.Temp().Sub("ctx.ncx").c_str(), FALSE);
  LONG a = Doc().AddStartingAddressUrl("http://ctx.test/");
  LONG root = Doc().Database.StartAddresses[static_cast<UINT>(a)].Entry;
  LONG file = AddFile("http://ctx.test/a.gif", root, "image/gif");
  Doc().Database.UrlTable[static_cast<UINT>(root)].MimeNo = 1;
  window->PageTree().Select(root);
  const int row = window->FileList().FindRow(file);
  ASSERT_GE(row, 0);
  QAbstractItemView* view = window->ListView();
  view->setFocus();
  view->selectionModel()->select(window->FileListModel()->index(row, 0),
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  // Focus is asked of the view; offscreen windows get it once activated.
  window->activateWindow();
  view->setFocus();
  QApplication::processEvents();
  EXPECT_TRUE(view->hasFocus());
  if (view->hasFocus()) {
    auto menu = window->MakeFileContextMenu();
    ASSERT_TRUE(menu);
    QList<QAction*> actions = menu->actions();
    ASSERT_GE(actions.size(), 3);
    EXPECT_EQ(actions[0]->text().toStdString(), "Open with...");
    EXPECT_EQ(actions[1]->text().toStdString(), "Properties...");
    EXPECT_TRUE(actions[2]->isSeparator());
  }
  // Not on disk: no drag.
  QModelIndexList rows{window->FileListModel()->index(row, 0)};
  EXPECT_EQ(window->FileListModel()->mimeData(rows), nullptr);
  CByteString path;
  Doc().Database.UrlTable[static_cast<UINT>(file)].GetLocalPath(path);
  ASSERT_FALSE(path.IsEmpty());
  WriteFileText(path.GetText(), "GIF89a");
  std::unique_ptr<QMimeData> mime(window->FileListModel()->mimeData(rows));
  ASSERT_TRUE(mime);
  EXPECT_EQ(mime->urls().value(0).toLocalFile().toStdString(), std::string(path.GetText()));

  // In a replicated folder the project's form of the path has a '\\'; the
  // drag offers the file by its path on disk.
  Doc().Properties.ReplicateDirectories = 1;
  LONG deeper = AddFile("http://ctx.test/sub/b.gif", root, "image/gif");
  Doc().Database.UrlTable[static_cast<UINT>(deeper)].GetLocalPath(path);
  ASSERT_NE(std::string(path.GetText()).find('\\'), std::string::npos) << path.GetText();
  const std::string disk = DiskPath(path.GetText());
  WriteFileText(disk, "GIF89a");
  Doc().AddToFileList(deeper);
  window->FileList().Flush();
  const int deeperRow = window->FileList().FindRow(deeper);
  ASSERT_GE(deeperRow, 0);
  mime.reset(window->FileListModel()->mimeData({window->FileListModel()->index(deeperRow, 0)}));
  ASSERT_TRUE(mime);
  EXPECT_EQ(mime->urls().value(0).toLocalFile().toStdString(), disk);
  Stop();
}

// Pictures of the window before, during and after a run, for a reviewer.
TEST_F(MainWindowTest, Screenshots) {
  Start();
  window->resize(900, 520);
  LONG a = Doc().AddStartingAddressUrl("http://127.0.0.1:8080/docs/");
  LONG root = Doc().Database.StartAddresses[static_cast<UINT>(a)].Entry;
  window->PageTree().Select(root);
  Screenshot(*window, "mainwindow-before-run");

  Doc().Database.UrlTable[static_cast<UINT>(root)].Status = 200;
  Doc().Database.UrlTable[static_cast<UINT>(root)].MimeNo = 1;
  const char* files[] = {"intro.html", "tutorial.html", "logo.png", "style.css", "library.zip", "notes.txt"};
  LONG stamp = 1766100000;
  for (const char* f : files) {
    LONG n =
        AddFile((std::string("http://127.0.0.1:8080/docs/") + f).c_str(), root,
                std::string(f).find(".html") != std::string::npos ? "text/html" : "image/png", 12345, stamp);
    Doc().AddToFileList(n);
  }
  window->RunCommand(ID_VIEW_DETAIL);
  std::vector<std::unique_ptr<CFetchJob>> jobs;
  const LONG states[] = {JobConnecting, JobRequesting, JobReceiving, JobProgress, JobProgress};
  for (int slot = 0; slot < 5; ++slot) {
    jobs.push_back(MakeJob("http://127.0.0.1:8080/docs/library/page.html", slot, 4000, 800 * slot));
    Frame().OnJobState(jobs.back().get(), states[slot]);
  }
  Frame().SetPaneText(1, "Running");
  QTest::qWait(CFileListModel::kFlushMs * 2);
  Screenshot(*window, "mainwindow-during-run");

  for (int slot = 0; slot < 5; ++slot)
    Frame().OnJobState(jobs[static_cast<std::size_t>(slot)].get(), JobIdle);
  Frame().SetPaneText(1, "Idle");
  SetStatusText("Project Completed");
  Screenshot(*window, "mainwindow-after-run");
  struct stat st;
  EXPECT_EQ(::stat((ScreenshotDir() + "/mainwindow-during-run.png").c_str(), &st), 0);
  Stop();
}

}  // namespace
