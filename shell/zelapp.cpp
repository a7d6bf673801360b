/*
 * Runs the application from its command line to its exit status. Run first deals with a hand-over
 * to an instance already running; otherwise InitInstance loads the settings and creates the
 * document, frame and instance server, and the message loop runs with this object as its idle
 * handler. OnIdle drives the engine and posts the start and close commands, and ExitInstance stops
 * the workers, writes the settings back and works out the status. The settings blocks Proxy,
 * Dialer, User and Message are held in memory in between, and the proxy is also copied to the
 * fetch manager whenever it changes. Workers must be stopped before the objects they report to are
 * released.
 */
#include "shell/zelapp.h"

#include <cstdio>
#include <stdexcept>

#include "dialogs/aboutbox.h"
#include "dialogs/connectionsdlg.h"
#include "foundation/registry.h"
#include "model/zeldoc.h"
#include "network/dialup.h"
#include "network/fetchmanager.h"
#include "platform/localsocket.h"
#include "platform/program.h"
#include "platform/ui/presenter.h"
#include "platform/userdirs.h"
#include "scanning/linkform.h"
#include "shell/apprunhost.h"
#include "shell/exitstatus.h"
#include "shell/instance.h"
#include "shell/mainfrm.h"
#include "shell/recentfiles.h"

CZelApp* g_pZelApp = nullptr;

namespace {

constexpr const char* kProxyDetectedText =
    "Netcrane QIV has detected that your computer connects to the Internet through the following proxy "
    "server:\n\n%s:%s\n\nYou may wish to verify the proxy server setup using the File menu, Proxy Server... "
    "command.";
constexpr const char* kConvertText =
    "This project is for another type of Netcrane webspider.  It will be converted to a Netcrane QIV project "
    "and "
    "saved as a .ncx file.";
constexpr const char* kNoDialupText =
    "Windows Remote Access Services is not installed on this system.  You must install the RAS system "
    "(RASAPI32.DLL) to enable Netcrane QIV's automatic connection services.  Netcrane QIV will still "
    "function "
    "normally, however, using your default Internet connection system.";
constexpr const char* kDisconnectText =
    "Netcrane QIV would like to disconnect your computer from the Internet.  Is this OK?";

// Called from the constructor's initialiser list, so without a loop the exception leaves before
// any global points to the application.
CMessageLoop& CurrentLoop() {
  CMessageLoop* loop = CMessageLoop::Current();
  if (!loop) throw std::logic_error("the application needs the thread's message loop");
  return *loop;
}

CNoticePresenter& Presenter() { return g_pNoticeService->GetPresenter(); }

// Offset of the extension's '.' in the path's last part; -1 when none.
int ExtensionDot(const CByteString& path) {
  // For "my.dir/site" the last dot is at 2 and the last separator at 6, so the dot belongs to a
  // folder and the result is -1; "site.ncx" gives 4.
  int dot = path.FindLastChar('.');
  int separator = path.FindLastOf("/\\");
  return dot > separator ? dot : -1;
}

}  // namespace

// The order of the tests is the rule. A run in progress gets its engine step before anything else,
// so no close is posted during it even though HasRun is already set. A requested start comes
// before a close, so a project that has run once and is asked to run again does so before the
// program ends. Both posts need the frame, since it receives them.
IdleAction DecideIdleAction(const CIdleFacts& f) {
  if (!f.HasDocument) return IdleAction::None;
  if (f.Running) return IdleAction::EngineStep;
  if (f.StartRequested && f.MainWindowExists) return IdleAction::PostStart;
  if (f.HasRun && (f.ExitAfterRun || f.ExitSwitch) && f.MainWindowExists) return IdleAction::PostClose;
  return IdleAction::None;
}

CZelApp::CZelApp() : m_Loop(CurrentLoop()) {
  g_pZelApp = this;
  m_pNotices = std::make_unique<CNoticeService>(*this);
  m_pRunHost = std::make_unique<CAppRunHost>(*this);
  SetRunHost(m_pRunHost.get());
  SetEndRunHost(m_pRunHost.get());
}

// The document and workers go first, while the hosts and the notice service they may call still
// exist. The run hosts are cleared only if they are still this application's, so one installed
// later by someone else stays.
CZelApp::~CZelApp() {
  ReleaseObjects();
  if (m_Initialised) g_MessageSettings = CMessageSettings();
  if (&GetRunHost() == m_pRunHost.get()) SetRunHost(nullptr);
  if (&GetEndRunHost() == m_pRunHost.get()) SetEndRunHost(nullptr);
  m_pNotices.reset();
  if (g_pZelApp == this) g_pZelApp = nullptr;
}

// Returns the exit status of a process that only passes a request on. Close reports Completed
// whether or not another instance was there to receive it; only an address that nobody took gives
// NoInstance.
int CZelApp::HandOver(const CHandOver& handOver) {
  if (handOver.Kind == HandOverKind::None) return ExitStatus::Completed;
  if (GetInstanceDir().empty()) {
    std::fprintf(stderr,
                 "netcrane: the folder of the instance sockets is missing or not private to this user.\n");
    return ExitStatus::Failed;
  }
  if (handOver.Address.GetSize() > kMaxHandOverBytes) {
    std::fprintf(stderr, "netcrane: the address is too long to hand over.\n");
    return ExitStatus::Failed;
  }
  switch (handOver.Kind) {
    case HandOverKind::Close:
      SendQuitToAllInstances();
      return ExitStatus::Completed;
    case HandOverKind::AddUrl:
      if (SendAddUrlToInstance(handOver.Address)) return ExitStatus::Completed;
      std::fprintf(stderr, "netcrane: no running instance of %s took the address.\n", kAppTitle);
      return ExitStatus::NoInstance;
    default:
      return ExitStatus::Completed;
  }
}

// A hand-over returns before InitInstance, so it neither loads nor writes settings. ExitInstance
// runs even after a failed InitInstance, because it releases what was already created and returns
// the status recorded for the failure.
int CZelApp::Run(const std::vector<std::string>& args) {
  CHandOver handOver = ParseHandOver(args);
  if (handOver.Kind != HandOverKind::None) return HandOver(handOver);
  if (InitInstance(args)) {
    m_Loop.SetIdleHandler(this);
    m_Loop.Run();
    m_Loop.SetIdleHandler(nullptr);
  }
  return ExitInstance();
}

// Returns FALSE with m_ExitStatus set when the loop must not run. The hand-over is checked here
// too, for a caller that does not come through Run. The stored settings are read before the
// command line is parsed, so that ApplyDialSwitches can override them.
BOOL CZelApp::InitInstance(const std::vector<std::string>& args) {
  CHandOver handOver = ParseHandOver(args);
  if (handOver.Kind != HandOverKind::None) {
    // A second instance writes nothing, not even at exit.
    m_ExitStatus = HandOver(handOver);
    return FALSE;
  }
  // From here on ExitInstance writes the settings back, so nothing above this line may leave
  // without having read them unless it is a hand-over.
  m_Initialised = TRUE;

  std::string program = GetProgramFilePath();
  WriteProfileString("Settings", "Location", program.c_str());
  ReadProxySettings(Proxy);
  ReadDialerSettings(Dialer);
  ReadUserSettings(User);
  ReadMessageSettings(Message);
  ApplyMessageSettings();
  if (User.IntegrateBrowser) InstallBrowserMenu();

  // "/opt/qiv/prog" gives "/opt/qiv/", with the slash kept so that a file name can be appended
  // directly. A path without a slash gives an empty folder, because npos + 1 wraps to 0.
  ProgramFolder = program.substr(0, program.rfind('/') + 1).c_str();
  // The program's folder is not writable: new projects go to the user's data folder.
  ProjectsFolder = (GetUserDirs().DataHome + "/netcrane/Projects").c_str();
  HelpPath = ProgramFolder;
  HelpPath += "qiv.hlp";

  CmdInfo.Parse(args);
  for (const CByteString& unknown : CmdInfo.UnknownSwitches)
    std::fprintf(stderr, "netcrane: %s: unknown switch, ignored\n", unknown.c_str());
  m_RunSwitches = MakeRunSwitches(CmdInfo);

  DialupInit();
  // A manager that already exists is used but not owned; only one made here is destroyed by
  // ReleaseObjects.
  if (!g_FetchManager) m_pOwnFetchManager = std::make_unique<CFetchManager>();
  ApplyProxyToFetchManager();
  RegisterShellFileTypes();
  ApplyDialSwitches();

  if (!ProcessShellCommand()) return FALSE;

  // Posted rather than called, so the command is carried out by the message loop once start-up is
  // complete. The wizard wins when both were asked for.
  if (CmdInfo.Wizard)
    PostMessage(m_pFrame->GetHandle(), WM_COMMAND, ID_FILE_NEWWIZARD, 0);
  else if (CmdInfo.Relink)
    PostMessage(m_pFrame->GetHandle(), WM_COMMAND, ID_PROJECT_RELINKALLFILES, 0);
  DetectProxyOnce();
  return TRUE;
}

// The frame is created before the instance server, which needs its handle to deliver requests from
// other instances. Without a window maker the program goes on with the frame alone. A server that
// cannot start costs only a warning, while a frame, window or document that fails ends start-up.
BOOL CZelApp::ProcessShellCommand() {
  m_pDoc = std::make_unique<CZelDoc>();
  m_pDoc->SetHost(this);
  m_pFrame = std::make_unique<CMainFrame>(*this);
  if (!m_pFrame->Create()) {
    m_ExitStatus = ExitStatus::Failed;
    return FALSE;
  }
  if (m_WindowMaker && !(m_pWindow = m_WindowMaker(*this))) {
    m_ExitStatus = ExitStatus::Failed;
    return FALSE;
  }
  m_pInstances = std::make_unique<CInstanceServer>();
  if (!m_pInstances->Start(m_Loop, m_pFrame->GetHandle()))
    std::fprintf(stderr,
                 "netcrane: other instances cannot reach this one (no private folder for its socket).\n");

  if (CmdInfo.ShellCommand == CAppCommandLineInfo::FileOpen) {
    if (!OpenDocumentFile(CmdInfo.FileName.c_str())) {
      // Under a scheduler the result says why nothing ran.
      if (m_pNotices->GetScheduledRunResult().Result.IsEmpty()) {
        // Set only when the result is still empty, so a more exact reason recorded while the file
        // was being opened is kept.
        m_pNotices->SetScheduledRunProject(CmdInfo.FileName);
        m_pNotices->SetScheduledRunResult(
            FormatByteString("Unable to open the file %s.", CmdInfo.FileName.c_str()), 0);
      }
      m_ExitStatus = ExitStatus::CouldNotOpen;
      return FALSE;
    }
  } else if (!m_pDoc->OnNewDocument()) {
    m_ExitStatus = ExitStatus::Failed;
    return FALSE;
  }
  return TRUE;
}

// Opens a project into the one document, and returns null when there is no document or path, when
// the conversion is refused or when the file cannot be opened. Whatever does not end in ".ncx", in
// either case of letters, is converted: the question comes before the open, so a refusal leaves
// the current project as it was.
CZelDoc* CZelApp::OpenDocumentFile(const char* path) {
  if (!m_pDoc || !path) return nullptr;
  CByteString file(path);
  int dot = ExtensionDot(file);
  BOOL convert = dot < 0 || !file.Mid(static_cast<UINT>(dot) + 1).EqualsNoCase("ncx");
  // An unattended run has asked for the project to run: it is converted
  // without asking.
  if (convert && !CmdInfo.ExitWhenDone &&
      Presenter().MessageBox(kConvertText, NoticeButtons::OkCancel, NoticeIcon::Information,
                             NoticeAnswer::Cancel) != NoticeAnswer::Ok)
    return nullptr;
  if (!m_pDoc->OpenDocumentFile(path)) return nullptr;
  // A run of the project opened before does not count for this one.
  m_pDoc->HasRun = 0;
  if (convert) {
    // The converted project is saved beside the original: "old.abc" becomes "old.ncx", and a name
    // without an extension, such as "site", becomes "site.ncx".
    CByteString target = file;
    if (dot >= 0) target.Truncate(static_cast<UINT>(dot));
    target += ".ncx";
    m_pDoc->SaveToPath(target.c_str());
  }
  return m_pDoc.get();
}

// Gathers the document's state, lets DecideIdleAction choose one action and carries it out. The
// result asks for another idle pass when either the base class or the engine step wants one.
BOOL CZelApp::OnIdle(LONG count) {
  BOOL more = CIdleHandler::OnIdle(count);
  CZelDoc* doc = m_pDoc.get();
  if (!doc) return more;
  CIdleFacts facts;
  facts.HasDocument = TRUE;
  facts.Running = doc->Running;
  facts.StartRequested = doc->StartRequested;
  facts.HasRun = doc->HasRun;
  facts.ExitAfterRun = doc->ExitAfterRun;
  facts.ExitSwitch = CmdInfo.ExitWhenDone;
  facts.MainWindowExists = m_pFrame && m_pFrame->Exists();
  switch (DecideIdleAction(facts)) {
    case IdleAction::EngineStep:
      return EngineStep(*doc) || more;
    case IdleAction::PostStart:
      PostMessage(m_pFrame->GetHandle(), WM_COMMAND, ID_PROJECT_START, 0);
      // Set as the start is posted, not when the run begins. With the e switch, a start that gets
      // nothing running is therefore followed by a close on a later pass, as long as HasRun stays
      // set. Clearing StartRequested keeps the start from being posted again.
      doc->HasRun = 1;
      doc->StartRequested = 0;
      return more;
    case IdleAction::PostClose:
      PostMessage(m_pFrame->GetHandle(), WM_CLOSE, 0, 0);
      doc->ExitAfterRun = 0;
      return more;
    default:
      return more;
  }
}

// Does its work once; later calls return the same status. The instance server must still exist
// when the other instances are looked for, as its path tells this one apart, and the browser menu
// stays while another instance runs. The run's status is read from the document before
// ReleaseObjects destroys it, and it replaces only Completed, so an earlier failure such as
// CouldNotOpen is kept.
int CZelApp::ExitInstance() {
  if (m_Exited) return m_ExitStatus;
  m_Exited = TRUE;
  StopWorkers();
  if (m_Initialised) {
    WriteMessageSettings(Message);
    WriteUserSettings(User);
    HangUpAtExit();
    if (CmdInfo.Scheduled)
      WriteScheduledRunResult(CmdInfo.ScheduleNumber, m_pNotices->GetScheduledRunResult());
    if (!IsAnotherInstanceRunning(GetInstancePath())) RemoveBrowserMenu();
    if (m_pDoc && m_ExitStatus == ExitStatus::Completed) m_ExitStatus = GetRunExitStatus(*m_pDoc);
  }
  ReleaseObjects();
  return m_ExitStatus;
}

// Called by ExitInstance and again by ReleaseObjects, so each object is tested first. New requests
// from other instances are cut off before the fetches are stopped. Only the loop's own thread can
// wait for the workers here.
void CZelApp::StopWorkers() {
  if (m_pInstances) m_pInstances->Stop();
  if (g_FetchManager) g_FetchManager->StopAll();
  // Workers still sending to the frame are answered 0 once it is gone;
  // the loop goes on serving until every one has ended.
  if (m_pFrame) m_pFrame->Destroy();
  if (m_Loop.IsOwnerThread()) m_Loop.WaitForWorkers();
}

// Workers are stopped before anything they use is destroyed. The window goes before the document
// and frame, and the fetch manager made by InitInstance goes after them. A second call finds the
// pointers empty.
void CZelApp::ReleaseObjects() {
  StopWorkers();
  m_pWindow.reset();
  m_pDoc.reset();
  m_pFrame.reset();
  m_pInstances.reset();
  m_pOwnFetchManager.reset();
  DialupShutdown();
}

std::string CZelApp::GetInstancePath() const {
  return m_pInstances ? m_pInstances->GetPath() : std::string();
}

CFetchManager* CZelApp::GetFetchManager() const { return g_FetchManager; }

void CZelApp::ApplyProxyToFetchManager() {
  CFetchManager* fm = GetFetchManager();
  if (!fm) return;
  fm->UseProxy = Proxy.Use ? TRUE : FALSE;
  fm->ProxyHost = Proxy.Server;
  fm->ProxyPort = Proxy.Port;
  fm->ProxyUser = Proxy.Account;
  fm->ProxyPassword = Proxy.Password;
}

// Both the program and the %1 are put in quotes, so a path with spaces stays one argument.
void CZelApp::RegisterShellFileTypes() {
  std::string program = GetProgramFilePath();
  RegWriteString(HKEY_CLASSES_ROOT, ".ncx", "", "qiv.Document");
  RegWriteString(HKEY_CLASSES_ROOT, "qiv.Document", "", "Netcrane QIV Project");
  RegWriteString(HKEY_CLASSES_ROOT, "qiv.Document\\shell\\open\\command", "",
                 ("\"" + program + "\" \"%1\"").c_str());
}

void CZelApp::ApplyDialSwitches() {
  // Without a dial-up service the a and d switches are accepted and change nothing.
  if (!g_RasAvailable) return;
  // Either switch sets both values: with a alone AutoDisconnect becomes 0, and with d alone the
  // entry becomes empty. Only the copy in memory changes here; the stored dialer settings are not
  // written.
  if (CmdInfo.DialEntry.IsEmpty() && !CmdInfo.HangUp) return;
  Dialer.Entry = CmdInfo.DialEntry;
  Dialer.AutoDisconnect = CmdInfo.HangUp ? 1 : 0;
}

// Needs the fetch manager, so InitInstance calls it after creating one. The manager itself
// receives what GetBrowserProxy finds, which is why UseProxy is read back from it. "Checked" is
// written whether or not a proxy was found, so later starts return at the first line.
void CZelApp::DetectProxyOnce() {
  if (GetProfileInt("Proxy", "Checked", 0) != 0) return;
  CFetchManager* fm = GetFetchManager();
  fm->GetBrowserProxy(0);
  if (fm->UseProxy) {
    // Kept in the settings, so the proxy still works at the next start
    // (detection runs only once).
    Proxy.Use = 1;
    Proxy.Server = fm->ProxyHost;
    Proxy.Port = fm->ProxyPort;
    WriteProxySettings(Proxy);
    ApplyProxyToFetchManager();
    ShowNotice(
        FormatByteString(kProxyDetectedText, Proxy.Server.c_str(), std::to_string(Proxy.Port).c_str()));
  } else {
    // Nothing found: the user's own settings stay in force.
    ApplyProxyToFetchManager();
  }
  WriteProfileInt("Proxy", "Checked", 1);
}

// Hangs up only with AutoDisconnect set and a dial-up service present. When Use is not 0 the entry
// must also be connected; when it is 0 that is not checked. If hanging up the named entry fails,
// all connections are hung up.
void CZelApp::HangUpAtExit() {
  if (Dialer.AutoDisconnect == 0 || !g_RasAvailable) return;
  if (Dialer.Use != 0 && !DialupIsConnected(Dialer.Entry.c_str())) return;
  // Nobody is asked in an unattended run: the setting stands.
  if (Dialer.ConfirmDisconnect && !CmdInfo.ExitWhenDone &&
      Presenter().MessageBox(kDisconnectText, NoticeButtons::YesNo, NoticeIcon::Exclamation,
                             NoticeAnswer::No) != NoticeAnswer::Yes)
    return;
  if (!DialupHangUp(Dialer.Entry.c_str())) DialupHangUpAll();
}

// Port 0 counts as not given and becomes 80 before the settings reach the fetch manager and the
// store, so both hold the same port.
void CZelApp::StoreProxySettings(const CProxyOptions& proxy) {
  Proxy = proxy;
  if (Proxy.Port == 0) Proxy.Port = 80;
  ApplyProxyToFetchManager();
  WriteProxySettings(Proxy);
}

// Returns whether a dial-up service is available, not whether the dialog was accepted. The dialog
// opens even without the service, after the notice, so the settings can still be edited.
BOOL CZelApp::OnDialupConnections() {
  const BOOL available = g_RasAvailable ? TRUE : FALSE;
  if (!available)
    Presenter().MessageBox(kNoDialupText, NoticeButtons::Ok, NoticeIcon::Information, NoticeAnswer::Ok);
  CConnectionsDlg d;
  // Any value but 0 dials (UsesDialup), so that is what the radios show.
  d.m_nUse = Dialer.Use != 0 ? 1 : 0;
  d.m_strInitialEntry = Dialer.Entry;
  d.m_nRetries = Dialer.Retries;
  d.m_strAccount = Dialer.Account;
  d.m_strPassword = Dialer.Password;
  d.m_strNumber = Dialer.Number;
  d.m_bDisconnectOthers = Dialer.DisconnectAll;
  d.m_nDisconnect = Dialer.AutoDisconnect;
  d.m_bReconnect = Dialer.AutoReconnect;
  d.m_bConfirmDisconnect = Dialer.ConfirmDisconnect;
  if (d.DoModal() == IDOK) {
    // Built afresh from the dialog, so a field added to CDialerOptions must be copied here and
    // into the dialog above, or OK resets it to its default. Cancel leaves Dialer untouched.
    CDialerOptions dialer;
    dialer.Use = d.m_nUse;
    dialer.Entry = d.m_strEntry;
    dialer.Retries = d.m_nRetries;
    dialer.Account = d.m_strAccount;
    dialer.Password = d.m_strPassword;
    dialer.Number = d.m_strNumber;
    dialer.DisconnectAll = d.m_bDisconnectOthers ? 1 : 0;
    dialer.AutoDisconnect = d.m_nDisconnect;
    dialer.AutoReconnect = d.m_bReconnect ? 1 : 0;
    dialer.ConfirmDisconnect = d.m_bConfirmDisconnect ? 1 : 0;
    StoreDialerSettings(dialer);
  }
  return available;
}

void CZelApp::StoreDialerSettings(const CDialerOptions& dialer) {
  Dialer = dialer;
  WriteDialerSettings(Dialer);
}

void CZelApp::OnAppAbout() {
  CAboutBox box;
  box.DoModal();
}

void CZelApp::OnBrowserMenu() {
  // Only the copy in memory changes; ExitInstance writes it to the settings.
  User.IntegrateBrowser = User.IntegrateBrowser ? 0 : 1;
  if (User.IntegrateBrowser)
    InstallBrowserMenu();
  else
    RemoveBrowserMenu();
}

// Copies the run's figures out of the document, so the caller holds a snapshot that does not
// follow later changes. Returns FALSE and leaves d alone before the document is created and after
// it is released.
BOOL CZelApp::GetDocument(CNoticeDocument& d) const {
  const CZelDoc* doc = m_pDoc.get();
  if (!doc) return FALSE;
  d.RestartAfterRun = doc->RestartAfterRun;
  d.ExitWhenDone = doc->Properties.ExitWhenDone ? TRUE : FALSE;
  d.RunRequested = doc->RunRequested;
  d.RunReceived = doc->RunReceived;
  d.RunSaved = doc->RunSaved;
  d.RunUnsaved = doc->RunUnsaved;
  d.UnsavedReason = doc->UnsavedReason;
  d.FirstResponseText = doc->FirstResponseText;
  d.FirstResponseStatus = doc->FirstResponseStatus;
  d.FirstServer = doc->FirstServer;
  d.FirstRedirectTarget = doc->FirstRedirectTarget;
  return TRUE;
}

CReportProxy CZelApp::GetProxy() const {
  CReportProxy proxy;
  if (const CFetchManager* fm = GetFetchManager()) {
    proxy.InUse = fm->UseProxy;
    // Tells only whether an account is set; neither its name nor the password is passed on.
    proxy.AccountSet = !fm->ProxyUser.IsEmpty();
  }
  return proxy;
}

BOOL CZelApp::PostShowDeferred() {
  return m_pFrame && m_pFrame->Exists() ? PostMessage(m_pFrame->GetHandle(), WM_SHOWDEFERRED, 0, 0) : FALSE;
}

// A null path clears the last project. The value reaches the settings when ExitInstance writes
// them.
void CZelApp::SetLastProject(const char* path) { User.LastProject = path ? path : ""; }

void CZelApp::ResetStatusBar() {
  // The document is created before the frame and can ask for this while there is none.
  if (m_pFrame) m_pFrame->ResetStatusBar();
}

void CZelApp::AddToRecentFileList(const char* path) {
  // The list is the window's File menu's: without a window nothing is kept.
  if (path && m_pWindow) AddRecentFile(path);
}
