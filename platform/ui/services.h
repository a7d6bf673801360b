// The user-interface services, installed together. A test, the windowless
// program and the window each bring their set and install it with one
// CUiServicesScope; when the scope ends the set in force before it comes
// back, so nothing a test installed outlives the test. A service left null
// is the headless one: each getter (GetStatusLine, GetDialogRunner, ...)
// answers with its service's headless stand-in then.
//
// To change a few services and keep the others, start from the set in
// force: `CUiServices s = GetUiServices(); s.Clipboard = &mine;`.
//
// Scopes nest and end in the reverse order of their start. Services are not
// owned and must outlive their scope. User-interface thread only.
#pragma once

class CClipboardService;
class CDialogRunner;
class CDocumentUi;
class CFileDialogService;
class CNoticePresenter;
class CProgressBoxFactory;
class CStatusLine;
class CTrayService;
class CUiWindow;

struct CUiServices {
  CNoticePresenter* Presenter = nullptr;  // the window's message boxes and timed notices
  CDialogRunner* Dialogs = nullptr;       // the modal dialogs
  CProgressBoxFactory* ProgressBoxes = nullptr;
  CStatusLine* StatusLine = nullptr;
  CTrayService* Tray = nullptr;
  CClipboardService* Clipboard = nullptr;
  CFileDialogService* FileDialogs = nullptr;
  CUiWindow* MainWindow = nullptr;    // the program's main window, null while there is none
  CDocumentUi* DocumentUi = nullptr;  // the document's questions and file errors
};

// The set in force.
const CUiServices& GetUiServices();

class CUiServicesScope {
 public:
  explicit CUiServicesScope(const CUiServices& services);
  ~CUiServicesScope();
  CUiServicesScope(const CUiServicesScope&) = delete;
  CUiServicesScope& operator=(const CUiServicesScope&) = delete;

 private:
  CUiServices m_Previous;
  const CUiServicesScope* m_Outer;
};
