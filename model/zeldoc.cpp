/*
 * Carries a project through its life: emptying it, opening and saving it under a lock, and showing
 * its entries in the page tree and file list. Entry numbers index Database.UrlTable, and the
 * queues, selection and unsaved-file list hold such numbers, so they are emptied along with the
 * table. Opening and saving take a lock on the target first, then leave the file work to
 * CDocument; SetPathName decides which lock the document keeps. Pending writes of retrieved files
 * must finish before the entries they concern are cleared or reset.
 */
#include "model/zeldoc.h"

#include <string>

#include <sys/stat.h>

#include "foundation/files.h"
#include "foundation/notices.h"
#include "foundation/progress.h"
#include "platform/userdirs.h"

CZelDoc* g_pDoc = nullptr;
BYTE g_RunSinceLoad = 0;
BYTE g_DepthFirst = 0;

namespace {

CDocumentHost& DefaultHost() {
  static CDocumentHost host;
  return host;
}

}  // namespace

CZelDoc::CZelDoc() {
  g_pDoc = this;
  g_pDocContext = this;
  g_pUrlDatabase = &Database;
  Properties.SetDefaults();
  // Ends with a separator because DeleteContents appends the defaults file's name directly.
  ProgramFolder = GetProgramConfigDir().c_str();
  ProgramFolder.AppendChar('/');
  // The queues file each entry under its server, so that the dispatcher
  // passes over busy servers without walking their items.
  auto serverKey = [this](DWORD entry) { return GetQueueServerKey(entry); };
  // The key function captures this document's address, so the queues may call it only while the
  // document lives at that address.
  MainQueue.SetKeyFunction(serverKey);
  UpdateQueue.SetKeyFunction(serverKey);
}

DWORD CZelDoc::GetQueueServerKey(DWORD entry) const {
  const CUrlTable& table = Database.UrlTable;
  if (table.IsEmpty()) return kUnknownServerKey;
  // A number outside the table falls back to entry 0, which exists because an empty table has
  // already returned. With 5 entries, number 9 reads entry 0; if that entry has HostNo 3 and the
  // pool holds 3 hosts, the key is 0x10000.
  const CUrlEntry& e = table[entry < table.GetSize() ? entry : 0];
  return e.HostNo < Database.HostPool.GetSize() ? e.HostNo : kUnknownServerKey;
}

// Each global is cleared only if it still points here, so a document that has since become current
// stays current.
CZelDoc::~CZelDoc() {
  FinishPendingSaves();
  if (g_pDoc == this) g_pDoc = nullptr;
  if (g_pDocContext == this) g_pDocContext = nullptr;
  if (g_pUrlDatabase == &Database) g_pUrlDatabase = nullptr;
}

CDocumentHost& CZelDoc::GetHost() { return m_pHost ? *m_pHost : DefaultHost(); }

// SessionStatus may be shorter than the URL table; an entry past its end has no status in this run
// and reads as 0.
WORD CZelDoc::GetSessionStatus(UINT entry) const {
  return entry < SessionStatus.GetSize() ? SessionStatus[entry] : WORD{0};
}

void CZelDoc::DeleteContents() {
  if (Running) return;
  // Must precede the resets below: finishing a write still updates run counters and refers to
  // entries by number.
  FinishPendingSaves();
  if (m_pPageTree) m_pPageTree->DeleteAllItems();
  if (m_pFileList) m_pFileList->DeleteAllRows();
  RunRequested = RunReceived = RunSaved = 0;
  FolderBytes = 0;
  RestartAfterRun = StartRequested = UpdateOnly = 0;
  RunTimeLimitFromSwitch = 0;
  RunStartTime = CTimeStamp();
  LastAddedStart = -1;
  Database.Clear();
  Properties.SetDefaults();
  CByteString defaults = ProgramFolder;
  defaults += kDefaultPropertiesFile;
  // A defaults file that cannot be read leaves the built-in defaults.
  if (FileExists(defaults.c_str())) static_cast<void>(Properties.LoadFromFile(defaults.c_str()));
  MainQueue.RemoveAll();
  UpdateQueue.RemoveAll();
  KeywordPatterns.RemoveAll();
  FileTypePatterns.RemoveAll();
  ExcludedNamePatterns.RemoveAll();
  ExcludedAddressPatterns.RemoveAll();
  LinkDependencies.RemoveAll();
  RelinkSet.RemoveAll();
  RelinkQueue.RemoveAll();
  SettledCopies.Clear();
  CookieJar.RemoveAll();
  // Per-entry run data of the project that goes: entry numbers mean other
  // addresses in the next one.
  SessionStatus.RemoveAll();
  UnsavedFiles.RemoveAll();
  RunUnsaved = 0;
  UnsavedReason.RemoveAll();
  FormData.clear();
  Selection.RemoveAll();
  SelectedTreeEntry = -1;
  AllRootsSelected = 0;
  CDocument::DeleteContents();
}

// DeleteContents does nothing during a run, so without this check the old entries would survive
// into the new project.
BOOL CZelDoc::OnNewDocument() {
  if (Running) return FALSE;
  return CDocument::OnNewDocument();
}

// The two load results are reset first because the load fills them in and the end of this method
// reads them. The path is recorded as the last project before the lock and the load are tried, so
// it stays recorded if either fails.
BOOL CZelDoc::OnOpenDocument(const char* path) {
  RepairedCount = 0;
  m_ConvertedOnLoad = FALSE;
  // An open refused because a run goes does not become the last project.
  if (Running) return FALSE;
  GetHost().SetLastProject(path);
  if (g_pNoticeService) g_pNoticeService->SetScheduledRunProject(path);
  CLockFile lock;
  if (!LockProjectFile(lock, path)) return FALSE;
  if (!CDocument::OnOpenDocument(path)) return FALSE;
  m_Lock = std::move(lock);
  // After a repair or conversion the project in memory differs from its file, so it counts as
  // modified.
  if (RepairedCount || m_ConvertedOnLoad) SetModifiedFlag(TRUE);
  return TRUE;
}

// TRUE means the caller may go on, not that `lock` is held: it stays empty for an empty path, a
// path m_Lock already covers, or something that is no regular file. Only a lock held elsewhere
// gives FALSE.
BOOL CZelDoc::LockProjectFile(CLockFile& lock, const char* path) {
  if (!path || !*path) return TRUE;
  if (m_Lock.IsHeld() && m_Lock.GetPath() == DiskPath(path)) return TRUE;
  // No lock file goes beside what is no file (a device, a FIFO): opening
  // it fails anyway.
  struct stat st {};
  // A path that does not exist yet fails stat and goes on to be locked, which a save under a new
  // name needs.
  if (::stat(DiskPath(path).c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return TRUE;
  if (lock.Take(DiskPath(path)) != CLockFile::Result::Held) return TRUE;
  const pid_t holder = lock.GetHolder();
  // Without a positive process id no name is looked up. Holder 4321 with no name found reads
  // "another program, process 4321"; holder 0 reads "another program, process unknown".
  const std::string program = holder > 0 ? CLockFile::ProgramOf(holder) : std::string();
  GetDocumentUi().ReportFileError(FormatByteString(kProjectInUseText, path,
                                                   program.empty() ? "another program" : program.c_str(),
                                                   holder > 0 ? std::to_string(holder).c_str() : "unknown"));
  return FALSE;
}

void CZelDoc::SetPathName(const char* path, BOOL addToRecent) {
  CDocument::SetPathName(path, addToRecent);
  const CByteString& bound = GetPathName();
  if (bound.IsEmpty()) {
    m_Lock.Release();
  } else if (!m_Lock.IsHeld() || m_Lock.GetPath() != DiskPath(bound.c_str())) {
    // After a save under a new name its lock is handed over rather than released and taken again,
    // so no other program can get in between.
    if (m_SaveLock.IsHeld() && m_SaveLock.GetPath() == DiskPath(bound.c_str())) {
      m_Lock = std::move(m_SaveLock);
    } else {
      // Bound without an open or a save (a new project's path): held when free.
      CLockFile lock;
      if (lock.Take(DiskPath(bound.c_str())) == CLockFile::Result::Taken)
        m_Lock = std::move(lock);
      else
        m_Lock.Release();
    }
  }
  m_SaveLock.Release();
}

// The failure mark is set first and cleared only at the end, so each early return leaves it set.
// The lock waits in m_SaveLock until SetPathName binds the document to the path or drops it.
BOOL CZelDoc::OnSaveDocument(const char* path) {
  LastSaveFailed = 1;
  m_SaveLock.Release();
  if (!LockProjectFile(m_SaveLock, path)) return FALSE;
  if (!CDocument::OnSaveDocument(path)) return FALSE;
  LastSaveFailed = 0;
  SetStatusText("Project saved...");
  return TRUE;
}

void SetNotRetrieved(CUrlEntry& e) {
  e.Status = 0;
  e.Retrieved = CTimeStamp();
  e.Modified = CTimeStamp();
}

void CZelDoc::NoteFileUnsaved(LONG entry) {
  if (entry >= 0 && static_cast<UINT>(entry) < Database.UrlTable.GetSize())
    UnsavedFiles.FindSorted(static_cast<DWORD>(entry), TRUE);
}

void CZelDoc::NoteFileSaved(LONG entry) {
  if (entry >= 0) UnsavedFiles.Remove(static_cast<DWORD>(entry), TRUE);
}

void CZelDoc::RetrieveUnsavedFilesAgain() {
  // Waiting first lets the list reflect how the writes ended, not a state halfway through.
  FinishPendingSaves();
  for (DWORD entry : UnsavedFiles)
    if (entry < Database.UrlTable.GetSize()) SetNotRetrieved(Database.UrlTable[entry]);
  UnsavedFiles.RemoveAll();
}

BOOL CZelDoc::OnSaveCommitted(const char* path) {
  // The file holds no passwords; the store gets them under this path, and
  // loses those of starting addresses that are gone.
  return Database.SavePasswords(path);
}

// "/home/u/site.zel" gives "/home/u/site/"; the appended separator copies the last one in the
// path, or is '/' when there is none. The result refers to the cached text, which changes on a
// later call after the path does, so copy it to keep it.
const CByteString& CZelDoc::GetProjectFolder() const {
  const CByteString& path = GetPathName();
  if (m_FolderPath.SameBytes(path)) return m_Folder;
  m_FolderPath = path;
  m_Folder.RemoveAll();
  if (path.IsEmpty()) return m_Folder;
  m_Folder = path;
  m_Folder.StripExtension();
  int slash = m_Folder.FindLastOf("\\/");
  m_Folder.AppendChar(slash >= 0 ? m_Folder[static_cast<UINT>(slash)] : '/');
  return m_Folder;
}

CByteString CZelDoc::GetProjectTitle() const {
  CByteString title = GetTitle();
  title.StripExtension();
  return title;
}

std::uint64_t CZelDoc::CalcProjectFolderSize() {
  CProgressDlg box("Calculating total size of files in the project folder; please wait...", FALSE, FALSE, 0);
  box.Create();
  std::uint64_t total = 0;
  CByteString folder = GetProjectFolder();
  if (!folder.IsEmpty()) {
    CByteString list;
    CByteString pattern = folder;
    pattern += "*.*";
    int n = ListFiles(list, pattern.c_str(), TRUE, FALSE);
    for (int i = 0; i < n; ++i) {
      struct stat st {};
      // Anything but a regular file adds nothing, nor does a file that vanished since the listing.
      if (::stat(DiskPath(list.GetMultiItem(static_cast<UINT>(i))).c_str(), &st) == 0 && S_ISREG(st.st_mode))
        total += static_cast<std::uint64_t>(st.st_size);
    }
  }
  FolderBytes = total;
  return total;
}

void CZelDoc::AddToPageTree(LONG entry, BOOL select, BOOL sorted) {
  if (entry < 0 || static_cast<UINT>(entry) >= Database.UrlTable.GetSize()) return;
  CUrlEntry& e = Database.UrlTable[static_cast<UINT>(entry)];
  if (!e.IsRoot()) return;
  if (e.HasFlag(UrlFlag::InPageTree | UrlFlag::HiddenFromTree)) return;
  // Set even without a tree view; the flag, not the view, is what stops a second insertion.
  e.SetFlag(UrlFlag::InPageTree);
  if (!m_pPageTree) return;
  m_pPageTree->InsertItem(entry, -1, e.HasFlag(UrlFlag::Disabled) ? 2 : 0, sorted);
  if (select && m_pPageTree->GetSelectedIndex() < 0) m_pPageTree->SelectFirstItem();
}

void CZelDoc::RemoveFromPageTree(LONG entry) {
  if (entry < 0 || static_cast<UINT>(entry) >= Database.UrlTable.GetSize()) return;
  CUrlEntry& e = Database.UrlTable[static_cast<UINT>(entry)];
  if (!e.HasFlag(UrlFlag::InPageTree) || !m_pPageTree) return;
  m_pPageTree->DeleteItem(entry);
  e.ClearFlag(UrlFlag::InPageTree);
}

// The entry is marked new before the view is consulted, so it keeps the mark even if not listed.
// With root 4 selected, entry 4 is listed as the page itself, entry 9 under it as a sub-page, and
// entry 12 under another root is only marked.
void CZelDoc::AddToFileList(LONG entry) {
  if (entry < 0 || static_cast<UINT>(entry) >= Database.UrlTable.GetSize()) return;
  CUrlEntry& e = Database.UrlTable[static_cast<UINT>(entry)];
  if (e.IsServerMap() || e.Status == UrlStatus::Placeholder) return;
  e.SetFlag(UrlFlag::New);
  if (!m_pPageTree) return;
  LONG selected = m_pPageTree->GetSelectedIndex();
  BOOL subPage = FALSE;
  if (entry == selected)
    subPage = FALSE;
  else if (selected >= 0 && e.IsUnder(selected))
    subPage = TRUE;
  else
    return;
  if (m_pFileList) m_pFileList->AddOrRedrawUrl(entry, e.GetFileKind(subPage));
}

// The file list counts only while it has the focus; otherwise the tree's selected item is used,
// whether or not the tree has the focus.
BOOL CZelDoc::CollectSelection(BOOL owned) {
  Selection.RemoveAll();
  AllRootsSelected = 0;
  const UINT size = Database.UrlTable.GetSize();
  auto isRoot = [&](LONG n) {
    return n >= 0 && static_cast<UINT>(n) < size && Database.UrlTable[static_cast<UINT>(n)].IsRoot();
  };
  if (m_pFileList && m_pFileList->HasFocus()) {
    SelectedTreeEntry = -1;
    std::vector<LONG> rows;
    m_pFileList->GetSelectedEntries(rows);
    // Assumed true until a row that is no root clears it. With no rows selected it stays 1, so
    // check the return value before relying on it.
    AllRootsSelected = 1;
    for (LONG n : rows) {
      if (n < 0) continue;
      Selection.FindSorted(static_cast<DWORD>(n), TRUE);
      // Starting addresses are told by their entries, not by the images the
      // list happens to show.
      if (!isRoot(n))
        AllRootsSelected = 0;
      else if (owned)
        SelectOwnedRecords(n);
    }
  } else if (m_pPageTree) {
    SelectedTreeEntry = m_pPageTree->GetSelectedIndex();
    if (SelectedTreeEntry >= 0) {
      Selection.FindSorted(static_cast<DWORD>(SelectedTreeEntry), TRUE);
      AllRootsSelected = 1;
      if (owned) SelectOwnedRecords(SelectedTreeEntry);
    }
  }
  return !Selection.IsEmpty();
}

void CZelDoc::SelectOwnedRecords(LONG entry) {
  const UINT size = Database.UrlTable.GetSize();
  if (entry < 0 || static_cast<UINT>(entry) >= size) return;
  const CUrlEntry& owner = Database.UrlTable[static_cast<UINT>(entry)];
  // For a starting address or an entry that leaves the boundary, records whose boundary crossing
  // is this very entry count as well as those that belong to it.
  const BOOL acrossBoundary = owner.IsRoot() || owner.LeavesBoundary();
  // Every later record is visited: records are added after their parents,
  // so the grandchildren of the last child still follow it.
  for (UINT i = static_cast<UINT>(entry) + 1; i < size; ++i) {
    const CUrlEntry& p = Database.UrlTable[i];
    // The crossing is compared by address, which holds only while the table is not resized; the
    // loop must not add records.
    if (p.BelongsTo(entry) || (acrossBoundary && p.GetBoundaryCrossing() == &owner))
      Selection.FindSorted(i, TRUE);
  }
}
