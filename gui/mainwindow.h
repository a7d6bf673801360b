// The program's main window: the menus and keys of resources/menus.h, the
// toolbar and the Thread Bar docked side by side, the status bar (the
// status line and four panes of 90 pixels), and the splitter with the page
// tree and the file list. It draws what the main frame (shell/mainfrm.h)
// knows and hands every command to the frame's, the document's or the
// application's handler; the rules live there, never here. The window
// keeps its place and its bars between runs (shell/layout.h), goes to the
// tray when minimised while the tray option is on (and stays visible when
// the desktop has no tray), and opens dropped project files.
//
// User-interface thread only.
#pragma once

#include <QMainWindow>
#include <QTimer>
#include <map>
#include <memory>
#include <vector>

#include "platform/ui/services.h"
#include "platform/ui/status.h"
#include "platform/ui/window.h"
#include "shell/commandui.h"
#include "shell/filelist.h"
#include "shell/framecmds.h"
#include "shell/mainfrm.h"
#include "shell/pagetree.h"
#include "shell/zelapp.h"

class QAbstractItemView;
class QAction;
class QLabel;
class QListView;
class QMenu;
class QSplitter;
class QStackedWidget;
class QToolBar;
class QToolButton;
class QTreeView;
class CFileListModel;
class CPageTreeModel;
class CQtShellVerbUi;
struct CMenuItem;

class CMainWindow : public QMainWindow,
                    public CAppWindow,
                    public CFrameView,
                    public CFrameWindow,
                    public CUiWindow,
                    public CStatusLine {
  Q_OBJECT
 public:
  static constexpr int kTextRefreshMs = 200;

  // Attaches to the application's frame and document; the window is not
  // shown yet (Place).
  explicit CMainWindow(CZelApp& app);
  ~CMainWindow() override;

  // Restores the saved placement and bars and shows the window.
  void Place();
  // Carries out the command as a menu item or a key would.
  void RunCommand(UINT id);
  // The command's menu action (made on first use).
  QAction* Action(UINT id);
  // Every action's enabled and checked state from the rules, now.
  void UpdateCommandUi();

  // ---- parts, for tests
  QToolBar* ToolBar() const { return m_ToolBar; }
  QToolBar* ThreadBar() const { return m_ThreadBar; }
  QToolButton* SlotButton(int slot) const { return m_SlotButtons[slot]; }
  QLabel* Pane(int pane) const { return m_Panes[pane]; }
  QTreeView* PageTreeView() const { return m_TreeView; }
  QTreeView* DetailView() const { return m_DetailView; }
  QListView* ListView() const { return m_ListView; }
  QSplitter* Splitter() const { return m_Splitter; }
  CFileListModel* FileListModel() const { return m_ListModel; }
  CFileList& FileList() { return m_FileList; }
  CPageTree& PageTree() { return m_PageTree; }
  // The menu the window would show for a right click in a view (menu 184
  // or 186 with the verbs on top); null when none is shown.
  std::unique_ptr<QMenu> MakeFileContextMenu();
  std::unique_ptr<QMenu> MakeTreeContextMenu(LONG clickedEntry);
  std::unique_ptr<QMenu> MakeThreadMenu(const CByteString& slotText);
  // Draws the frame's texts that changed since the last time (done every
  // kTextRefreshMs while they change).
  void RefreshTexts();
  // Opens the files as a drop of them does.
  void DropFiles(const std::vector<std::string>& paths);
  BOOL IsInTray() const { return m_InTray; }

  // ---- CFrameView
  void OnSlotChanged(int slot) override;
  void OnPaneChanged(int pane) override;
  void TrackThreadMenu(int slot, const CByteString& text) override;
  void OnTrayNotify() override;
  void RequestClose(CMainFrame& frame) override;
  BOOL OnFrameCommand(UINT id) override;

  // ---- CFrameWindow
  void SetFileListDetail(BOOL detail) override;
  void FocusAndSelectAllFiles() override;

  // ---- CUiWindow
  CUiWindow* GetTopLevel() override { return this; }
  BOOL IsEnabled() const override { return isEnabled() ? TRUE : FALSE; }
  void Enable(BOOL enable) override { setEnabled(enable != FALSE); }

  // ---- CStatusLine (pane 0)
  void SetText(std::string_view text) override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenus();
  void BuildToolBars();
  void BuildStatusBar();
  void BuildViews();
  void AddItems(QMenu* menu, const CMenuItem* items, std::size_t count);
  std::unique_ptr<QMenu> MakeMenu(UINT menuId, const std::vector<CShellVerb>* verbs);
  void UpdateAction(UINT id, QAction* action, const CCommandFacts& facts);
  void ScheduleTextRefresh();
  void DrawSlot(int slot);
  void DrawPane(int pane);
  void UpdateTitle();
  void SaveLayout();
  void MinimizeToTray();
  void OpenProject();
  CFrameCommandContext CommandContext();
  QAbstractItemView* CurrentFileView() const;

  CZelApp& m_App;
  CFileList m_FileList;
  CPageTree m_PageTree;
  CFileListModel* m_ListModel = nullptr;
  CPageTreeModel* m_TreeModel = nullptr;
  std::map<UINT, QAction*> m_Actions;
  std::vector<UINT> m_ToolBarIds;
  std::vector<CShellVerb> m_Verbs;  // the last context menu's
  QToolBar* m_ToolBar = nullptr;
  QToolBar* m_ThreadBar = nullptr;
  QToolButton* m_SlotButtons[kThreadSlots] = {};
  QLabel* m_Panes[kStatusPaneCount] = {};
  QSplitter* m_Splitter = nullptr;
  QStackedWidget* m_Stack = nullptr;
  QTreeView* m_TreeView = nullptr;
  QTreeView* m_DetailView = nullptr;
  QListView* m_ListView = nullptr;
  QTimer m_UiTimer;
  QTimer m_TextTimer;
  unsigned m_DirtySlots = 0, m_DirtyPanes = 0;
  QString m_StatusText;
  bool m_StatusDirty = false;
  QString m_TitleBeforeTray;
  BOOL m_InTray = FALSE;
  std::unique_ptr<CUiServicesScope> m_Services;
  std::unique_ptr<CQtShellVerbUi> m_VerbUi;
};
