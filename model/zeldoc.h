// The project document: everything that makes up an open project (its
// properties, its URL database, the queues, the compiled pattern lists of a
// run, the selection, the cookie jar and the run state), its clearing, the
// project folder, the hooks that show entries in the page tree and the file
// list, and the project file (see model/projectfile.h for the file format).
//
// One document exists while the program runs. Its constructor makes it the
// current document (g_pDoc, and g_pDocContext for the records) and points
// g_pUrlDatabase at its database.
//
// The run methods of the engine, the commands of the shell and the cookie
// jar's logic are members of this class too. They are declared below in the
// block of their layer and defined in that layer's own files (engine/*.cpp,
// shell/*.cpp); nothing in model/ calls them. They are ordinary (non-virtual)
// members, so a declaration without a definition costs nothing until it is
// called.
//
// User-interface thread only; nothing here is locked.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "foundation/bytestring.h"
#include "foundation/sortedblocks.h"
#include "foundation/timestamp.h"
#include "foundation/vector.h"
#include "model/cookie.h"
#include "model/doccontext.h"
#include "model/document.h"
#include "model/docviews.h"
#include "model/entryqueue.h"
#include "model/properties.h"
#include "model/urldatabase.h"
#include "model/wildcard.h"
#include "platform/archive.h"
#include "platform/lockfile.h"
#include "platform/ownerthread.h"
#include "platform/types.h"

class CZelDoc;
class CFetchJob;
class CStartAddressDlg;
class CPropSheet;
class CFoundLink;
class CPageScanner;
struct CFetchRequest;
struct CCommandState;
struct CRunFlags;

// The current document, null when there is none.
extern CZelDoc* g_pDoc;

// The state in which the next run retrieves an entry as a new one: no
// answer and no dates (so no conditional request that the server could
// answer with "not modified" while the file is missing).
void SetNotRetrieved(CUrlEntry& entry);

// Process-wide run values.
// A run was started since the project was loaded (cleared when a project
// file is read, so the next pre-run scan starts a new set of "new" marks).
extern BYTE g_RunSinceLoad;
// Depth-first exploration: every queued entry goes to the taken-next end.
// Not saved; applies to every project until the program ends.
extern BYTE g_DepthFirst;

inline constexpr const char* kCorruptProjectText =
    "The project file you have specified is corrupted or invalid and cannot be loaded.";
inline constexpr const char* kDefaultPropertiesFile = "default.cfg";
// A project that another program has open (its path, that program's name
// and its process id).
inline constexpr const char* kProjectInUseText =
    "The project %s is open in another program (%s, process %s).  A project can be open in only one "
    "program at a time; close it there, or wait until its run has ended.";

// The saved pages of a run that the end-of-run relink pass may leave as they
// are, and what that rests on (kept by engine/settledcopies.cpp).
struct CSettledCopies {
  // Per entry: its answer state when first answered; 0 none. Grown in
  // place (realloc), so growing never holds two copies.
  CVector<std::uint64_t> EntryStates;
  std::vector<bool> Settled;                        // per entry: its copy was written from settled answers
  std::vector<const CPageScanner*> UnsettledScans;  // scans that gave an answer that may still change
  std::uint64_t Settings = 0;                       // the settings of the run's answers; 0 none taken
  BOOL Void = FALSE;                                // something answered changed: no copy is left alone

  void Clear() {
    EntryStates = CVector<std::uint64_t>();
    Settled = {};
    UnsettledScans.clear();
    Settings = 0;
    Void = FALSE;
  }
};

class CZelDoc : public CDocument, public CDocContext {
 public:
  CZelDoc();
  ~CZelDoc() override;

  // =========================================================================
  // Project data (in this order)

  CProjectProperties Properties;
  CUrlDatabase Database;
  CEntryQueue MainQueue;            // entry numbers to fetch in this phase; the last is taken next
  CEntryQueue UpdateQueue;          // known entries to re-check
  CVector<DWORD> Selection{0, 32};  // sorted: entry numbers selected in the focused view
  CVector<CPatternItem> KeywordPatterns{0, 32};   // compiled by Start
  CVector<CPatternItem> FileTypePatterns{0, 32};  // with minimum and maximum sizes
  CVector<CPatternItem> ExcludedNamePatterns{0, 32};
  CVector<CPatternItem> ExcludedAddressPatterns{0, 32};
  CIdPairSet LinkDependencies;                          // sorted (page, target) pairs waiting for relinking
  CVector<DWORD> RelinkSet{0, 64};                      // sorted: pages marked for relinking
  CVector<DWORD> RelinkQueue{0, 64};                    // pages whose saved copies must be relinked
  CIdPairSet LinkDependents;                            // the same pairs as (target, page): found by target
  std::map<const CPageScanner*, LONG> ScansInProgress;  // fresh scans and background relinks, by scanner
  CVector<DWORD> RelinkAfterScan{0, 16};                // sorted: pages whose relink waits for their own scan
  CSettledCopies SettledCopies;                         // pages the end-of-run relink may leave alone
  std::map<DWORD, CByteString> FormData;                // POST bodies by entry number
  CVector<WORD> SessionStatus;                          // last status of each entry number in this run
  // Sorted: entries recorded as retrieved whose files are not on disk yet
  // (a page still being scanned) or could not be written. The project file
  // records them as not retrieved, so the next run retrieves them again.
  CVector<DWORD> UnsavedFiles{0, 64};

  // =========================================================================
  // Run fields. Starting values here; the engine sets and clears them.

  // ---- run control
  BYTE Running = 0;                 // a run is going
  BYTE Paused = 0;                  // no new request is dispatched
  BYTE Stopping = 0;                // Stop: queues emptied, busy jobs finish
  BYTE Aborting = 0;                // Abort: queues emptied, all jobs stopped
  BYTE UserAbort = 0;               // the abort came from the user, not a limit
  BYTE LimitAbortPosted = 0;        // a limit has posted Project > Abort
  BYTE Sequential = 0;              // starting addresses run one after another
  BYTE UpdatePhase = 0;             // the update queue has moved into the main queue
  BYTE RestartAfterRun = 0;         // copy of RunContinuously, taken by Start
  BYTE HasRun = 0;                  // a run has been started since the document was made
  BYTE StartRequested = 0;          // the idle handler is to start a run
  BYTE ExitAfterRun = 0;            // close the program when the run ends
  BYTE UpdateOnly = 0;              // the run only re-checks known entries
  BYTE QueuesPrefilled = 0;         // Start skips the pre-run scan
  BYTE ClearWithoutPrompt = 0;      // Clear database asks nothing
  BYTE ResumesUnfinishedRun = 0;    // the run before this one never reached its end (it was killed)
  DWORD RunTimeLimit = 0;           // minutes, 0 none
  BYTE RunTimeLimitFromSwitch = 0;  // the t switch set RunTimeLimit when the project was loaded
  CTimeStamp RunStartTime;
  // The byte counters are 64-bit so that runs beyond 4 GB neither wrap nor
  // slip past a byte limit.
  std::uint64_t RunBytesReceived = 0;  // header and body bytes received in this run
  std::uint64_t RunBytesSaved = 0;     // bytes saved in this run
  DWORD RunRequested = 0;              // answers processed in this run
  DWORD RunReceived = 0;               // storable answers received
  DWORD RunSaved = 0;                  // files saved
  DWORD RunUnsaved = 0;                // files that could not be saved
  CByteString UnsavedReason;           // why the first of them could not be
  std::uint64_t FolderBytes = 0;       // bytes in the project folder, as tracked
  LONG ThreadMenuSlot = 0;             // thread-bar slot of the last thread menu
  std::uint64_t ThreadMenuJob = 0;     // serial of the job in that slot when the menu opened
  UINT DeferredRunCommand = 0;         // a run command posted while there was no main frame
  // The thread that owns the run: the run commands and the engine step
  // check it (debug builds).
  COwnerThread RunOwner;

  // ---- engine step and dispatch
  LONG PendingScans = 0;  // page scans started and not yet finished
  LONG ProbeX = 0;        // next probe of the server-side map being explored
  LONG ProbeY = 0;
  LONG ProbesLeft = 0;                      // probe answers still awaited
  LONG ProbeMap = -1;                       // entry number of the map being probed
  CVector<CVector<CByteString>> ProbeGrid;  // per column, per cell: where the map leads
  CTimeStamp LastAutoSave;
  CTimeStamp LastSweep;
  DWORD LastRequestTick = 0;  // tick of the last network request, 0 at the start of a run
  CByteString LastServer;     // host of the last dispatched request
  BYTE AwaitingFirstRequest = 0;
  BYTE StopFreeSpace = 0;  // why a limit ended the run
  BYTE StopTimeLimit = 0;
  BYTE StopLineLost = 0;

  // ---- first answers of the run (cleared by Start; each written while empty)
  CByteString FirstResponseText;  // header lines of the first entry answer with any
  DWORD FirstResponseStatus = 0;
  CByteString FirstPlainResponseText;  // the same for the first answer that is no redirect
  CByteString FirstServer;             // host of the first answer of any job
  DWORD FirstStatus = 0;               // status of the first answer of any job
  CByteString FirstRedirectTarget;     // location of the first redirect answer

  // End of the run fields.
  // =========================================================================

  CByteString ProgramFolder;  // where "default.cfg" is looked for, with its separator

  // Last-used starting-address settings (new, paste and import start from them).
  DWORD LastStartMode = 0;
  DWORD LastStartDepth = 3;
  DWORD LastStartExternalDepth = 0;
  CByteString LastStartAccount;
  CByteString LastStartPassword;

  LONG SelectedTreeEntry = -1;  // tree item found by the last CollectSelection, -1 none
  BYTE AllRootsSelected = 0;    // every selected item is a starting address
  BYTE ShowOnlyNew = 0;         // View > Show Only New Files
  CVector<CCookie> CookieJar;
  DWORD RepairedCount = 0;   // entries repaired by the last load
  BYTE LastSaveFailed = 0;   // the last save of the project failed
  LONG LastAddedStart = -1;  // position of the last added starting address

  // =========================================================================
  // The document (model/zeldoc.cpp)

  // The views and the application around the document; null: none (not owned).
  void SetPageTree(CPageTreeView* tree) { m_pPageTree = tree; }
  void SetFileList(CFileListView* list) { m_pFileList = list; }
  CPageTreeView* GetPageTree() const { return m_pPageTree; }
  CFileListView* GetFileList() const { return m_pFileList; }
  void SetHost(CDocumentHost* host) { m_pHost = host; }
  CDocumentHost& GetHost();

  // The server key under which the queues file an entry: the host number
  // of the entry the dispatcher reads for that number (entry 0 for a number
  // outside the table), kUnknownServerKey for a host outside the host pool.
  DWORD GetQueueServerKey(DWORD entry) const;
  static constexpr DWORD kUnknownServerKey = 0x10000;

  CProjectProperties* GetProperties() override { return &Properties; }
  WORD GetSessionStatus(UINT entry) const override;

  void DeleteContents() override;
  BOOL OnNewDocument() override;
  BOOL OnOpenDocument(const char* path) override;
  [[nodiscard]] BOOL OnSaveDocument(const char* path) override;
  BOOL SaveModified() override { return CDocument::SaveModified(); }
  // The document holds the lock of the project file it is bound to (see
  // platform/lockfile.h) for as long as it is bound to it: opening, loading
  // and saving under a path that another program holds are refused.
  void SetPathName(const char* path, BOOL addToRecent = TRUE) override;

  // Saves under the document's path, asking for a name only when it has none.
  BOOL SaveProject() { return DoFileSave(); }  // a failure is told to the user by the save
  // The entry's file is expected on disk and is not there yet (NoteFileUnsaved),
  // or is now (NoteFileSaved).
  void NoteFileUnsaved(LONG entry);
  void NoteFileSaved(LONG entry);
  // At a new run: the entries whose files never reached the disk become
  // not retrieved in memory too, so this run retrieves them.
  void RetrieveUnsavedFilesAgain();
  // The project file's path without its extension, with a separator
  // appended; empty when the document has no path. Made again only when
  // the path changed: link texts ask for it link after link.
  const CByteString& GetProjectFolder() const override;
  UINT GetProjectPathLength() const override { return GetPathName().GetSize(); }
  // The title without its extension.
  CByteString GetProjectTitle() const;
  // The bytes of every file under the project folder (also stored in FolderBytes).
  std::uint64_t CalcProjectFolderSize();

  // The page tree shows the starting addresses: a root that is neither in
  // the tree nor hidden gets an item (sorted as `sorted` says); with
  // `select`, the tree's first item is selected when none is.
  void AddToPageTree(LONG entry, BOOL select, BOOL sorted = FALSE);
  void RemoveFromPageTree(LONG entry);
  // A finished entry: marked new and listed when it belongs to the tree's
  // selected starting address.
  void AddToFileList(LONG entry);
  // The selection of the focused view; with `owned`, each selected starting
  // address brings the records that lie under it. TRUE when not empty.
  BOOL CollectSelection(BOOL owned);
  // Adds the records that lie under the entry to the selection.
  void SelectOwnedRecords(LONG entry);

  // The project file (model/projectfile.cpp).
  [[nodiscard]] BOOL Serialize(CArchive& ar) override;
  // Saves without asking; the document is then bound to the path. A
  // failure is told to the user by the save.
  BOOL SaveToPath(const char* path);
  // Loads the file over the document without asking; the path stays as it
  // is. FALSE when the file cannot be opened or is not taken (the document
  // is then a new project without a path).
  [[nodiscard]] BOOL LoadFromPath(const char* path);
  // Shows the corrupt-project notice and makes the document a new project.
  void RefuseProjectFile();

  // =========================================================================
  // Engine operations: declared here, defined in engine/*.cpp.

  // ---- run control (engine/runcontrol.cpp)

  // The run's command interface: Project > Start, Pause, Stop, Abort, Run
  // sequentially, Depth-first exploration, the thread bar's buttons and
  // its menu's Abort retrieval. TRUE when the id is one of them.
  BOOL OnRunCommand(UINT id);
  // Whether a Project command is enabled and checked; FALSE for ids that
  // are not run commands.
  BOOL GetRunCommandState(UINT id, CCommandState& state) const;
  CRunFlags GetRunFlags() const;
  void OnProjectStart();
  void OnProjectPause();
  void OnProjectStop();
  void OnProjectAbort();
  void OnProjectRunSequentially();
  void OnProjectDepthFirst();
  void OnThreadSlot(UINT id);
  void OnThreadAbortRetrieval();
  void OnThreadDummy() {}
  // The thread menu of slot 0..9; nothing for an idle slot.
  void ShowThreadMenu(LONG slot);
  // The run state into pane 1 of the status bar.
  void UpdateRunStatus();
  // The pre-run scan: every entry judged and perhaps queued. FALSE when the
  // user cancelled it; networkEntries tells whether an HTTP, HTTPS or FTP
  // entry was queued.
  BOOL ScanForFilesToRetrieve(BOOL& networkEntries);
  // The run that started last never reached its end: none of the starting
  // addresses carries its start.
  BOOL IsLastRunUnfinished() const;
  // A Start that found nothing to do ends as a run does: after a killed run
  // with that run's relinking, which it still owes, and with its start
  // stamped on the addresses (so it does not count as a killed run).
  void EndRunThatFoundNothing();
  // The four compiled lists of a run, from the properties.
  void CompileRunPatterns();
  // Posts the command to the main frame as WM_COMMAND; when there is no
  // main frame to post to, the next engine step runs it.
  void PostRunCommand(UINT id);
  // Sets or clears the Disabled flag of a starting address's entry (any
  // entry number; nothing for one outside the table) and shows it.
  void EnableStartingAddress(LONG entry, BOOL enable);
  void EnableAllStartingAddresses(BOOL enable);

  // ---- engine step and dispatch (engine/enginestep.cpp)

  // One engine step, run by the idle passes of the user-interface thread's
  // top-level loop while a run is going (never inside a nested pump). TRUE
  // when it changed something (a request or probe went out, an item left a
  // queue, the update phase or the next sequential address began, the run
  // ended): another idle pass may then do more. FALSE when it could do
  // nothing now (paused, every slot busy, a delay, the first-request wait).
  BOOL EngineTick();
  // At most one request, probe or local file; TRUE as for EngineTick.
  BOOL DispatchNextRequest();
  // The entry at that position of MainQueue: entry 0 when the position or
  // the stored number lies outside; null when the table is empty.
  CUrlEntry* GetQueuedUrl(UINT position);
  // The host name of that entry.
  CByteString GetQueuedServerName(UINT position);
  // Takes the entry off MainQueue (TRUE) or UpdateQueue (FALSE) and clears
  // its per-request flags. FALSE when no run is going or it is not there.
  BOOL DequeueUrl(DWORD entry, BOOL mainQueue);
  // The request values for an entry (minimum and maximum sizes given) and
  // for the next probe of the map being explored.
  void BuildEntryRequest(DWORD entry, DWORD minSize, DWORD maxSize, CFetchRequest& request);
  void BuildProbeRequest(DWORD map, CFetchRequest& request);
  // The host name a queue key stands for (see GetQueueServerKey).
  const char* GetServerKeyName(DWORD key) const;
  // Parts of the step: the next address of a sequential run, the next probe
  // of the map being explored, a local file read and processed at once.
  void TakeNextSequentialAddress();
  BOOL SendMapProbe();
  void DispatchLocalFile(DWORD entry);

  // ---- finished fetch jobs (engine/jobdone.cpp)

  // WM_JOB_DONE (wParam the job), and a local file read by the dispatcher:
  // counters, the first answers, the connectivity probes, a robots.txt
  // reply, image-map probe answers, retries, the reason of the job's own
  // result (written back into its Status), sizes, dates, cookies, a
  // redirect target, keywords; then a page scan starts, or the file is
  // saved (a Java class is scanned first). TRUE when processed; FALSE for a
  // request id that names no entry, or a robots.txt reply of an unknown host.
  BOOL OnFetchJobDone(CFetchJob* job);
  // The last awaited probe answer of the map is in (or will never come):
  // its client-side map is built and it counts as retrieved.
  void FinishMapProbes(LONG map);
  // The entry's status in this run (SessionStatus grows as needed).
  void SetSessionStatus(LONG entry, WORD status);
  // The classes a retrieved Java class refers to, reported as links of the
  // page that holds the applet.
  void ScanJavaClass(const CByteString& data, LONG entry);
  // The probe grid of the map turned into its AREA list, stored in the text
  // store; its targets reported as links of the map's page.
  void BuildClientImageMap(LONG map);

  // ---- found links and link dependencies (engine/foundlinks.cpp)

  // WM_SCAN_LINK (wParam the link, lParam a LONG* to the page's entry
  // number), and the links of redirects, Java classes and converted maps:
  // the address recorded under the page (or the starting address of its
  // server), judged, queued, its dependency noted. TRUE when the link is to
  // be replaced by link.NewText.
  BOOL ProcessFoundLink(CFoundLink& link, LONG page);
  // WM_SCAN_DONE (wParam the scanner): the pending count lowered and the
  // text saved when the scan was to save it (also when no scan was counted
  // as pending). TRUE when the scan was counted and its entry is valid.
  BOOL OnPageScanDone(CPageScanner* scanner);
  // The page links to a queued target whose outcome can change the link.
  void AddLinkDependency(DWORD page, DWORD target);
  // The entry's link form computed again; the pages that waited for it go
  // on towards the relink queue.
  void UpdateLinkForm(LONG entry, int oldForm);

  // ---- saving retrieved files (engine/savefile.cpp)

  // Writes the text (or moves the spill file, when one is given) to the
  // entry's local path, through the one path check, replacing an old copy
  // only once the new one is complete; pages are normalised first. A
  // relinked copy is not counted as saved. May abort the run at a limit.
  // The bytes may be written by a thread of their own after it returns (the
  // text is then taken from the caller): FinishPendingSaves waits for them
  // and counts what they came to. `settledAnswers`: every link answer in
  // the text is settled (engine/settledcopies.h).
  void SaveRetrievedFile(CByteString& text, LONG entry, BOOL relinkedCopy, const char* spillFile,
                         BOOL settledAnswers = FALSE);
  // Every write handed over so far is done and counted (or its failure
  // recorded). The project file is written, and the project emptied, only
  // after this: an entry it records as saved has its whole file on disk.
  void FinishPendingSaves() {
    if (FinishSavesHook) FinishSavesHook(*this);
  }
  // Set by the writer of saved copies once it first takes a write.
  static inline void (*FinishSavesHook)(CZelDoc& doc) = nullptr;

  // ---- end of run (engine/endrun.cpp)

  // The document's end-of-run step: the restart or the hang-up, the last
  // scans, the relink passes, the report, the trimming, the final message,
  // the reset of every run field, the deletion of dead files and the save.
  // It pumps messages; a call while one runs returns at once.
  void EndRun();
  // The ".rep" file beside the project file, one line per entry; nothing
  // when it cannot be written (a previous report is then kept).
  void WriteSessionReport();
  // Deletes the local copies of the entries whose server answered 400 to
  // 599 in this run; their number. Also Project > Trim dead files.
  int DeleteDeadFiles();
  // Deletes saved files, newest first, until FolderBytes is below the
  // folder maximum; the number deleted.
  int TrimProjectFolder();

  // ---- decisions, queues and status (engine/queues.cpp)
  // Judges the entry, stores the result and queues it when it is to be
  // fetched; TRUE when it is queued afterwards.
  BOOL EvaluateUrl(LONG entry, BOOL updateOnly);
  // Whether the judged entry is to be queued; may mark it SizeRefused and
  // NamesOnly.
  BOOL ShouldQueue(LONG entry, BOOL updateOnly);
  // Puts the entry on the main or the update queue (the taken-next end with
  // `atEnd`), giving it its local-name variant first.
  void QueueUrl(LONG entry, BOOL atEnd);
  // 0, 701, 716 or 717 by the file-type table or the size limit; the limits
  // in bytes (a limit above 4 GiB is given as 0xFFFFFFFF).
  WORD CheckSizeLimits(LONG entry, DWORD& minimum, DWORD& maximum);
  LONG AssignLocalNameVariant(LONG entry);
  // Sets the entry's content type from the text or the body's signature;
  // the MIME number stored, 0 when none was (a placeholder, or a pool that
  // has no 16-bit number left).
  WORD SetUrlMimeType(LONG entry, const char* contentType, const CByteString* body);

  // ---- cookie jar
  // (engine/cookies.cpp: the rules are described with the free functions there)

  // The finished job's "set-cookie:" lines into CookieJar; the number of
  // cookies stored or changed.
  int ParseSetCookies(const CFetchJob& job);
  // One cookie parsed from the job's reply into the jar when it fits the
  // job's address; TRUE when the jar changed.
  BOOL StoreCookie(const CFetchJob& job, CCookie& cookie, CVector<CCookie>& jar);
  // The Cookie header value for a request of the address; empty for none.
  CByteString BuildCookieHeader(const CUrlParts& url, const CVector<CCookie>& jar);

  // ---- robots.txt and keywords
  // (engine/robots.cpp, engine/keywords.cpp)

  // WM_JOB_PEERADDR: keeps the job's server address for its entry's host
  // and may ask the job's manager for the server's robots.txt.
  void OnJobPeerAddress(CFetchJob& job);
  // A finished robots.txt job (request id -1): its exclusions stored for
  // its host. FALSE when the host is not in the database.
  BOOL ProcessRobotsReply(CFetchJob& job);
  // A robots.txt body, in place, into the exclusion text of its server.
  void ParseRobotsTxt(CByteString& text);
  // KeywordPatterns compiled from the properties' keywords (at the start
  // of a run); the number of patterns.
  int CompileKeywordPatterns(CByteString* rejected = nullptr);
  // Whether the page text holds one of KeywordPatterns; FALSE when none.
  BOOL ContainsKeyword(const CByteString& text);

  // ---- relinking (engine/relink.cpp)

  // Relinks the saved copy of a page from its address markers: with
  // `background` on a scan thread (its copy is written when the scan is
  // done), else at once. Nothing for an entry without a saved file.
  void RelinkPage(LONG entry, BOOL background);
  // Relinks the last page of RelinkQueue and takes it off; TRUE when one
  // was taken.
  BOOL RelinkNextQueued(BOOL background);
  // The end-of-run pass over the saved pages not yet relinked in this run.
  void UpdateHtmlLinks();
  // Relinks every saved file, every cached link form computed afresh.
  void RelinkAllFiles();
  // Project > Relink all files.
  void OnProjectRelink();
  // Handles the messages waiting in the calling thread's loop.
  void PumpMessages();
  // Pumps until no page scan is pending (or none can still end); TRUE when
  // none is pending.
  BOOL WaitForPendingScans();

  // =========================================================================
  // Shell commands: declared here, defined in shell/*.cpp.

  // ---- starting-address commands (shell/addresscmds.cpp)
  // Every starting address enters the project here, by every route. Adds or
  // updates the starting address of the dialog's address (its boundary read
  // as a stored mode); the position it has now among the starting
  // addresses (also in LastAddedStart), -1 when nothing was added: a run is
  // going, or the address is refused (invalid, or a scheme the program
  // cannot retrieve).
  LONG AddStartingAddress(CStartAddressDlg& dlg);
  // The address with the last-used settings, quietly.
  LONG AddStartingAddressUrl(const char* url);
  // The dialog for the page tree's selected starting address.
  void EditStartingAddress();
  // The selected entries enabled or disabled.
  void EnableSelected(BOOL enable);
  // One starting address per line of the file (TAB-separated fields), each
  // from the dialog's settings and the line's own; the number of lines
  // read, -1 when the file cannot be opened.
  int ImportStartingAddresses(const char* path, CStartAddressDlg& dlg);
  void OnProjectNewStartingAddress();
  void OnProjectAddressProperties() { EditStartingAddress(); }
  void OnEditPasteStartingAddress();
  void OnProjectImportStartingAddresses();
  void OnProjectSortStartingAddresses();
  void OnProjectEnableAll() { EnableAllStartingAddresses(TRUE); }
  void OnProjectDisableAll() { EnableAllStartingAddresses(FALSE); }
  void OnItemEnable() { EnableSelected(TRUE); }
  void OnItemDisable() { EnableSelected(FALSE); }
  void OnEditCopyUrl();

  // ---- project commands (shell/projectcmds.cpp)
  // Runs the document command of the id (the starting-address and project
  // commands of the menus); FALSE for an id that is not one of them.
  BOOL OnDocumentCommand(UINT id);
  void OnProjectProperties();
  // Every page value of the sheet from the project, with the Summary texts.
  void FillPropertySheet(CPropSheet& sheet);
  // The sheet's values copied back with their consequences; FALSE when the
  // user cancelled the renaming of saved pages (see the definition).
  BOOL ApplyPropertySheet(const CPropSheet& sheet);
  // The saved pages moved to their names under the other file-name
  // setting; FALSE when cancelled (the pages moved so far are moved back).
  BOOL RenameSavedPages(BOOL browserFileNames);
  void OnFileSaveProperties();
  void OnFileLoadProperties();
  // The properties section alone into the file; FALSE, reported, when it
  // cannot be written (a previous file is then kept).
  BOOL SavePropertiesFile(const char* path);
  // The same into "default.cfg" of the program's settings folder.
  BOOL SaveDefaultProperties();
  void OnFileAddToFavorites();
  // The favourite file of the entry in the folder (with its separator); the
  // path written, empty when none could be.
  CByteString AddToFavorites(LONG entry, const char* folder);
  // Clear database: asks first unless ClearWithoutPrompt is set.
  void ClearDatabase();
  void RetrieveSelected(BOOL update);
  void OnItemRetrieveNow() { RetrieveSelected(FALSE); }
  void OnItemUpdateNow() { RetrieveSelected(TRUE); }
  void OnFileDelete();
  void OnViewShowOnlyNew();
  void RefreshFileList();
  void OnProjectTrimDeadFiles();
  void OnProjectExportHomePage();
  // The home page written beside the project folder; its path, empty when
  // it cannot be written.
  CByteString WriteHomePage();
  void SetTitleText(const char* text) { SetTitle(text); }

 protected:
  BOOL OnSaveCommitted(const char* path) override;
  void AddToRecentFileList(const char* path) override { GetHost().AddToRecentFileList(path); }

 private:
  friend class CProjectFileReader;

  CPageTreeView* m_pPageTree = nullptr;
  CFileListView* m_pFileList = nullptr;
  CDocumentHost* m_pHost = nullptr;
  BOOL m_ConvertedOnLoad = FALSE;    // the last load converted an older file
  CLockFile m_Lock;                  // of the project file the document is bound to
  CLockFile m_SaveLock;              // of a path a save writes to before the document is bound to it
  mutable CByteString m_FolderPath;  // the path m_Folder was made from
  mutable CByteString m_Folder;      // GetProjectFolder's text

  // The lock of the path into `lock`; FALSE, reported, when another program
  // holds it. A folder where no lock file can be made does not stop the
  // project (it cannot be saved there either).
  BOOL LockProjectFile(CLockFile& lock, const char* path);
};
