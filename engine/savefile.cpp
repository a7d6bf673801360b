// CZelDoc::SaveRetrievedFile and its file operations.
#include "engine/savefile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/decision.h"
#include "engine/endrun.h"
#include "engine/runrules.h"
#include "engine/settledcopies.h"
#include "foundation/files.h"
#include "foundation/notices.h"
#include "model/zeldoc.h"
#include "platform/threadsafety.h"
#include "scanning/localpath.h"

namespace {

constexpr UINT kMaxLocalPath = 260;

// Is the "<head" at `at` a head tag (not header or the like)?
BOOL IsHeadTagAt(const CByteString& text, UINT at) {
  UINT next = at + 5;
  if (next >= text.GetSize()) return FALSE;
  char c = text[next];
  return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

int FindHeadTag(const CByteString& text, UINT from) {
  for (int at = text.FindNoCase("<head", from); at >= 0;
       at = text.FindNoCase("<head", static_cast<UINT>(at) + 1))
    if (IsHeadTagAt(text, static_cast<UINT>(at))) return at;
  return -1;
}

BOOL WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return FALSE;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return TRUE;
}

// Files made ahead of need, unnamed (O_TMPFILE), by a thread of their own.
// Making a file is the dearest step of a save where the file system has to
// search its inode tables for a free one; with a file ready, the UI thread
// only writes the bytes and names the complete file.
class CSpareFiles {
 public:
  CSpareFiles() = default;
  CSpareFiles(const CSpareFiles&) = delete;
  CSpareFiles& operator=(const CSpareFiles&) = delete;
  ~CSpareFiles() {
    {
      CLockGuard hold(m_Lock);
      m_Ending = true;
    }
    m_Wanted.notify_one();
    if (m_Thread.joinable()) m_Thread.join();
    for (int fd : m_Ready) ::close(fd);
  }

  // Closes the spares ready (made on a file system the saves have left).
  void Drop() EXCLUDES(m_Lock) {
    CLockGuard hold(m_Lock);
    for (int fd : m_Ready) ::close(fd);
    m_Ready.clear();
    m_Wanted.notify_one();
  }

  // A spare file, or -1 when none is ready; more are made in `folder` (any
  // folder of the same file system serves).
  int Take(const std::string& folder) EXCLUDES(m_Lock) {
    CLockGuard hold(m_Lock);
    if (m_Ending) return -1;
    m_Folder = folder.empty() ? "." : folder;
    // A folder missing then may have been made since (a write makes its
    // folders only once it finds them missing).
    if (m_Folder == m_Failed && m_FailedError == ENOENT) m_Failed.clear();
    int fd = -1;
    if (!m_Ready.empty()) {
      fd = m_Ready.front();
      m_Ready.pop_front();
    }
    if (!m_Thread.joinable()) {
      try {
        m_Thread = std::thread([this] { Make(); });
      } catch (const std::system_error&) {
        return fd;
      }
    }
    // Woken to refill only once half are gone: every wake costs the UI
    // thread a system call.
    if (m_Ready.size() <= kReady / 2) m_Wanted.notify_one();
    return fd;
  }

 private:
  static constexpr size_t kReady = 32;

  void Make() EXCLUDES(m_Lock) {
    CUniqueLock lock(m_Lock);
    for (;;) {
      // A folder where none can be made (gone, or a file system without
      // unnamed files) is not tried again until the saves move elsewhere,
      // or until the next save into a folder that was missing.
      while (!m_Ending && (m_Ready.size() >= kReady || m_Folder == m_Failed)) m_Wanted.wait(lock.Native());
      if (m_Ending) return;
      const std::string folder = m_Folder;
      lock.Unlock();
      const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
      const int error = errno;
      lock.Lock();
      if (fd < 0) {
        m_Failed = folder;
        m_FailedError = error;
      } else {
        m_Ready.push_back(fd);
      }
    }
  }

  CMutex m_Lock;
  std::condition_variable m_Wanted;  // waited on with m_Lock
  std::deque<int> m_Ready GUARDED_BY(m_Lock);
  std::string m_Folder GUARDED_BY(m_Lock);
  std::string m_Failed GUARDED_BY(m_Lock);
  int m_FailedError GUARDED_BY(m_Lock) = 0;
  bool m_Ending GUARDED_BY(m_Lock) = false;
  std::thread m_Thread GUARDED_BY(m_Lock);
};

CSpareFiles& SpareFiles() {
  static CSpareFiles spares;
  return spares;
}

// The folder part of a path, with its '/' (empty for a bare name).
std::string FolderOf(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A name in the folder (given with its '/') for a temporary file, short
// whatever the target's, so it fits where the target fits.
std::string TempNameIn(const std::string& folder) {
  // The UI thread and the writer thread both make names.
  static std::atomic<unsigned> counter{0};
  // Asked once: each call is a system call, and the name is only a first
  // guess (the caller settles any clash).
  static const long pid = static_cast<long>(::getpid());
  char name[64];
  std::snprintf(name, sizeof name, ".ncsave.%ld.%u.tmp", pid, counter++);
  return folder + name;
}

std::string TempNameBeside(const std::string& target) { return TempNameIn(FolderOf(target)); }

// Whether the file systems written to swap two names in one step; FALSE
// once one has said it cannot.
std::atomic<bool> g_NoExchange{false};

// The copy last swapped out of the mirror, left under its temporary name in
// the scratch folder, to be written over by the next copy that replaces
// one there: a relinked page then costs the file system no new file and no
// freed one (ext4 scans past every recently freed inode to make a new one).
class CSwappedOut {
 public:
  // Keeps the file at `temp` when it is a regular file of one name in the
  // scratch folder and none is kept yet: TRUE when kept.
  bool Keep(const std::string& temp, const std::string& scratch) EXCLUDES(m_Lock) {
    struct stat st {};
    if (scratch.empty() || temp.compare(0, scratch.size(), scratch) != 0) return false;
    if (::lstat(temp.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) return false;
    CLockGuard hold(m_Lock);
    if (!m_Path.empty() && m_Path.compare(0, scratch.size(), scratch) == 0) return false;
    // One kept for another project's scratch folder is not wanted any more.
    if (!m_Path.empty()) ::unlink(m_Path.c_str());
    m_Path = temp;
    return true;
  }
  // The kept file's name when it lies in the scratch folder (it is no longer
  // kept), else empty.
  std::string Take(const std::string& scratch) EXCLUDES(m_Lock) {
    CLockGuard hold(m_Lock);
    if (scratch.empty() || m_Path.compare(0, scratch.size(), scratch) != 0) return {};
    return std::exchange(m_Path, std::string());
  }

 private:
  CMutex m_Lock;
  std::string m_Path GUARDED_BY(m_Lock);
};

CSwappedOut& SwappedOut() {
  static CSwappedOut kept;
  return kept;
}

// Puts the file named `temp` in the target's place. A regular file there is
// swapped with it, then kept for the next write (see CSwappedOut) or
// unlinked: ext4 writes a file's data out at once when it is renamed over
// another, which the swap does not make it do. A file system that cannot
// swap, or anything else there, gets the rename.
int PutInPlace(const std::string& temp, const std::string& target, bool regular, const std::string& scratch) {
  if (regular && !g_NoExchange.load(std::memory_order_relaxed)) {
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
      if (SwappedOut().Keep(temp, scratch) || ::unlink(temp.c_str()) == 0 || errno == ENOENT) return 0;
      // Not a file after all (a folder put there since): back, and the
      // rename says why it cannot be replaced.
      ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE);
    } else if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
      g_NoExchange.store(true, std::memory_order_relaxed);
    }
  }
  return ::rename(temp.c_str(), target.c_str());
}

// Links the unnamed file (its /proc path) under a temporary name in the
// folder and puts that in the target's place (a regular file there with
// `regular`): 1 when done; 0 when that failed (the name is gone again); -1
// when no name could be made there. errno says why.
int ReplaceThroughLinkIn(const char* self, const std::string& folder, const std::string& target, bool regular,
                         const std::string& scratch) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temp = TempNameIn(folder);
    if (::linkat(AT_FDCWD, self, AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    if (PutInPlace(temp, target, regular, scratch) == 0) return 1;
    const int error = errno;
    ::unlink(temp.c_str());
    errno = error;
    return 0;
  }
  errno = EEXIST;
  return -1;
}

// What is at a write's target before it: whether the write replaces
// something there, and the size of the regular file it replaces.
struct CTargetBefore {
  bool Known = false;  // looked at (by the caller, or by the write when it had to)
  bool Present = false;
  bool Regular = false;  // a regular file, or a link to one
  std::uint64_t Size = 0;
};

void LookAtTarget(const std::string& target, CTargetBefore& before) {
  struct stat st {};
  before.Known = true;
  before.Present = ::stat(target.c_str(), &st) == 0;
  before.Regular = before.Present && S_ISREG(st.st_mode);
  before.Size = before.Regular ? static_cast<std::uint64_t>(st.st_size) : 0;
}

// How a write ended; errno says why it failed.
enum class WriteEnd { Written, Failed, FolderFailed };

// Makes the target's missing folders, for a write that found none there.
WriteEnd MakeFoldersFor(const std::string& target) {
  return CreateDirectoryPath(target.c_str(), TRUE) ? WriteEnd::Written : WriteEnd::FolderFailed;
}

// Names the complete spare file: linked as the target when nothing is
// there, else linked under a temporary name and renamed over it. That name
// is in the scratch folder when one is given (made when missing), so that
// a process killed between the two steps leaves it there, where the end of
// a run clears it, and not in the mirror; beside the target where the
// scratch folder cannot serve (another file system). Nothing is left
// behind when it could not be named.
//
// A target the caller knows to be there goes straight to the temporary
// name, and one found there is measured first. With `makeFolders`, a
// target whose folder is missing gets it, and the naming is tried again:
// nearly every folder is there already, so it is not looked for first.
WriteEnd NameSpareFile(int fd, const std::string& target, const std::string& scratch, CTargetBefore& before,
                       bool makeFolders) {
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  bool replace = before.Known && before.Present;
  // Each round undoes a wrong guess of what is there; a few settle any.
  for (int round = 0; round < 4; ++round) {
    if (!replace) {
      if (::linkat(AT_FDCWD, self, AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        if (!before.Known) before = CTargetBefore{true, false, false, 0};
        return WriteEnd::Written;
      }
      if (errno == EEXIST) {
        replace = true;
        LookAtTarget(target, before);
        continue;
      }
      if (!makeFolders || (errno != ENOENT && errno != ENOTDIR)) return WriteEnd::Failed;
      makeFolders = false;
      if (MakeFoldersFor(target) != WriteEnd::Written) return WriteEnd::FolderFailed;
      continue;
    }
    int done = -1;
    if (!scratch.empty()) {
      done = ReplaceThroughLinkIn(self, scratch, target, before.Regular, scratch);
      if (done < 0 && errno == ENOENT && (::mkdir(scratch.c_str(), 0777) == 0 || errno == EEXIST))
        done = ReplaceThroughLinkIn(self, scratch, target, before.Regular, scratch);
    }
    if (done < 0) done = ReplaceThroughLinkIn(self, FolderOf(target), target, before.Regular, scratch);
    if (done > 0) return WriteEnd::Written;
    // What was known to be there is gone, folder and all: named afresh.
    if (!makeFolders || (errno != ENOENT && errno != ENOTDIR)) return WriteEnd::Failed;
    replace = false;
    before = CTargetBefore{true, false, false, 0};
  }
  errno = EEXIST;
  return WriteEnd::Failed;
}

// A new file in the target's folder, mode 0666 less the umask.
int CreateTempBeside(const std::string& target, std::string& temp) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = TempNameBeside(target);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Fills a temporary file beside the target through `fill` and renames it
// over the target.
template <class Fill>
WriteEnd ReplaceThroughTemp(const std::string& target, Fill&& fill, const std::string& scratch,
                            CTargetBefore& before) {
  // An unnamed file in the target's folder first: a run killed while it is
  // written leaves nothing in the mirror. A named one where the file system
  // has none.
  const std::string::size_type slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".")
                             : slash == 0               ? std::string("/")
                                                        : target.substr(0, slash);
  const int unnamed = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (unnamed >= 0) {
    WriteEnd end = fill(unnamed) ? NameSpareFile(unnamed, target, scratch, before, false) : WriteEnd::Failed;
    const int error = errno;
    if (::close(unnamed) != 0 && end == WriteEnd::Written) end = WriteEnd::Failed;
    if (end != WriteEnd::Written) errno = error;
    return end;
  }
  std::string temp;
  int fd = CreateTempBeside(target, temp);
  if (fd < 0) return WriteEnd::Failed;
  BOOL ok = fill(fd);
  if (::close(fd) != 0) ok = FALSE;
  if (ok && !before.Known) LookAtTarget(target, before);
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) ok = FALSE;
  if (!ok) {
    // The caller reports why the write failed, not why the cleaning did.
    const int error = errno;
    ::unlink(temp.c_str());
    errno = error;
  }
  return ok ? WriteEnd::Written : WriteEnd::Failed;
}

// Writes the bytes over the copy last swapped out into the scratch folder and
// swaps it with the regular file at the target; the file swapped out is kept
// for the next write. FALSE when there was none to write over or anything
// failed: the target is as it was, and the kept file is gone.
bool ReplaceThroughSwappedOut(const std::string& target, const char* data, size_t size,
                              const std::string& scratch) {
  if (g_NoExchange.load(std::memory_order_relaxed)) return false;
  const std::string kept = SwappedOut().Take(scratch);
  if (kept.empty()) return false;
  const int fd = ::open(kept.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  // Still the file that was kept: one name, so that no other file changes.
  bool ok = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1;
  // Cut to its new size after the write (when it was longer), not emptied
  // first: ext4 writes out at once a file emptied and written again.
  ok = ok && WriteAll(fd, data, size) &&
       (static_cast<std::uint64_t>(st.st_size) <= size || ::ftruncate(fd, static_cast<off_t>(size)) == 0);
  if (fd >= 0 && ::close(fd) != 0) ok = false;
  // Should it not go in place, the write goes the usual way, which says why.
  if (ok && PutInPlace(kept, target, true, scratch) == 0) return true;
  const int error = errno;
  ::unlink(kept.c_str());
  errno = error;
  return false;
}

// WriteFileReplacing, told what the caller knows of the target and
// telling what it found there; with `makeFolders`, the target's missing
// folders are made.
WriteEnd WriteReplacing(const std::string& target, const char* data, size_t size, const std::string& scratch,
                        CTargetBefore& before, bool makeFolders) {
  if (before.Known && before.Regular && ReplaceThroughSwappedOut(target, data, size, scratch))
    return WriteEnd::Written;
  const int spare = SpareFiles().Take(FolderOf(target));
  if (spare >= 0) {
    const WriteEnd end = WriteAll(spare, data, size)
                             ? NameSpareFile(spare, target, scratch, before, makeFolders)
                             : WriteEnd::Failed;
    const int error = errno;
    // Unnamed, the spare vanishes with its descriptor.
    ::close(spare);
    errno = error;
    if (end != WriteEnd::Failed) return end;
    if (error == EXDEV) SpareFiles().Drop();
  }
  // No spare, or one that could not serve here (another file system, no
  // /proc): the bytes go through a named temporary file instead, in a
  // folder that must be there first.
  if (makeFolders) {
    if (!before.Known) LookAtTarget(target, before);
    if (!before.Present && MakeFoldersFor(target) != WriteEnd::Written) return WriteEnd::FolderFailed;
  }
  return ReplaceThroughTemp(
      target, [&](int fd) { return WriteAll(fd, data, size); }, scratch, before);
}

// The counters follow the change of a file's size, never below 0.
void Rebalance(std::uint64_t& counter, std::uint64_t oldSize, std::uint64_t newSize) {
  counter = counter >= oldSize ? counter - oldSize : 0;
  counter += newSize;
}

CUrlEntry* EntryAt(CZelDoc& doc, LONG entry) {
  if (entry < 0 || static_cast<UINT>(entry) >= doc.Database.UrlTable.GetSize()) return nullptr;
  return doc.Database.UrlTable.GetAt(static_cast<UINT>(entry));
}

CByteString DecimalText(std::uint64_t n) { return CByteString(std::to_string(n).c_str()); }

// A file that could not be written stays unsaved, so the project records it
// as not retrieved; the run's report counts it and says why the first
// could not be saved. A relinked copy that could not replace the old one
// leaves that one, which is still a copy of the file.
void NoteSaveFailure(CZelDoc& doc, LONG entry, BOOL relinkedCopy, const CByteString& reason) {
  if (relinkedCopy) return;
  doc.NoteFileUnsaved(entry);
  ++doc.RunUnsaved;
  if (doc.UnsavedReason.IsEmpty()) doc.UnsavedReason = reason;
}

void ReportLimit(CZelDoc& doc, const CByteString& message) {
  doc.LimitAbortPosted = 1;
  doc.PostRunCommand(ID_PROJECT_ABORT);
  ReportRunEnd(message, TRUE, FALSE, 0);
}

// One saved copy to write, with everything the write needs of the document
// copied, so that it can be done on any thread.
struct CSaveJob {
  const CZelDoc* Doc = nullptr;
  LONG Entry = -1;
  BOOL Relinked = FALSE;
  CByteString Path;  // the entry's local path
  CByteString Text;
  CByteString SpillFile;  // moved into place instead of writing Text, when given
  CTimeStamp FileDate;    // none: the file keeps the time it was written
  CByteString ProjectFolder;
  std::string ScratchFolder;  // on disk, with its '/': where the new copy is named before it is in place
};

// What a write came to.
struct CSaveResult {
  const CZelDoc* Doc = nullptr;
  LONG Entry = -1;
  BOOL Relinked = FALSE;
  enum class Outcome { Written, Unchanged, Failed } What = Outcome::Failed;
  std::uint64_t OldSize = 0, Size = 0;
  CByteString Reason;  // of a failure
};

// The reason given when the folders of a saved copy could not be made.
CByteString FolderFailure(const CSaveJob& job, int error) {
  const BOOL noProjectFolder = IsExistingDirectory(job.ProjectFolder.c_str()) ? FALSE : TRUE;
  const CByteString folder = noProjectFolder ? job.ProjectFolder : GetDirectoryPart(job.Path.c_str());
  return FormatByteString("the %s %s could not be made: %s", noProjectFolder ? "project folder" : "folder",
                          folder.c_str(), std::strerror(error != 0 ? error : EIO));
}

CSaveResult WriteSavedCopy(const CSaveJob& job) {
  CSaveResult r;
  r.Doc = job.Doc;
  r.Entry = job.Entry;
  r.Relinked = job.Relinked;
  const char* path = job.Path.c_str();
  if (!job.SpillFile.IsEmpty()) {
    r.OldSize = GetRegularFileSize(path);
    if (!CreateDirectoryPath(path, TRUE)) {
      r.Reason = FolderFailure(job, errno);
      return r;
    }
    errno = 0;
    r.Size = GetRegularFileSize(job.SpillFile.c_str());
    if (!MoveFileReplacing(job.SpillFile.c_str(), path)) {
      r.Reason = std::strerror(errno != 0 ? errno : EIO);
      return r;
    }
  } else {
    const std::string target = DiskPath(path);
    // A relinked copy replaces the file it was read from: looked at first,
    // so that the write goes straight to replacing it. A retrieved one is
    // nearly always new, and what is there is looked at only when the
    // naming finds something.
    CTargetBefore before;
    if (job.Relinked) {
      LookAtTarget(target, before);
      // A relinked page whose links all came out as they were is left as it
      // is (its date and its bytes): an update that changed nothing writes
      // nothing.
      if (before.Present && before.Size == job.Text.GetSize()) {
        CByteString saved;
        if (saved.LoadFile(path) && saved.SameBytes(job.Text)) {
          saved.FreeForReuse();
          r.OldSize = before.Size;
          r.What = CSaveResult::Outcome::Unchanged;
          return r;
        }
        saved.FreeForReuse();
      }
    }
    // The new copy replaces the old one only once it is complete.
    errno = 0;
    r.Size = job.Text.GetSize();
    const WriteEnd end =
        WriteReplacing(target, job.Text.PtrAt(0), job.Text.GetSize(), job.ScratchFolder, before, true);
    r.OldSize = before.Size;
    if (end == WriteEnd::FolderFailed) {
      r.Reason = FolderFailure(job, errno);
      return r;
    }
    if (end != WriteEnd::Written) {
      r.Reason = std::strerror(errno != 0 ? errno : EIO);
      return r;
    }
  }
  if (job.FileDate.GetTime() != 0) SetFileWriteTime(path, job.FileDate);
  r.What = CSaveResult::Outcome::Written;
  return r;
}

// The counters and records of the document follow what a write came to.
void CountSaveResult(CZelDoc& doc, const CSaveResult& r) {
  switch (r.What) {
    case CSaveResult::Outcome::Unchanged:
      return;
    case CSaveResult::Outcome::Failed:
      // The copy on disk is the one before.
      ForgetSettledCopy(doc, r.Entry);
      NoteSaveFailure(doc, r.Entry, r.Relinked, r.Reason);
      return;
    case CSaveResult::Outcome::Written:
      if (!r.Relinked) ++doc.RunSaved;
      Rebalance(doc.RunBytesSaved, r.OldSize, r.Size);
      Rebalance(doc.FolderBytes, r.OldSize, r.Size);
      return;
  }
}

// The writes of saved copies, done in the order handed over by a thread of
// their own, so that the UI thread goes on with the run meanwhile (each
// costs it several system calls otherwise). What each came to waits here
// until the UI thread takes it: only that thread touches the document.
class CSaveWriter {
 public:
  CSaveWriter() {
    // Made before the thread can use it, so it outlives the thread.
    SpareFiles();
  }
  CSaveWriter(const CSaveWriter&) = delete;
  CSaveWriter& operator=(const CSaveWriter&) = delete;
  ~CSaveWriter() {
    CZelDoc::FinishSavesHook = nullptr;
    {
      CLockGuard hold(m_Lock);
      m_Ending = true;
    }
    m_Work.notify_one();
    if (m_Thread.joinable()) m_Thread.join();
  }

  // FALSE when there is no thread to take it: the caller writes it itself.
  // Counts what the writes done so far came to, as Collect does.
  BOOL Hand(CSaveJob&& job, CZelDoc& doc) EXCLUDES(m_Lock) {
    const LONG entry = job.Entry;
    std::vector<CSaveResult> results;
    {
      CUniqueLock lock(m_Lock);
      if (m_Ending) return FALSE;
      if (!m_Thread.joinable()) {
        try {
          m_Thread = std::thread([this] { Serve(); });
        } catch (const std::system_error&) {
          return FALSE;
        }
      }
      // A writer that falls far behind holds the UI thread back rather than
      // the texts of the whole site in memory.
      while (m_QueuedBytes > kMostQueuedBytes && !m_Jobs.empty()) {
        m_Work.notify_one();
        m_Done.wait(lock.Native());
      }
      m_QueuedBytes += QueuedSize(job);
      m_Jobs.push_back(std::move(job));
      // Woken only when it sleeps: it takes everything queued before it does.
      if (m_Sleeping) m_Work.notify_one();
      TakeResults(results);
    }
    m_InFlight.push_back(entry);
    Count(doc, results);
    return TRUE;
  }

  // Whether a write of the entry is still to be counted (UI thread).
  bool IsPending(LONG entry) const {
    return std::find(m_InFlight.begin(), m_InFlight.end(), entry) != m_InFlight.end();
  }

  // Counts what the writes done so far came to; with `wait`, every write
  // handed over first. Results for another document (one that is gone)
  // are dropped.
  void Collect(CZelDoc& doc, bool wait) EXCLUDES(m_Lock) {
    // Nothing to take and nothing to wait for: no lock.
    if (m_InFlight.empty() || (!wait && m_ResultsReady.load(std::memory_order_acquire) == 0)) return;
    std::vector<CSaveResult> results;
    {
      CUniqueLock lock(m_Lock);
      if (wait) {
        if (!m_Jobs.empty()) m_Work.notify_one();
        while (!m_Jobs.empty() || m_Busy) m_Done.wait(lock.Native());
      }
      TakeResults(results);
    }
    Count(doc, results);
  }

 private:
  // Small: a writer held back by a busy disk would otherwise keep pages
  // by the thousand, which is most of the run's memory on a large site.
  static constexpr std::uint64_t kMostQueuedBytes = 1ull << 20;

  // A job's texts and record, so that many small pages count too.
  static std::uint64_t QueuedSize(const CSaveJob& job) {
    return sizeof(CSaveJob) + job.Text.GetSize() + job.Path.GetSize() + job.ProjectFolder.GetSize();
  }

  void TakeResults(std::vector<CSaveResult>& results) REQUIRES(m_Lock) {
    results.swap(m_Results);
    m_ResultsReady.store(0, std::memory_order_relaxed);
  }

  // The results come in the order the writes were handed over (UI thread).
  void Count(CZelDoc& doc, const std::vector<CSaveResult>& results) {
    for (const CSaveResult& r : results) {
      if (!m_InFlight.empty() && m_InFlight.front() == r.Entry) {
        m_InFlight.pop_front();
      } else if (auto at = std::find(m_InFlight.begin(), m_InFlight.end(), r.Entry); at != m_InFlight.end()) {
        m_InFlight.erase(at);
      }
      if (r.Doc == &doc) CountSaveResult(doc, r);
    }
  }

  void Serve() EXCLUDES(m_Lock) {
    CUniqueLock lock(m_Lock);
    for (;;) {
      while (m_Jobs.empty() && !m_Ending) {
        m_Sleeping = true;
        m_Work.wait(lock.Native());
        m_Sleeping = false;
      }
      if (m_Jobs.empty()) return;
      CSaveJob job = std::move(m_Jobs.front());
      m_Jobs.pop_front();
      m_Busy = true;
      lock.Unlock();
      CSaveResult result = WriteSavedCopy(job);
      const std::uint64_t bytes = QueuedSize(job);
      job.Text.FreeForReuse();
      job = CSaveJob();
      lock.Lock();
      m_Busy = false;
      m_QueuedBytes -= bytes;
      m_Results.push_back(std::move(result));
      m_ResultsReady.store(m_Results.size(), std::memory_order_release);
      m_Done.notify_all();
    }
  }

  CMutex m_Lock;
  std::condition_variable m_Work;  // waited on with m_Lock by the writer
  std::condition_variable m_Done;  // waited on with m_Lock by the UI thread
  std::deque<CSaveJob> m_Jobs GUARDED_BY(m_Lock);
  std::vector<CSaveResult> m_Results GUARDED_BY(m_Lock);
  // How many results wait, read without the lock.
  std::atomic<std::size_t> m_ResultsReady{0};
  std::uint64_t m_QueuedBytes GUARDED_BY(m_Lock) = 0;
  bool m_Busy GUARDED_BY(m_Lock) = false;
  bool m_Sleeping GUARDED_BY(m_Lock) = false;
  bool m_Ending GUARDED_BY(m_Lock) = false;
  std::thread m_Thread GUARDED_BY(m_Lock);
  // The entries of the writes handed over and not yet counted, in the
  // order handed (UI thread only).
  std::deque<LONG> m_InFlight;
};

CSaveWriter& SaveWriter() {
  static CSaveWriter writer;
  return writer;
}

void FinishSaves(CZelDoc& doc) { SaveWriter().Collect(doc, true); }

}  // namespace

CByteString MakeAddressMetaTag(const CByteString& url, CTimeStamp retrieved) {
  CByteString address = url;
  address.Replace("\"", "%22");
  CByteString time = retrieved.FormatGmt("%Y-%m-%d %H:%M:%S GMT");
  return FormatByteString("<meta url=\"%s\" retrieved=\"%s\">", address.c_str(), time.c_str());
}

void NormalizeSavedPage(CByteString& text, const CByteString& url, CTimeStamp retrieved, BOOL addMetaTag) {
  if (text.StartsWith("<!-- saved from url=(")) {
    int end = text.Find("-->");
    if (end >= 0) {
      text.RemoveAt(0, static_cast<UINT>(end) + 3);
      text.Trim(" \r\n");
    }
  }
  int h = text.FindNoCase("<html");
  if (h < 0) h = text.FindNoCase("<!DOCTYPE");
  if (h < 0) h = text.FindNoCase("<?xml", 0, 1024);
  if (h < 0) {
    text.PrependText("<html>");
    h = 0;
  }
  if (!addMetaTag || text.Contains("<meta url=\"")) return;
  // A start tag that never closes leaves no place for the tag.
  int g = text.FindChar('>', static_cast<UINT>(h));
  if (g < 0) return;
  CByteString tag = MakeAddressMetaTag(url, retrieved);
  int head = FindHeadTag(text, static_cast<UINT>(g));
  int close = head < 0 ? -1 : text.FindChar('>', static_cast<UINT>(head));
  if (close < 0) {
    CByteString wrapped = "<head>";
    wrapped += tag;
    wrapped += "</head>";
    tag = std::move(wrapped);
    close = g;
  }
  text.InsertString(tag, static_cast<UINT>(close) + 1);
}

BOOL WriteFileReplacing(const char* path, const char* data, UINT size, const char* scratchFolder) {
  if (!path || !*path) return FALSE;
  std::string scratch = scratchFolder ? scratchFolder : "";
  if (!scratch.empty() && scratch.back() != '/') scratch += '/';
  const std::string target = DiskPath(path);
  CTargetBefore before;
  // Looked at first, so that a file there can be replaced by writing over
  // the one last swapped out into the scratch folder.
  if (!scratch.empty()) LookAtTarget(target, before);
  return WriteReplacing(target, data, size, scratch, before, false) == WriteEnd::Written ? TRUE : FALSE;
}

BOOL MoveFileReplacing(const char* from, const char* to) {
  if (!from || !*from || !to || !*to) return FALSE;
  const std::string source = DiskPath(from), target = DiskPath(to);
  if (::rename(source.c_str(), target.c_str()) == 0) return TRUE;
  if (errno != EXDEV) return FALSE;
  int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return FALSE;
  CTargetBefore before;
  const WriteEnd end = ReplaceThroughTemp(
      target,
      [in](int fd) {
        char buffer[65536];
        for (;;) {
          ssize_t n = ::read(in, buffer, sizeof buffer);
          if (n < 0 && errno == EINTR) continue;
          if (n < 0) return FALSE;
          if (n == 0) return TRUE;
          if (!WriteAll(fd, buffer, static_cast<size_t>(n))) return FALSE;
        }
      },
      std::string(), before);
  const BOOL ok = end == WriteEnd::Written ? TRUE : FALSE;
  const int error = errno;
  ::close(in);
  if (ok) ::unlink(source.c_str());
  errno = error;
  return ok;
}

std::uint64_t GetRegularFileSize(const char* path) {
  struct stat st {};
  if (!path || ::stat(DiskPath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

BOOL SetFileWriteTime(const char* path, CTimeStamp time) {
  struct timespec times[2] = {};
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = time.GetTime();
  return ::utimensat(AT_FDCWD, DiskPath(path).c_str(), times, 0) == 0 ? TRUE : FALSE;
}

void CZelDoc::SaveRetrievedFile(CByteString& text, LONG entry, BOOL relinkedCopy, const char* spillFile,
                                BOOL settledAnswers) {
  CNoticeDeferral deferral;
  // Settled again only once this text is written, or handed to be.
  ForgetSettledCopy(*this, entry);
  // Settled by whatever happens here: saved, nothing to save, or counted as
  // a failure (which marks it unsaved again). A write left to the writer
  // thread is done before the project file records this (FinishPendingSaves).
  NoteFileSaved(entry);
  CUrlEntry* e = EntryAt(*this, entry);
  if (!e || (e->NameVariant == 0 && !e->IsRedirect())) return;
  const BOOL spilled = spillFile && *spillFile ? TRUE : FALSE;
  if ((spilled ? GetRegularFileSize(spillFile) : text.GetSize()) == 0) return;
  CByteString path;
  e->GetLocalPath(path);
  if (path.IsEmpty() || path.GetSize() >= kMaxLocalPath) return;
  // Whatever the address made of the path, nothing is written outside the
  // project folder.
  CByteString projectFolder = GetProjectFolder();
  if (!IsLocalFilePath(path.c_str(), projectFolder.c_str())) return;
  if (e->IsLocalNameExcluded()) {
    e->Status = Reason::ExcludedName;
    RemoveFromPageTree(entry);
    if (CFileListView* list = GetFileList()) list->RemoveUrl(entry);
    return;
  }
  if (!spilled && !Properties.NoCharsetTags && e->IsHtml())
    NormalizeSavedPage(text, e->GetUrl(), e->Retrieved, Properties.AddMetaTags);

  CSaveJob job;
  job.Doc = this;
  job.Entry = entry;
  job.Relinked = relinkedCopy;
  job.Path = std::move(path);
  if (spilled) job.SpillFile = spillFile;
  if (Properties.SetFileDates) job.FileDate = e->Modified;
  if (const CByteString spill = GetSpillFolder(*this); !spill.IsEmpty()) {
    job.ScratchFolder = DiskPath(spill.c_str());
    if (job.ScratchFolder.back() != '/') job.ScratchFolder += '/';
  }
  job.ProjectFolder = std::move(projectFolder);

  CSaveWriter& writer = SaveWriter();
  FinishSavesHook = &FinishSaves;
  writer.Collect(*this, false);
  // The writer thread takes the write when nothing decided next depends on
  // it being done: not when a limit may be crossed (the run stops at the
  // save that crosses it), not when links are written with the short names
  // of the files on disk, not for a spilled body (moved, not written, and
  // left in the spill folder by nothing else).
  const BOOL limits = Properties.GetByteLimit() != kNoByteLimit || Properties.FolderMaximum != 0;
  const BOOL later = !spilled && !limits && !Properties.ShortNameLinks;
  if (!spilled) job.Text = std::move(text);
  if (later && writer.Hand(std::move(job), *this)) {
    NoteCopyWritten(*this, entry, settledAnswers);
    return;
  }
  // Written here: after the writes handed over before it when they are of
  // the same file, or when the counters must be exact for the limits.
  if (limits || writer.IsPending(entry)) writer.Collect(*this, true);
  const CSaveResult result = WriteSavedCopy(job);
  if (!spilled) text = std::move(job.Text);
  CountSaveResult(*this, result);
  if (result.What != CSaveResult::Outcome::Failed) NoteCopyWritten(*this, entry, settledAnswers);
  if (result.What != CSaveResult::Outcome::Written) return;

  if (RunBytesSaved > Properties.GetByteLimit() && !LimitAbortPosted) {
    ReportLimit(*this,
                FormatByteString("Project Aborted:  The total size of files saved exceeded the project "
                                 "maximum (%s %s).",
                                 DecimalText(Properties.ProjectSizeLimit).c_str(),
                                 Properties.ProjectSizeUnitKB ? "kb" : "Mb"));
  }
  if (Properties.FolderMaximum != 0 && FolderBytes > Properties.FolderMaximum && !LimitAbortPosted) {
    ReportLimit(*this,
                FormatByteString("Project Aborted:  The total size of files in the project folder exceeded "
                                 "the project maximum (%s bytes).",
                                 DecimalText(Properties.FolderMaximum).c_str()));
  }
}

void FinishPendingSave(CZelDoc& doc, LONG entry) {
  if (SaveWriter().IsPending(entry)) doc.FinishPendingSaves();
}
