// The application: start-up, the idle handler that drives the engine, the
// exit sequence, the user's settings while the program runs, the command
// line, second instances and the scheduled-run result.
//
// One instance exists (g_pZelApp). It lives on the user-interface thread,
// whose message loop must exist before it is made.
//
// Start-up (InitInstance), in this order: a hand-over to a running instance
// ends the process; the settings are read and the program's path written;
// the folders are set; the command line is parsed; the dial-up module and
// the fetch manager are set up with the proxy settings; the a and d switches
// replace the dial-up entry and hang-up setting; the document and the main
// frame are made and the named project opened (or a new one made); the w
// and l switches post their commands; the browser's proxy is detected once.
//
// The points where the crawl engine and the document's commands come in are
// the virtual "engine hooks" below (shell/zelapp_hooks.cpp); the engine's
// host (shell/apprunhost.h) is in force while the application lives.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/bytestring.h"
#include "foundation/notices.h"
#include "model/docviews.h"
#include "platform/messages.h"
#include "platform/types.h"
#include "shell/cmdline.h"
#include "shell/runoutcome.h"
#include "shell/settings.h"

class CAppRunHost;
class CFetchManager;
class CInstanceServer;
class CMainFrame;
class CZelDoc;

// What the idle handler does in one pass.
enum class IdleAction {
  None,        // nothing for the project
  EngineStep,  // one engine step of the running document
  PostStart,   // post Project > Start; the run has now been started
  PostClose,   // post WM_CLOSE to the main window: the run asked to end the program
};

struct CIdleFacts {
  BOOL HasDocument = FALSE;
  BOOL Running = FALSE;
  BOOL StartRequested = FALSE;
  BOOL HasRun = FALSE;
  BOOL ExitAfterRun = FALSE;
  BOOL ExitSwitch = FALSE;  // the e switch (also set by l and s)
  BOOL MainWindowExists = FALSE;
};

IdleAction DecideIdleAction(const CIdleFacts& facts);

// The window around the main frame, when the program runs with one. It is
// made right after the frame and before the project opens (so the views
// exist when the project fills them), and goes before the document.
class CAppWindow {
 public:
  virtual ~CAppWindow() = default;
};

class CZelApp : public CIdleHandler, public CNoticeContext, public CDocumentHost {
 public:
  CZelApp();
  ~CZelApp() override;
  CZelApp(const CZelApp&) = delete;
  CZelApp& operator=(const CZelApp&) = delete;

  // A second instance's request: "/close" or "/add" to the running
  // instances. The process's exit status.
  static int HandOver(const CHandOver& handOver);

  // The whole program: start-up, the message loop, exit. args are the
  // arguments without the program's name. The process's exit status.
  int Run(const std::vector<std::string>& args);
  // FALSE ends the program (ExitInstance still runs).
  BOOL InitInstance(const std::vector<std::string>& args);
  BOOL OnIdle(LONG count) override;
  // Saves the settings, hangs up when asked, writes a scheduled run's
  // result, waits (serving messages) for every worker, and answers the
  // process's exit status.
  int ExitInstance();

  // Opens a project, converting an older project file to a ".ncx" beside
  // it; null when it was not opened.
  CZelDoc* OpenDocumentFile(const char* path);

  // ---- settings commands: what their dialogs' OK does
  // File > Proxy Server...: a port of 0 becomes 80; stored here, in the
  // fetch manager and in the settings at once.
  void StoreProxySettings(const CProxyOptions& proxy);
  // File > Dial-up Connections...: the Connections dialog over the dial-up
  // settings; its OK stores them (StoreDialerSettings). Without a dial-up
  // service the user is told so first and the dialog lists no entries; the
  // answer is then FALSE.
  BOOL OnDialupConnections();
  // Its OK: stored here and in the settings at once.
  void StoreDialerSettings(const CDialerOptions& dialer);
  // File > Free Space Limit... and File > Message Options...: kept here,
  // written at exit. The message options reach the link writer at once.
  void SetFreeSpaceLimit(DWORD megabytes) { User.FreeSpace = megabytes; }
  void SetMessageOptions(const CMessageOptions& message);
  // The three commands: each runs its dialog over the settings held here;
  // OK stores what it hands back as the setters above say
  // (shell/settingscmds.cpp).
  void OnProxyServer();
  void OnFreeSpaceLimit();
  void OnMessageOptions();
  // File > Minimize to System Tray and File > Add IE context menu command.
  void OnMinimizeToTray() { User.UseTaskbar = User.UseTaskbar ? 0 : 1; }
  void OnBrowserMenu();
  // Help > About: the About box.
  void OnAppAbout();

  // The engine and the main frame call it at their tracing points.
  BOOL TraceStatus(int /*id*/, DWORD /*value*/) { return TRUE; }

  // Makes the window (null from the maker ends start-up); none set: the
  // program runs without a window.
  using WindowMaker = std::function<std::unique_ptr<CAppWindow>(CZelApp&)>;
  void SetWindowMaker(WindowMaker maker) { m_WindowMaker = std::move(maker); }
  CAppWindow* GetWindow() const { return m_pWindow.get(); }

  CZelDoc* GetDocument() const { return m_pDoc.get(); }
  CMainFrame* GetMainFrame() const { return m_pFrame.get(); }
  CMessageLoop& GetLoop() const { return m_Loop; }
  CFetchManager* GetFetchManager() const;
  int GetExitStatus() const { return m_ExitStatus; }
  void SetExitStatus(int status) { m_ExitStatus = status; }
  // The socket second instances reach this one at; empty without one.
  std::string GetInstancePath() const;

  // ---- settings held while the program runs
  CMessageOptions Message;
  CByteString ProgramFolder;   // the program file's folder, with its separator
  CByteString ProjectsFolder;  // default folder of new projects
  CByteString HelpPath;
  CProxyOptions Proxy;
  CDialerOptions Dialer;
  CUserOptions User;
  CAppCommandLineInfo CmdInfo;

  // ---- CNoticeContext
  BOOL ExitSwitch() const override { return CmdInfo.ExitWhenDone ? TRUE : FALSE; }
  BOOL GetDocument(CNoticeDocument& document) const override;
  CReportProxy GetProxy() const override;
  BOOL PostShowDeferred() override;

  // ---- CDocumentHost
  void SetLastProject(const char* path) override;
  void AddToRecentFileList(const char* path) override;
  CRunSwitches* GetRunSwitches() override { return &m_RunSwitches; }
  void ResetStatusBar() override;
  void EndRunAfterFailedLoad(CZelDoc& doc) override;
  DWORD LocalNameCrc(const CUrlEntry& entry) override;

  // =========================================================================
  // Engine hooks (shell/zelapp_hooks.cpp). Each names the document operation
  // it stands for; tests override them to watch the application alone.

  // One engine step of the running document (CZelDoc::EngineTick); TRUE asks
  // for another idle pass.
  virtual BOOL EngineStep(CZelDoc& doc);
  // A command posted to the main frame (Project > Start, Abort, Relink all
  // files, the wizard...); FALSE when nothing handled it.
  virtual BOOL OnFrameCommand(UINT id);
  // The main window closes while a run goes: Project > Abort, then the end
  // of the run.
  virtual void AbortAndEndRun(CZelDoc& doc);
  // An address a second instance handed over (CZelDoc::AddStartingAddressUrl).
  virtual void AddStartingAddressUrl(CZelDoc& doc, const CByteString& url);
  // How the last run ended, as the process's exit status (exitstatus.h).
  virtual int GetRunExitStatus(CZelDoc& doc);
  // The browser's context-menu command.
  virtual void InstallBrowserMenu();
  virtual void RemoveBrowserMenu();

  // The Starts handed to the document and whether runs came of them.
  const CRunRecord& GetRunRecord() const { return m_RunRecord; }

 private:
  BOOL ProcessShellCommand();
  void ApplyDialSwitches();
  void DetectProxyOnce();
  void HangUpAtExit();
  void ApplyProxyToFetchManager();
  // The Message settings to the link writer of pages that link to files
  // not retrieved.
  void ApplyMessageSettings() const;
  void RegisterShellFileTypes();
  // Ends the workers (the loop serving meanwhile); then the objects go.
  void StopWorkers();
  void ReleaseObjects();

  CMessageLoop& m_Loop;
  std::unique_ptr<CNoticeService> m_pNotices;
  std::unique_ptr<CFetchManager> m_pOwnFetchManager;
  std::unique_ptr<CZelDoc> m_pDoc;
  std::unique_ptr<CMainFrame> m_pFrame;
  WindowMaker m_WindowMaker;
  std::unique_ptr<CAppWindow> m_pWindow;
  std::unique_ptr<CInstanceServer> m_pInstances;
  std::unique_ptr<CAppRunHost> m_pRunHost;
  CRunRecord m_RunRecord;
  CRunSwitches m_RunSwitches;
  int m_ExitStatus = 0;
  BOOL m_Initialised = FALSE;
  BOOL m_Exited = FALSE;
};

extern CZelApp* g_pZelApp;
