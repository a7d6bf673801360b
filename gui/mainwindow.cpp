/*
 * Builds the main window and ties it to the document, the frame and the application. Menus,
 * toolbar and keys share one QAction per command id, and their clicks meet in RunCommand, which
 * checks the command's state and handles it here or passes it on to the frame's commands and then
 * to the application. The page tree and the file list are shown through models over m_PageTree and
 * m_FileList, which the constructor hands to the document and the destructor takes back. Slot and
 * pane changes only set dirty bits; a timer draws them together.
 */
#include "gui/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QWindowStateChangeEvent>

#include "gui/filelistmodel.h"
#include "gui/icons.h"
#include "gui/pagetreemodel.h"
#include "gui/qttext.h"
#include "gui/shellverbui.h"
#include "model/zeldoc.h"
#include "platform/ui/filedialog.h"
#include "platform/ui/tray.h"
#include "resources/ids.h"
#include "resources/menus.h"
#include "shell/commandui.h"
#include "shell/layout.h"
#include "shell/recentfiles.h"
#include "shell/settings.h"

namespace {

constexpr int kPaneWidth = 90;
// How often the toolbar's actions and the title are brought up to date, in milliseconds.
constexpr int kUiUpdateMs = 250;
// Characters of a slot's text kept in its tool tip; DrawSlot cuts off the rest.
constexpr int kSlotTipLimit = 79;
constexpr const char* kOpenFilter =
    "Netcrane Projects (.ncx;.ncu;.ncp)|*.ncx;*.ncu;*.ncp|All Files (*.*)|*.*||";

QString Text(const char* s) { return ToQt(s ? s : ""); }
QString Text(const CByteString& s) { return ToQt(s.GetText()); }

// Toolbar 185, in order; 0 a separator; the icon's name.
struct CButton {
  UINT Id;
  const char* Icon;
};
constexpr CButton kToolBar[] = {
    {ID_FILE_NEWWIZARD, "netcrane-wizard"},
    {0, nullptr},
    {ID_FILE_NEW, "document-new"},
    {ID_FILE_OPEN, "document-open"},
    {ID_FILE_SAVE, "document-save"},
    {ID_PROJECT_PROPERTIES, "document-properties"},
    {0, nullptr},
    {ID_PROJECT_NEWSTARTADDRESS, "netcrane-address-new"},
    {0, nullptr},
    {ID_VIEW_PROJECTFOLDER, "folder"},
    {0, nullptr},
    {ID_PROJECT_START, "media-playback-start"},
    {ID_PROJECT_PAUSE, "media-playback-pause"},
    {ID_PROJECT_STOP, "media-playback-stop"},
    {ID_PROJECT_ABORT, "process-stop"},
    {0, nullptr},
    {ID_VIEW_LIST, "netcrane-view-list"},
    {ID_VIEW_DETAIL, "view-list-details"},
    {ID_VIEW_SHOWONLYNEW, "netcrane-only-new"},
};

// Commands whose menu item carries a check mark.
bool IsCheckCommand(UINT id) {
  // Asked once, when Action makes the QAction. A command missing here shows no check mark, even if
  // UpdateAction finds it checked, so a new toggle command has to be added.
  switch (id) {
    case ID_PROJECT_START:
    case ID_PROJECT_PAUSE:
    case ID_PROJECT_STOP:
    case ID_PROJECT_ABORT:
    case ID_PROJECT_RUNSEQUENTIALLY:
    case ID_PROJECT_DEPTHFIRST:
    case ID_FILE_MINIMIZETOTRAY:
    case ID_FILE_BROWSERMENU:
    case ID_VIEW_LIST:
    case ID_VIEW_DETAIL:
    case ID_VIEW_SHOWONLYNEW:
    case ID_VIEW_TOOLBAR:
    case ID_VIEW_THREADBAR:
    case ID_VIEW_STATUSBAR:
      return true;
    default:
      return false;
  }
}

// Turns an accelerator into Qt's key code with the modifier bits or-ed in. Letters count from
// Key_A: 'C' is 2 past 'A' and gives Key_A + 2, which is Key_C. A key that is neither listed nor a
// letter from A to Z gives code 0.
QKeySequence KeyOf(const CAccelerator& a) {
  int key = 0;
  switch (a.Key) {
    case kKeyBackspace:
      key = Qt::Key_Backspace;
      break;
    case kKeyEnter:
      key = Qt::Key_Return;
      break;
    case kKeyInsert:
      key = Qt::Key_Insert;
      break;
    case kKeyDelete:
      key = Qt::Key_Delete;
      break;
    case kKeyF6:
      key = Qt::Key_F6;
      break;
    default:
      key = a.Key >= 'A' && a.Key <= 'Z' ? Qt::Key_A + static_cast<int>(a.Key - 'A') : 0;
      break;
  }
  int modifiers = 0;
  if (a.Modifiers & kAccelCtrl) modifiers |= Qt::ControlModifier;
  if (a.Modifiers & kAccelShift) modifiers |= Qt::ShiftModifier;
  if (a.Modifiers & kAccelAlt) modifiers |= Qt::AltModifier;
  return QKeySequence(key | modifiers);
}

// A menu text without its shortcut column ("&Open...\tCtrl+O").
QString MenuText(const char* text) {
  // Qt draws the shortcut itself from the sequences BuildMenus sets, so keeping the column would
  // show it twice.
  QString t = Text(text);
  int tab = t.indexOf('\t');
  return tab < 0 ? t : t.left(tab);
}

}  // namespace

CMainWindow::CMainWindow(CZelApp& app) : m_App(app) {
  setObjectName("MainWindow");
  setWindowIcon(AppIcon());
  setAcceptDrops(true);
  // The order matters. The menus come before the toolbars because a text is set only on an action
  // that has none: built the other way round, a command would keep the bare number BuildToolBars
  // gives it as its menu text. The drawing further down needs the slot buttons and panes to exist.
  BuildViews();
  BuildMenus();
  BuildToolBars();
  BuildStatusBar();

  // Starts from the services now in place and replaces two of them, so the others keep their
  // present values. The scope object is held until the destructor resets it.
  CUiServices services = GetUiServices();
  services.StatusLine = this;
  services.MainWindow = this;
  m_Services = std::make_unique<CUiServicesScope>(services);
  m_VerbUi = std::make_unique<CQtShellVerbUi>(this);
  SetShellVerbUi(m_VerbUi.get());

  // The frame may already hold texts and pictures from before there was a window, so they are
  // drawn once here; later changes arrive through OnSlotChanged and OnPaneChanged. Pane 0 is left
  // out because SetText fills it.
  if (CMainFrame* frame = m_App.GetMainFrame()) {
    frame->SetView(this);
    for (int slot = 0; slot < kThreadSlots; ++slot) DrawSlot(slot);
    for (int pane = 1; pane < kStatusPaneCount; ++pane) DrawPane(pane);
    SetFileListDetail(frame->DetailView);
    // The splitter shares out its real width in proportion to these two numbers; the first is the
    // tree's width as closeEvent stored it.
    m_Splitter->setSizes({frame->SplitterWidth, 600});
  }
  if (CZelDoc* doc = m_App.GetDocument()) {
    doc->SetPageTree(&m_PageTree);
    doc->SetFileList(&m_FileList);
  }
  m_PageTree.SetFileList(&m_FileList);
  m_TextTimer.setSingleShot(true);
  m_TextTimer.setInterval(kTextRefreshMs);
  connect(&m_TextTimer, &QTimer::timeout, this, &CMainWindow::RefreshTexts);
  // Only the toolbar is polled, since its buttons are in view without being opened. Menu actions
  // are updated when their menu is about to show, and RunCommand checks the state again, so a key
  // pressed in between cannot run a disabled command.
  connect(&m_UiTimer, &QTimer::timeout, this, [this] {
    const CCommandFacts facts = CollectCommandFacts(m_App);
    for (UINT id : m_ToolBarIds) UpdateAction(id, Action(id), facts);
    UpdateTitle();
  });
  m_UiTimer.start(kUiUpdateMs);
  UpdateCommandUi();
  UpdateTitle();
}

CMainWindow::~CMainWindow() {
  // No tick may reach the document or the actions while they are being taken apart.
  m_UiTimer.stop();
  m_FileList.SaveColumnWidths();
  if (CZelDoc* doc = m_App.GetDocument()) {
    // Detaches the lists only if the document still holds this window's own, so that lists set by
    // someone else in the meantime stay. The same goes for the frame's view below.
    if (doc->GetPageTree() == &m_PageTree) doc->SetPageTree(nullptr);
    if (doc->GetFileList() == &m_FileList) doc->SetFileList(nullptr);
  }
  if (CMainFrame* frame = m_App.GetMainFrame(); frame && frame->GetView() == this) frame->SetView(nullptr);
  if (m_InTray) GetTrayService().DeleteIcon(this, IDR_MAINFRAME);
  // The models go before the lists they stand for.
  m_DetailView->setModel(nullptr);
  m_ListView->setModel(nullptr);
  m_TreeView->setModel(nullptr);
  // Both models were made without a parent, so they are deleted by hand. The list model's
  // destructor still calls m_FileList, which therefore has to exist at this point.
  delete m_ListModel;
  delete m_TreeModel;
  // Cleared while m_VerbUi still exists, so no pointer to a destroyed object is left behind.
  SetShellVerbUi(nullptr);
  m_Services.reset();
}

// ---- building ----------------------------------------------------------------------------------------

void CMainWindow::BuildViews() {
  m_TreeModel = new CPageTreeModel(m_PageTree);
  m_ListModel = new CFileListModel(m_FileList);
  // The widths must be loaded before the header's sections are sized from them below.
  m_FileList.LoadColumnWidths();

  m_TreeView = new QTreeView;
  m_TreeView->setObjectName("PageTree");
  m_TreeView->setHeaderHidden(true);
  m_TreeView->setModel(m_TreeModel);
  m_TreeView->setContextMenuPolicy(Qt::CustomContextMenu);
  m_TreeModel->SetView(m_TreeView);
  // The menu's actions have no handler of their own: exec waits for the choice and returns the
  // action, whose data is the command id, or null when the menu is dismissed. The point is in
  // viewport coordinates, hence the mapping through the viewport.
  connect(m_TreeView, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    LONG entry = m_TreeModel->EntryOf(m_TreeView->indexAt(at));
    if (auto menu = MakeTreeContextMenu(entry)) {
      if (QAction* chosen = menu->exec(m_TreeView->viewport()->mapToGlobal(at)))
        RunCommand(chosen->data().toUInt());
    }
  });
  // The open or closed state is kept in m_PageTree by entry rather than by model index, because an
  // index does not last.
  connect(m_TreeView, &QTreeView::expanded, this,
          [this](const QModelIndex& i) { m_PageTree.SetExpanded(m_TreeModel->EntryOf(i), TRUE); });
  connect(m_TreeView, &QTreeView::collapsed, this,
          [this](const QModelIndex& i) { m_PageTree.SetExpanded(m_TreeModel->EntryOf(i), FALSE); });

  m_DetailView = new QTreeView;
  m_DetailView->setObjectName("FileListDetail");
  m_DetailView->setRootIsDecorated(false);
  m_DetailView->setUniformRowHeights(true);
  m_DetailView->setAllColumnsShowFocus(true);
  m_DetailView->setModel(m_ListModel);
  m_ListView = new QListView;
  m_ListView->setObjectName("FileList");
  m_ListView->setModel(m_ListModel);
  // Both views share one selection, so switching between them keeps the selected rows and the
  // current row. This has to follow setModel, which gives a view a new selection model of its own.
  m_ListView->setSelectionModel(m_DetailView->selectionModel());
  m_ListView->setFlow(QListView::TopToBottom);
  m_ListView->setWrapping(true);
  m_ListView->setResizeMode(QListView::Adjust);
  m_ListView->setUniformItemSizes(true);
  // Rows are laid out a batch at a time, so a long list does not hold the
  // thread when it grows.
  m_ListView->setLayoutMode(QListView::Batched);
  m_ListView->setBatchSize(1000);
  for (QAbstractItemView* v :
       {static_cast<QAbstractItemView*>(m_DetailView), static_cast<QAbstractItemView*>(m_ListView)}) {
    v->setSelectionMode(QAbstractItemView::ExtendedSelection);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setDragEnabled(true);
    v->setDragDropMode(QAbstractItemView::DragOnly);
    v->setContextMenuPolicy(Qt::CustomContextMenu);
    // The filter sees the view's keys and focus before the view does; see eventFilter.
    v->installEventFilter(this);
    connect(v, &QWidget::customContextMenuRequested, this, [this, v](const QPoint& at) {
      if (auto menu = MakeFileContextMenu()) {
        if (QAction* chosen = menu->exec(v->viewport()->mapToGlobal(at))) RunCommand(chosen->data().toUInt());
      }
    });
    connect(v, &QAbstractItemView::doubleClicked, this, [this] { RunCommand(ID_FILE_OPENFILE); });
  }
  m_TreeView->installEventFilter(this);
  // One connection serves both views because they share the selection model. With no current index
  // the row passed on is -1.
  connect(m_DetailView->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) { m_FileList.SetLastSelectedRow(current.row()); });

  QHeaderView* header = m_DetailView->header();
  header->setSectionsClickable(true);
  // The list keeps the sort direction itself, so Qt's own arrow could point the wrong way. Clicks
  // on a section go straight to SortByColumn instead of through the view's sorting.
  header->setSortIndicatorShown(false);
  // Sized before sectionResized is connected, so that setting the stored widths does not write
  // them back.
  for (int c = 0; c < kFileListColumns; ++c) header->resizeSection(c, m_FileList.GetColumnWidth(c));
  connect(header, &QHeaderView::sectionResized, this,
          [this](int c, int, int width) { m_FileList.SetColumnWidth(c, width); });
  connect(header, &QHeaderView::sectionClicked, this, [this](int c) { m_FileList.SortByColumn(c); });

  m_Stack = new QStackedWidget;
  m_Stack->addWidget(m_ListView);
  m_Stack->addWidget(m_DetailView);
  m_Splitter = new QSplitter(Qt::Horizontal);
  m_Splitter->setObjectName("Splitter");
  m_Splitter->addWidget(m_TreeView);
  m_Splitter->addWidget(m_Stack);
  m_Splitter->setStretchFactor(1, 1);
  setCentralWidget(m_Splitter);
  // The list view was added to the stack first and is therefore the one showing. The model must
  // point to the view in front; SetFileListDetail keeps it so from here on.
  m_ListModel->SetView(m_ListView);
}

// Returns the one action of a command and makes it on first request. Because menu, toolbar and
// keys share it, enabling or checking it once changes it in each of these places.
QAction* CMainWindow::Action(UINT id) {
  auto found = m_Actions.find(id);
  if (found != m_Actions.end()) return found->second;
  auto* action = new QAction(this);
  action->setData(id);
  action->setCheckable(IsCheckCommand(id));
  connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
  m_Actions[id] = action;
  return action;
}

// Appends resource items to a menu and calls itself for submenus. Each submenu gets its own
// connection to UpdateCommandUi, since it opens separately from its parent.
void CMainWindow::AddItems(QMenu* menu, const CMenuItem* items, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const CMenuItem& item = items[i];
    switch (item.Kind) {
      case MenuItemKind::Separator:
        menu->addSeparator();
        break;
      case MenuItemKind::Popup: {
        QMenu* sub = menu->addMenu(MenuText(item.Text));
        AddItems(sub, item.Items.data(), item.Items.size());
        connect(sub, &QMenu::aboutToShow, this, &CMainWindow::UpdateCommandUi);
        break;
      }
      case MenuItemKind::Command: {
        // One resource item stands for kRecentFileCount actions with consecutive ids. Only the
        // first gets a text here; UpdateAction fills in names and hides the unused ones when the
        // menu opens.
        if (item.Id == ID_FILE_RECENT1) {
          // The place of the recent files: one item each, shown when filled.
          for (int r = 0; r < kRecentFileCount; ++r)
            menu->addAction(Action(ID_FILE_RECENT1 + static_cast<UINT>(r)));
          Action(ID_FILE_RECENT1)->setText(MenuText(item.Text));
          break;
        }
        QAction* action = Action(item.Id);
        // A command that appears in several menus keeps the text of the first.
        if (action->text().isEmpty()) action->setText(MenuText(item.Text));
        menu->addAction(action);
        break;
      }
    }
  }
}

void CMainWindow::BuildMenus() {
  const CMenuResource* main = FindMenu(IDR_MAINFRAME);
  if (main) {
    for (const CMenuItem& top : main->Items) {
      if (top.Kind != MenuItemKind::Popup) continue;
      QMenu* menu = menuBar()->addMenu(MenuText(top.Text));
      AddItems(menu, top.Items.data(), top.Items.size());
      connect(menu, &QMenu::aboutToShow, this, &CMainWindow::UpdateCommandUi);
    }
  }
  // The keys: every accelerator of a command that has a handler.
  std::map<UINT, QList<QKeySequence>> keys;
  // Collected per command first, because setShortcuts replaces the whole set: setting the keys one
  // by one would leave a command with only its last.
  for (const CAccelerator& a : GetAccelerators()) {
    const CCommandInfo* info = FindCommand(a.Command);
    if (!info || info->Owner == CommandOwner::None) continue;
    keys[a.Command].append(KeyOf(a));
  }
  for (auto& [id, sequences] : keys) {
    QAction* action = Action(id);
    action->setShortcuts(sequences);
    action->setShortcutContext(Qt::WindowShortcut);
    addAction(action);  // also the keys of commands without a menu item
  }
}

void CMainWindow::BuildToolBars() {
  m_ToolBar = new QToolBar(QStringLiteral("Toolbar"), this);
  // saveState and restoreState recognise toolbars by object name, so renaming one loses its saved
  // place.
  m_ToolBar->setObjectName("Toolbar");
  m_ToolBar->setIconSize(QSize(16, 16));
  for (const CButton& b : kToolBar) {
    if (!b.Id) {
      m_ToolBar->addSeparator();
      continue;
    }
    QAction* action = Action(b.Id);
    action->setIcon(ThemedIcon(b.Icon));
    // A command that no menu names shows its number rather than nothing.
    if (action->text().isEmpty()) action->setText(QString::number(b.Id));
    m_ToolBar->addAction(action);
    m_ToolBarIds.push_back(b.Id);
  }
  addToolBar(Qt::TopToolBarArea, m_ToolBar);

  m_ThreadBar = new QToolBar(QStringLiteral("Thread Bar"), this);
  m_ThreadBar->setObjectName("ThreadBar");
  m_ThreadBar->setIconSize(QSize(16, 16));
  for (int slot = 0; slot < kThreadSlots; ++slot) {
    auto* button = new QToolButton(m_ThreadBar);
    button->setObjectName(QStringLiteral("Slot%1").arg(slot));
    button->setAutoRaise(true);
    button->setIcon(SlotIcon(0));
    button->setToolTip(QStringLiteral("Idle"));
    const UINT id = ID_THREAD_SLOT0 + static_cast<UINT>(slot);
    connect(button, &QToolButton::clicked, this, [this, id] { RunCommand(id); });
    m_ThreadBar->addWidget(button);
    m_SlotButtons[slot] = button;
  }
  // Beside the toolbar, in the same row.
  addToolBar(Qt::TopToolBarArea, m_ThreadBar);
}

void CMainWindow::BuildStatusBar() {
  // Pane 0 takes the spare width on the left; the others stand at the right as permanent widgets,
  // which temporary messages do not cover.
  for (int pane = 0; pane < kStatusPaneCount; ++pane) {
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("Pane%1").arg(pane));
    if (pane == 0) {
      statusBar()->addWidget(label, 1);
    } else {
      // 90 pixels at least; a longer text (the bytes a second of a fast
      // run) widens its pane rather than being cut off.
      label->setMinimumWidth(kPaneWidth);
      label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      statusBar()->addPermanentWidget(label);
    }
    m_Panes[pane] = label;
  }
}

// ---- commands ------------------------------------------------------------------------------------------

CFrameCommandContext CMainWindow::CommandContext() {
  // Put together anew for each command, so it carries the document and frame of the moment.
  // DetailView goes as a pointer into the frame, null without one. Verbs points to the verbs of
  // the context menu built last, the ones its command ids count into.
  CFrameCommandContext c;
  c.Doc = m_App.GetDocument();
  c.ProgramFolder = m_App.ProgramFolder;
  c.DetailView = m_App.GetMainFrame() ? &m_App.GetMainFrame()->DetailView : nullptr;
  c.Window = this;
  c.Verbs = &m_Verbs;
  c.CloseAfterWizard = m_App.CmdInfo.Scheduled && m_App.CmdInfo.Wizard ? TRUE : FALSE;
  return c;
}

void CMainWindow::OpenProject() {
  CFileDialogRequest request;
  request.Open = TRUE;
  request.Title = "Open Netcrane QIV Project";
  request.Filter = kOpenFilter;
  request.DefaultExtension = "ncx";
  request.HideReadOnly = TRUE;
  request.OverwritePrompt = TRUE;
  std::string path;
  CZelDoc* doc = m_App.GetDocument();
  // The name is asked before the save question, so cancelling the dialog leaves the open project
  // untouched. A refused save stops the opening too.
  if (!GetFileDialogs().AskFileName(request, path)) return;
  if (doc && !doc->SaveModified()) return;
  m_App.OpenDocumentFile(path.c_str());
}

// Tries three places in turn: the cases below for what the window or the application does
// directly, then RunFrameCommand, and last the application's OnFrameCommand. A command that
// GetCommandState has no rules for is not held back.
void CMainWindow::RunCommand(UINT id) {
  CZelDoc* doc = m_App.GetDocument();
  CCommandState state;
  // A command its rules disable does nothing, whichever way it came.
  if (GetCommandState(id, CollectCommandFacts(m_App), state) && !state.Enabled) return;
  switch (id) {
    case ID_FILE_OPEN:
      OpenProject();
      return;
    case ID_FILE_NEW:
      if (doc && doc->SaveModified()) doc->OnNewDocument();
      return;
    case ID_FILE_SAVE:
      if (doc) doc->DoFileSave();
      return;
    case ID_FILE_SAVEAS:
      if (doc) doc->DoSave(nullptr);
      return;
    case ID_FILE_EXIT:
      close();
      return;
    case ID_FILE_MINIMIZETOTRAY:
      m_App.OnMinimizeToTray();
      return;
    case ID_FILE_PROXYSERVER:
      m_App.OnProxyServer();
      return;
    case ID_FILE_FREESPACE:
      m_App.OnFreeSpaceLimit();
      return;
    case ID_FILE_MESSAGEOPTIONS:
      m_App.OnMessageOptions();
      return;
    case ID_HELP_ABOUT:
      m_App.OnAppAbout();
      return;
    case ID_FILE_DIALUP:
      m_App.OnDialupConnections();
      return;
    case ID_FILE_BROWSERMENU:
      m_App.OnBrowserMenu();
      return;
    case ID_VIEW_TOOLBAR:
      m_ToolBar->setVisible(!m_ToolBar->isVisible());
      return;
    case ID_VIEW_THREADBAR:
      m_ThreadBar->setVisible(!m_ThreadBar->isVisible());
      return;
    case ID_VIEW_STATUSBAR:
      statusBar()->setVisible(!statusBar()->isVisible());
      return;
    case ID_FILE_RECENT1:
    case ID_FILE_RECENT1 + 1:
    case ID_FILE_RECENT1 + 2:
    case ID_FILE_RECENT1 + 3: {
      std::vector<std::string> files = GetRecentFiles();
      std::size_t i = id - ID_FILE_RECENT1;
      // The id's offset is the place in the list: ID_FILE_RECENT1 + 2 opens the third file. The
      // list may be shorter than the ids allow, so the range is checked before the user is asked
      // to save.
      if (i >= files.size() || (doc && !doc->SaveModified())) return;
      // A file that fails to open is taken off the list.
      if (!m_App.OpenDocumentFile(files[i].c_str())) RemoveRecentFile(files[i]);
      return;
    }
    case ID_NEXT_PANE:
    case ID_PREV_PANE:
      // There are just two panes, so next and previous both mean the other one.
      if (m_TreeView->hasFocus())
        CurrentFileView()->setFocus();
      else
        m_TreeView->setFocus();
      return;
    default:
      break;
  }
  if (RunFrameCommand(CommandContext(), id)) return;
  m_App.OnFrameCommand(id);
}

// Sets an action from the command's rules. The cases below are for commands without rules: the
// bars, whose check mark follows their visibility, the send command and the recent files.
void CMainWindow::UpdateAction(UINT id, QAction* action, const CCommandFacts& facts) {
  CCommandState state;
  if (GetCommandState(id, facts, state)) {
    action->setEnabled(state.Enabled != FALSE);
    if (action->isCheckable()) action->setChecked(state.Checked != FALSE);
    return;
  }
  switch (id) {
    case ID_VIEW_TOOLBAR:
      action->setChecked(m_ToolBar->isVisible());
      break;
    case ID_VIEW_THREADBAR:
      action->setChecked(m_ThreadBar->isVisible());
      break;
    case ID_VIEW_STATUSBAR:
      action->setChecked(statusBar()->isVisible());
      break;
    case ID_FILE_SEND:  // no mail system to hand a project to
      action->setEnabled(false);
      break;
    default:
      if (id >= ID_FILE_RECENT1 && id < ID_FILE_RECENT1 + kRecentFileCount) {
        std::vector<std::string> files = GetRecentFiles();
        std::size_t i = id - ID_FILE_RECENT1;
        if (i < files.size()) {
          // The second recent file reads "&2 name", with 2 as its access key. The number is put in
          // first, so a percent sign in the name cannot be taken for a place marker.
          action->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(ToQt(files[i])));
          action->setEnabled(true);
          action->setVisible(true);
        } else {
          // An empty list shows its first item, disabled.
          action->setText(QStringLiteral("Recent File"));
          action->setEnabled(false);
          // With two files the third and fourth items are hidden; with none only the first stays.
          action->setVisible(i == 0 && files.empty());
        }
      }
      break;
  }
}

void CMainWindow::UpdateCommandUi() {
  // The facts once for all the actions: they ask the clipboard and the disk.
  const CCommandFacts facts = CollectCommandFacts(m_App);
  for (auto& [id, action] : m_Actions) UpdateAction(id, action, facts);
}

void CMainWindow::UpdateTitle() {
  CZelDoc* doc = m_App.GetDocument();
  // In the tray the title is the fixed one MinimizeToTray set, and the timer must not overwrite
  // it.
  if (m_InTray) return;
  QString title = QStringLiteral("Netcrane QIV");
  if (doc && !doc->GetTitle().IsEmpty()) title = Text(doc->GetTitle()) + QStringLiteral(" - ") + title;
  // Runs four times a second, so the title is set only when it differs.
  if (windowTitle() != title) setWindowTitle(title);
}

// ---- context menus -------------------------------------------------------------------------------------

std::unique_ptr<QMenu> CMainWindow::MakeMenu(UINT menuId, const std::vector<CShellVerb>* verbs) {
  // Builds a fresh menu from the first popup of the resource, with the shell verbs, if there are
  // some, above it. Its actions are not the shared ones from Action: they carry only an id as
  // data, and the caller runs the one chosen.
  const CMenuResource* resource = FindMenu(menuId);
  if (!resource || resource->Items.empty()) return nullptr;
  // Owned by the caller alone: it may outlive the window.
  auto menu = std::make_unique<QMenu>();
  const CMenuItem& popup = resource->Items[0];
  if (verbs && !verbs->empty()) {
    for (std::size_t i = 0; i < verbs->size(); ++i) {
      QAction* a = menu->addAction(Text((*verbs)[i].Label.c_str()));
      // The id encodes the place in the verbs: the third verb gets ID_SHELLVERB_FIRST + 2. The
      // vector must therefore stay unchanged until the command has run.
      a->setData(ID_SHELLVERB_FIRST + static_cast<UINT>(i));
    }
    menu->addSeparator();
  }
  const CCommandFacts facts = CollectCommandFacts(m_App);
  for (const CMenuItem& item : popup.Items) {
    if (item.Kind == MenuItemKind::Separator) {
      menu->addSeparator();
      continue;
    }
    // Nested popups are left out of a context menu.
    if (item.Kind != MenuItemKind::Command) continue;
    QAction* a = menu->addAction(MenuText(item.Text));
    a->setData(item.Id);
    CCommandState state;
    if (GetCommandState(item.Id, facts, state)) a->setEnabled(state.Enabled != FALSE);
  }
  return menu;
}

std::unique_ptr<QMenu> CMainWindow::MakeFileContextMenu() {
  CZelDoc* doc = m_App.GetDocument();
  // Selection[0] is read below, so an empty selection has to end here, without a menu.
  if (!doc || !doc->CollectSelection(FALSE)) return nullptr;
  m_Verbs = BuildContextMenuVerbs(static_cast<LONG>(doc->Selection[0]));
  return MakeMenu(doc->AllRootsSelected ? IDR_PAGE_MENU : IDR_FILE_MENU, &m_Verbs);
}

std::unique_ptr<QMenu> CMainWindow::MakeTreeContextMenu(LONG clickedEntry) {
  if (!m_PageTree.OnContextMenu(clickedEntry)) return nullptr;
  CZelDoc* doc = m_App.GetDocument();
  // Kept in the member because RunCommand hands m_Verbs to the handler after this method has
  // returned. Without a document the entry is -1.
  m_Verbs = BuildContextMenuVerbs(doc ? doc->SelectedTreeEntry : -1);
  return MakeMenu(IDR_PAGE_MENU, &m_Verbs);
}

std::unique_ptr<QMenu> CMainWindow::MakeThreadMenu(const CByteString& slotText) {
  auto menu = MakeMenu(IDR_THREAD_MENU, nullptr);
  if (!menu) return nullptr;
  for (QAction* a : menu->actions())
    if (a->data().toUInt() == ID_THREAD_DUMMY) a->setText(Text(slotText));
  return menu;
}

void CMainWindow::TrackThreadMenu(int slot, const CByteString& text) {
  // Draws waiting changes first, so the button under the menu is not up to kTextRefreshMs behind
  // the text the menu shows.
  RefreshTexts();
  auto menu = MakeThreadMenu(text);
  if (!menu || slot < 0 || slot >= kThreadSlots) return;
  QToolButton* button = m_SlotButtons[slot];
  if (QAction* chosen = menu->exec(button->mapToGlobal(QPoint(0, button->height()))))
    RunCommand(chosen->data().toUInt());
}

// ---- the frame's texts -----------------------------------------------------------------------------------

// The frame's texts change with every job state, thousands of times a
// second in a run: they are drawn at most every kTextRefreshMs.
void CMainWindow::ScheduleTextRefresh() {
  // The first change starts the wait and later ones join it. Restarting the timer at each change
  // would hold back the drawing for as long as a run stays busy.
  if (!m_TextTimer.isActive()) m_TextTimer.start();
}

void CMainWindow::RefreshTexts() {
  // Draws what has its bit set, such as bit 3, value 8, for slot 3. A slot that changed many times
  // since the last shot is drawn once, with the frame's latest state.
  for (int slot = 0; slot < kThreadSlots; ++slot)
    if (m_DirtySlots & (1u << slot)) DrawSlot(slot);
  for (int pane = 1; pane < kStatusPaneCount; ++pane)
    if (m_DirtyPanes & (1u << pane)) DrawPane(pane);
  m_DirtySlots = m_DirtyPanes = 0;
  if (m_StatusDirty) m_Panes[0]->setText(m_StatusText);
  m_StatusDirty = false;
}

void CMainWindow::OnSlotChanged(int slot) {
  // The range check also keeps the shift valid; kThreadSlots must not exceed the 32 bits of the
  // mask.
  if (slot < 0 || slot >= kThreadSlots) return;
  m_DirtySlots |= 1u << slot;
  ScheduleTextRefresh();
}

void CMainWindow::DrawSlot(int slot) {
  CMainFrame* frame = m_App.GetMainFrame();
  if (!frame || slot < 0 || slot >= kThreadSlots) return;
  QToolButton* button = m_SlotButtons[slot];
  button->setIcon(SlotIcon(frame->GetSlotImage(slot)));
  button->setToolTip(Text(frame->GetSlotText(slot)).left(kSlotTipLimit));
  // A QIcon cannot say which picture it holds, so the number is kept as a property that can be
  // read back from the button.
  button->setProperty("jobImage", frame->GetSlotImage(slot));
}

void CMainWindow::OnPaneChanged(int pane) {
  // Pane 0 is refused here because it does not come from the frame: SetText writes it at once,
  // without the timer.
  if (pane <= 0 || pane >= kStatusPaneCount) return;
  m_DirtyPanes |= 1u << pane;
  ScheduleTextRefresh();
}

void CMainWindow::DrawPane(int pane) {
  CMainFrame* frame = m_App.GetMainFrame();
  if (frame && pane > 0 && pane < kStatusPaneCount) m_Panes[pane]->setText(Text(frame->GetPaneText(pane)));
}

void CMainWindow::SetText(std::string_view text) { m_Panes[0]->setText(ToQt(text)); }

// ---- views -----------------------------------------------------------------------------------------------

QAbstractItemView* CMainWindow::CurrentFileView() const {
  return m_Stack->currentWidget() == m_DetailView ? static_cast<QAbstractItemView*>(m_DetailView)
                                                  : static_cast<QAbstractItemView*>(m_ListView);
}

void CMainWindow::SetFileListDetail(BOOL detail) {
  // Read before the switch, because a view loses the focus when it is hidden. The view that comes
  // to the front takes it over below.
  bool focus = CurrentFileView()->hasFocus();
  m_Stack->setCurrentWidget(detail ? static_cast<QWidget*>(m_DetailView) : static_cast<QWidget*>(m_ListView));
  // The model answers the list's questions about focus and selection from this view, so it has to
  // change along with the stack.
  m_ListModel->SetView(CurrentFileView());
  if (focus) CurrentFileView()->setFocus();
}

void CMainWindow::FocusAndSelectAllFiles() {
  CurrentFileView()->setFocus();
  m_FileList.SelectAll();
}

bool CMainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Only the bare key counts; Shift+Delete goes on to the view. Returning true ends the event,
    // so the view does not act on the key as well. This also applies when the tree has the focus.
    if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
      if (CZelDoc* doc = m_App.GetDocument()) doc->OnFileDelete();
      return true;
    }
    // Tab moves between the tree and the file view in front instead of following Qt's own focus
    // chain.
    if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier) {
      if (watched == m_TreeView)
        CurrentFileView()->setFocus();
      else
        m_TreeView->setFocus();
      return true;
    }
  }
  if (event->type() == QEvent::FocusIn && (watched == m_DetailView || watched == m_ListView)) {
    // The first row takes the focus mark when none has it.
    auto* view = static_cast<QAbstractItemView*>(watched);
    // NoUpdate moves the focus mark without selecting the row. The move also emits currentChanged,
    // so m_FileList learns of row 0.
    if (!view->currentIndex().isValid() && m_ListModel->rowCount() > 0)
      view->selectionModel()->setCurrentIndex(m_ListModel->index(0, 0), QItemSelectionModel::NoUpdate);
  }
  return QMainWindow::eventFilter(watched, event);
}

// ---- placement, closing, tray, drops --------------------------------------------------------------------

void CMainWindow::Place() {
  CRestoreDecision d = RestoreWindowPlacement(kShowNormal);
  if (d.ApplyPlacement) {
    const CWindowPlacement& w = d.Placement;
    int width = w.Right - w.Left, height = w.Bottom - w.Top;
    // A stored size under 100 pixels either way is ignored: Left 50 and Right 130 make 80, and the
    // window keeps its default size.
    if (width >= 100 && height >= 100) setGeometry(w.Left, w.Top, width, height);
  } else if (!d.ApplyPlacement && d.ShowCommand != kShowMaximized) {
    resize(800, 560);
  }
  const std::string state = LoadDockState();
  // A state the toolkit cannot read, or one that names bars this window
  // does not have, leaves the bars where they were docked.
  if (!state.empty()) restoreState(QByteArray(state.data(), static_cast<qsizetype>(state.size())));
  if (d.ShowCommand == kShowMaximized)
    showMaximized();
  else if (d.ShowCommand == kShowMinimized)
    showMinimized();
  else
    show();
}

void CMainWindow::SaveLayout() {
  CWindowPlacement w;
  // A window in the tray counts as minimized, whatever state Qt reports while it is hidden.
  w.ShowCommand = isMinimized() || m_InTray ? kShowMinimized : isMaximized() ? kShowMaximized : kShowNormal;
  // Saves the normal rectangle of a maximized or minimized window, so that restoring it later
  // gives a usable size.
  QRect r = isMaximized() || isMinimized() ? normalGeometry() : geometry();
  w.Left = r.left();
  w.Top = r.top();
  // QRect::right() is left + width - 1, so it is not used here. Left 100 and width 800 give 900,
  // and Place gets 800 back; with 899 the window would shrink by a pixel each time.
  w.Right = r.left() + r.width();
  w.Bottom = r.top() + r.height();
  QByteArray state = saveState();
  SaveWindowLayout(TRUE, w, std::string(state.constData(), static_cast<std::size_t>(state.size())));
}

// Goes through closeEvent, so a close asked for by the frame gets the same questions and saving as
// one by the user.
void CMainWindow::RequestClose(CMainFrame&) { close(); }

BOOL CMainWindow::OnFrameCommand(UINT id) { return RunFrameCommand(CommandContext(), id); }

void CMainWindow::closeEvent(QCloseEvent* event) {
  CMainFrame* frame = m_App.GetMainFrame();
  if (!frame) {
    event->accept();
    return;
  }
  QList<int> sizes = m_Splitter->sizes();
  // The tree's width goes to the frame before OnClose is asked; the constructor reads it back for
  // the next window.
  if (!sizes.isEmpty()) frame->SplitterWidth = sizes[0];
  // The frame asks first (during a run) and offers to save the project; a
  // refusal keeps the window and saves nothing. Its close only ends the
  // loop, so the window is still here to be measured.
  if (!frame->OnClose()) {
    event->ignore();
    return;
  }
  SaveLayout();
  m_FileList.SaveColumnWidths();
  event->accept();
}

void CMainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange) return;
  // The tray flag keeps a further state change from adding a second icon.
  if (isMinimized() && m_App.User.UseTaskbar && !m_InTray) MinimizeToTray();
}

void CMainWindow::MinimizeToTray() {
  // Without a tray to bring it back the window stays where it is.
  if (!GetTrayService().AddIcon(this, IDR_MAINFRAME, WM_TRAYNOTIFY, "Netcrane QIV")) return;
  // Remembered before the fixed title replaces it, as UpdateTitle does nothing while m_InTray is
  // set.
  m_TitleBeforeTray = windowTitle();
  setWindowTitle(QStringLiteral("Netcrane QIV"));
  m_InTray = TRUE;
  // After the minimising has run its course, or the window comes back.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Checked again because the call is queued: OnTrayNotify may have brought the window back
        // before it runs, and hiding it then would leave it with no icon to return by.
        if (m_InTray) hide();
      },
      Qt::QueuedConnection);
}

void CMainWindow::OnTrayNotify() {
  // A second notice after the window has come back finds the flag cleared and does nothing.
  if (!m_InTray) return;
  if (!m_TitleBeforeTray.isEmpty()) setWindowTitle(m_TitleBeforeTray);
  // Cleared before the window is shown, so a hide still in the queue has no effect and UpdateTitle
  // works again.
  m_InTray = FALSE;
  showNormal();
  raise();
  activateWindow();
  GetTrayService().DeleteIcon(this, IDR_MAINFRAME);
}

void CMainWindow::dragEnterEvent(QDragEnterEvent* event) {
  // Qt delivers a drop only if the drag was accepted on entering, so drags without URLs end here.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMainWindow::dropEvent(QDropEvent* event) {
  std::vector<std::string> paths;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
  event->acceptProposedAction();
  DropFiles(paths);
}

void CMainWindow::DropFiles(const std::vector<std::string>& paths) {
  // DroppedFilesToOpen decides which of the paths are opened, and in what order.
  for (const std::string& path : DroppedFilesToOpen(paths)) m_App.OpenDocumentFile(path.c_str());
}
