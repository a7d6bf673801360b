// The window's UI services over Qt: progress boxes, the status line, the
// tray icon, the clipboard and the file dialogs (the interfaces are in
// platform/ui), and CQtUiServices, which holds one of each with the
// presenter and the dialog runner and installs them together.
// User-interface thread only.
#pragma once

#include <QLabel>
#include <QPointer>
#include <map>
#include <memory>
#include <string>

#include "dialogs/dialogrunner.h"
#include "gui/qtcontrols.h"
#include "gui/qtpresenter.h"
#include "model/document.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/filedialog.h"
#include "platform/ui/progress.h"
#include "platform/ui/services.h"
#include "platform/ui/status.h"
#include "platform/ui/tray.h"

class QLabel;
class QSystemTrayIcon;
class QWidget;

// Boxes of resource 130 (message, bar, percent, Cancel), modeless, shown
// centred over their owner; Cancel and Escape tell the owner, Enter does
// nothing, the box has no close button.
class CQtProgressBoxes : public CProgressBoxFactory {
 public:
  std::unique_ptr<CProgressBoxView> CreateBox(CUiWindow* owner, CProgressBoxEvents& events) override;
};

// The status line's text in a label of the main window's status bar.
class CQtStatusLine : public CStatusLine {
 public:
  void SetLabel(QLabel* label) { m_Label = label; }
  void SetText(std::string_view text) override;
  const std::string& GetText() const { return m_Text; }

 private:
  QPointer<QLabel> m_Label;
  std::string m_Text;
};

// The tray icon over QSystemTrayIcon. Where the desktop has no tray, adding
// the icon fails. A click on the icon posts the callback message to the
// main frame's target, wParam the icon id and lParam the mouse message
// (WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONUP).
class CQtTray : public CTrayService {
 public:
  CQtTray();
  ~CQtTray() override;
  BOOL AddIcon(CUiWindow* window, UINT iconId, UINT callbackMessage, std::string_view tip) override;
  BOOL DeleteIcon(CUiWindow* window, UINT iconId) override;
  // Hides the window into the tray: only when the icon is there to bring it
  // back (otherwise the window would be lost); FALSE and the window left
  // visible when it is not.
  BOOL HideIntoTray(QWidget& window, CUiWindow* uiWindow, UINT iconId, UINT callbackMessage,
                    std::string_view tip);
  // The icon shown for an icon id (the program's icon by default).
  void SetIcon(const QIcon& icon);

 private:
  std::map<std::pair<CUiWindow*, UINT>, std::unique_ptr<QSystemTrayIcon>> m_Icons;
  std::unique_ptr<QIcon> m_Icon;
};

// The desktop's clipboard: text as UTF-8 plain text, the program's
// starting-address record under its own type. What is placed between Open
// and Close reaches the desktop at Close.
class CQtClipboard : public CClipboardService {
 public:
  BOOL Open() override;
  void Close() override;
  BOOL Empty() override;
  BOOL SetData(UINT format, std::string_view bytes) override;
  BOOL GetData(UINT format, std::string& bytes) const override;
  BOOL HasFormat(UINT format) const override;

 private:
  BOOL m_Open = FALSE;
  BOOL m_Changed = FALSE;
  std::map<UINT, std::string> m_Placed;
};

// The desktop's file dialogs, with the program's filters.
class CQtFileDialogs : public CFileDialogService {
 public:
  BOOL AskFileName(const CFileDialogRequest& request, std::string& path) override;
};

// The filter text of a request ("Text (*.txt)|*.txt|All (*.*)|*.*||") as Qt's
// name filters ("Text (*.txt)", "All (*)").
QStringList QtNameFilters(const std::string& filter);

// The project's questions in the window: the name to save under through the
// file dialog service, whether to save changes and file errors in message
// boxes. An unattended program asks nobody: it saves its changes, as the
// headless answers do, so it never waits for a user who is not there.
class CQtDocumentUi : public CDocumentUi {
 public:
  BOOL PromptSaveName(const CByteString& proposed, CByteString& chosen) override;
  NoticeAnswer AskSaveChanges(const CByteString& title) override;
  void ReportFileError(const CByteString& text) override;
  void SetUnattended(BOOL unattended) { m_Unattended = unattended; }

 private:
  BOOL m_Unattended = FALSE;
  CHeadlessDocumentUi m_Headless;
};

// One of each service; Install makes them the program's until the scope
// ends. The main window is the main window's to set.
class CQtUiServices {
 public:
  CUiServices Services();
  CQtPresenter Presenter;
  CQtDialogRunner Dialogs;
  CQtProgressBoxes ProgressBoxes;
  CQtStatusLine StatusLine;
  CQtTray Tray;
  CQtClipboard Clipboard;
  CQtFileDialogs FileDialogs;
  CQtDocumentUi DocumentUi;
};
