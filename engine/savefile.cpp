// CZelDoc::SaveRetrievedFile and its file operations.
#include "engine/savefile.h"

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/decision.h"
#include "engine/runrules.h"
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
      // unnamed files) is not tried again until the saves move elsewhere.
      while (!m_Ending && (m_Ready.size() >= kReady || m_Folder == m_Failed)) m_Wanted.wait(lock.Native());
      if (m_Ending) return;
      const std::string folder = m_Folder;
      lock.Unlock();
      const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
      lock.Lock();
      if (fd < 0)
        m_Failed = folder;
      else
        m_Ready.push_back(fd);
    }
  }

  CMutex m_Lock;
  std::condition_variable m_Wanted;  // waited on with m_Lock
  std::deque<int> m_Ready GUARDED_BY(m_Lock);
  std::string m_Folder GUARDED_BY(m_Lock);
  std::string m_Failed GUARDED_BY(m_Lock);
  bool m_Ending GUARDED_BY(m_Lock) = false;
  std::thread m_Thread GUARDED_BY(m_Lock);
};

CSpareFiles& SpareFiles() {
  static CSpareFiles spares;
  return spares;
}

// A name beside the target for a temporary file, short whatever the
// target's, so it fits where the target fits.
std::string TempNameBeside(const std::string& target) {
  static unsigned counter = 0;
  // Asked once: each call is a system call, and the name is only a first
  // guess (the caller settles any clash).
  static const long pid = static_cast<long>(::getpid());
  const std::string::size_type slash = target.rfind('/');
  char name[64];
  std::snprintf(name, sizeof name, ".ncsave.%ld.%u.tmp", pid, counter++);
  std::string temp(target, 0, slash == std::string::npos ? 0 : slash + 1);
  temp += name;
  return temp;
}

// Names the complete spare file: linked as the target when nothing is
// there, else linked beside it and renamed over it. FALSE, with nothing
// left behind, when it could not be named.
BOOL NameSpareFile(int fd, const std::string& target) {
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  if (::linkat(AT_FDCWD, self, AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0) return TRUE;
  if (errno != EEXIST) return FALSE;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temp = TempNameBeside(target);
    if (::linkat(AT_FDCWD, self, AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      if (errno == EEXIST) continue;
      return FALSE;
    }
    if (::rename(temp.c_str(), target.c_str()) == 0) return TRUE;
    ::unlink(temp.c_str());
    return FALSE;
  }
  return FALSE;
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
BOOL ReplaceThroughTemp(const std::string& target, Fill&& fill) {
  // An unnamed file in the target's folder first: a run killed while it is
  // written leaves nothing in the mirror. A named one where the file system
  // has none.
  const std::string::size_type slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".")
                             : slash == 0               ? std::string("/")
                                                        : target.substr(0, slash);
  const int unnamed = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (unnamed >= 0) {
    BOOL ok = fill(unnamed) && NameSpareFile(unnamed, target);
    const int error = errno;
    if (::close(unnamed) != 0) ok = FALSE;
    if (!ok) errno = error;
    return ok;
  }
  std::string temp;
  int fd = CreateTempBeside(target, temp);
  if (fd < 0) return FALSE;
  BOOL ok = fill(fd);
  if (::close(fd) != 0) ok = FALSE;
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) ok = FALSE;
  if (!ok) {
    // The caller reports why the write failed, not why the cleaning did.
    const int error = errno;
    ::unlink(temp.c_str());
    errno = error;
  }
  return ok;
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

BOOL WriteFileReplacing(const char* path, const char* data, UINT size) {
  if (!path || !*path) return FALSE;
  const std::string target = DiskPath(path);
  const std::string::size_type slash = target.rfind('/');
  const int spare =
      SpareFiles().Take(slash == std::string::npos ? std::string() : target.substr(0, slash + 1));
  if (spare >= 0) {
    const BOOL named = WriteAll(spare, data, size) && NameSpareFile(spare, target);
    const int error = errno;
    // Unnamed, the spare vanishes with its descriptor.
    ::close(spare);
    if (named) return TRUE;
    if (error == EXDEV) SpareFiles().Drop();
  }
  // No spare, or one that could not serve here (another file system, no
  // /proc): the bytes go through a named temporary file instead.
  return ReplaceThroughTemp(target, [&](int fd) { return WriteAll(fd, data, size); });
}

BOOL MoveFileReplacing(const char* from, const char* to) {
  if (!from || !*from || !to || !*to) return FALSE;
  const std::string source = DiskPath(from), target = DiskPath(to);
  if (::rename(source.c_str(), target.c_str()) == 0) return TRUE;
  if (errno != EXDEV) return FALSE;
  int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return FALSE;
  BOOL ok = ReplaceThroughTemp(target, [in](int fd) {
    char buffer[65536];
    for (;;) {
      ssize_t n = ::read(in, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return FALSE;
      if (n == 0) return TRUE;
      if (!WriteAll(fd, buffer, static_cast<size_t>(n))) return FALSE;
    }
  });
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

void CZelDoc::SaveRetrievedFile(CByteString& text, LONG entry, BOOL relinkedCopy, const char* spillFile) {
  CNoticeDeferral deferral;
  // Settled by whatever happens here: saved, nothing to save, or counted as
  // a failure (which marks it unsaved again).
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
  if (!IsLocalFilePath(path.c_str(), GetProjectFolder().c_str())) return;
  if (e->IsLocalNameExcluded()) {
    e->Status = Reason::ExcludedName;
    RemoveFromPageTree(entry);
    if (CFileListView* list = GetFileList()) list->RemoveUrl(entry);
    return;
  }
  const std::uint64_t oldSize = GetRegularFileSize(path.c_str());
  if (!spilled && !Properties.NoCharsetTags && e->IsHtml())
    NormalizeSavedPage(text, e->GetUrl(), e->Retrieved, Properties.AddMetaTags);
  // A relinked page whose links all came out as they were is left as it is
  // (its date and its bytes): an update that changed nothing writes nothing.
  if (relinkedCopy && !spilled && oldSize == text.GetSize()) {
    CByteString saved;
    if (saved.LoadFile(path.c_str()) && saved.GetSize() == text.GetSize() &&
        std::memcmp(saved.PtrAt(0), text.PtrAt(0), text.GetSize()) == 0)
      return;
  }
  if (!CreateDirectoryPath(path.c_str(), TRUE)) {
    const int error = errno;
    const CByteString projectFolder = GetProjectFolder();
    const BOOL noProjectFolder = IsExistingDirectory(projectFolder.c_str()) ? FALSE : TRUE;
    const CByteString folder = noProjectFolder ? projectFolder : GetDirectoryPart(path.c_str());
    NoteSaveFailure(
        *this, entry, relinkedCopy,
        FormatByteString("the %s %s could not be made: %s", noProjectFolder ? "project folder" : "folder",
                         folder.c_str(), std::strerror(error != 0 ? error : EIO)));
    return;
  }
  // The new copy replaces the old one only once it is complete.
  std::uint64_t size = 0;
  BOOL written = FALSE;
  errno = 0;
  if (spilled) {
    size = GetRegularFileSize(spillFile);
    written = MoveFileReplacing(spillFile, path.c_str());
  } else {
    size = text.GetSize();
    written = WriteFileReplacing(path.c_str(), text.PtrAt(0), text.GetSize());
  }
  if (!written) {
    NoteSaveFailure(*this, entry, relinkedCopy, std::strerror(errno != 0 ? errno : EIO));
    return;
  }
  // A file whose date the server did not give keeps the time it was written.
  if (Properties.SetFileDates && e->Modified.GetTime() != 0) SetFileWriteTime(path.c_str(), e->Modified);
  if (!relinkedCopy) ++RunSaved;
  Rebalance(RunBytesSaved, oldSize, size);
  Rebalance(FolderBytes, oldSize, size);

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
