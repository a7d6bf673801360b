#include "model/document.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/files.h"
#include "platform/ui/services.h"
#include "platform/ui/status.h"

// ---- the questions

BOOL CHeadlessDocumentUi::PromptSaveName(const CByteString&, CByteString& chosen) {
  ++m_SaveNamePrompts;
  if (m_SaveName.IsEmpty()) return FALSE;
  chosen = m_SaveName;
  return TRUE;
}

NoticeAnswer CHeadlessDocumentUi::AskSaveChanges(const CByteString&) {
  ++m_SaveChangesQuestions;
  return m_SaveChanges;
}

void CHeadlessDocumentUi::ReportFileError(const CByteString& text) {
  m_LastError = text;
  ++m_Errors;
  GetStatusLine().TakeOffScreen();
  std::fprintf(stderr, "netcrane: %s\n", text.c_str());
}

namespace {

CHeadlessDocumentUi& DefaultDocumentUi() {
  static CHeadlessDocumentUi ui;
  return ui;
}

}  // namespace

CDocumentUi& GetDocumentUi() {
  CDocumentUi* ui = GetUiServices().DocumentUi;
  return ui ? *ui : DefaultDocumentUi();
}

// ---- safe writing

namespace {

// The file a write replaces: the target of a symbolic link, so the link stays.
std::string ResolveTarget(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (real) {
      std::string resolved(real);
      std::free(real);
      return resolved;
    }
  }
  return path;
}

// The folder the temporary file of a write of the target goes to.
CByteString FolderOfTarget(const CByteString& target) {
  CByteString folder = GetDirectoryPart(target.c_str());
  if (folder.Equals(target.c_str())) folder = ".";
  return folder;
}

}  // namespace

BOOL CSafeFileWriter::Begin(const char* path) {
  if (!path || !*path) return FALSE;
  std::string target = ResolveTarget(DiskPath(path));
  m_Target = target.c_str();
  const CByteString folder = FolderOfTarget(m_Target);
  errno = 0;
  m_Temp = MakeTempFileName(kTempPrefix, folder.c_str());
  if (m_Temp.IsEmpty()) {
    m_Error = errno;
    return FALSE;
  }
  if (!m_File.Open(m_Temp.c_str(), CFile::modeWrite | CFile::shareExclusive, &m_Error)) {
    ::unlink(m_Temp.c_str());
    m_Temp.RemoveAll();
    return FALSE;
  }
  // Layouts and credentials are chosen by the final path.
  m_File.SetFilePath(path);
  struct stat st {};
  if (::stat(m_Target.c_str(), &st) == 0) ::chmod(m_Temp.c_str(), st.st_mode & 07777);
  return TRUE;
}

BOOL CSafeFileWriter::Commit() {
  try {
    m_File.Flush();
  } catch (const CFileException& e) {
    m_Error = e.m_osError;
    return FALSE;
  }
  // Renamed while still open and locked: the file is never unlocked while
  // it has a temporary name.
  if (::rename(m_Temp.c_str(), m_Target.c_str()) != 0) {
    m_Error = errno;
    return FALSE;
  }
  m_Committed = TRUE;
  try {
    m_File.Close();
  } catch (const CException&) {
    // Its bytes reached the disk with the flush; the file is in place.
  }
  return TRUE;
}

CSafeFileWriter::~CSafeFileWriter() {
  m_File.Abort();
  if (!m_Committed && !m_Temp.IsEmpty()) ::unlink(m_Temp.c_str());
}

namespace {

// A name MakeTempFileName gave with the prefix: the prefix, six letters or
// digits, ".tmp".
bool IsOwnTempName(const std::string& name) {
  const std::string prefix = kTempPrefix;
  if (name.size() != prefix.size() + 10 || name.compare(0, prefix.size(), prefix) != 0) return false;
  if (name.compare(name.size() - 4, 4, ".tmp") != 0) return false;
  for (size_t i = prefix.size(); i < prefix.size() + 6; ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

}  // namespace

int RemoveStaleTempFiles(const char* folder) {
  std::string disk = DiskPath(folder && *folder ? folder : ".");
  DIR* dir = ::opendir(disk.c_str());
  if (!dir) return 0;
  if (disk.back() != '/') disk += '/';
  const time_t now = ::time(nullptr);
  int removed = 0;
  while (const dirent* item = ::readdir(dir)) {
    const std::string name = item->d_name;
    if (!IsOwnTempName(name)) continue;
    const std::string path = disk + name;
    // Never follows a link, never blocks on a special file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    // A writer holds its file locked from the moment it has locked it; only
    // an empty new one may not be locked yet.
    const bool stale = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                       (st.st_size > 0 || now - st.st_mtime > 60) && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    // Removed while locked, so no writer can take it meanwhile.
    if (stale && ::unlink(path.c_str()) == 0) ++removed;
    ::close(fd);
  }
  ::closedir(dir);
  return removed;
}

// ---- the document

CDocument::CDocument() : m_Title("Untitled") {}

CDocument::~CDocument() = default;

void CDocument::SetPathName(const char* path, BOOL addToRecent) {
  if (!path || !*path) {
    m_PathName.RemoveAll();
    m_Title = "Untitled";
    return;
  }
  m_PathName = path;
  m_Title = GetFileNamePart(path);
  if (addToRecent) AddToRecentFileList(path);
}

BOOL CDocument::OnNewDocument() {
  DeleteContents();
  SetPathName(nullptr, FALSE);
  SetModifiedFlag(FALSE);
  return TRUE;
}

BOOL CDocument::OnOpenDocument(const char* path) {
  CFile file;
  int error = 0;
  if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite, &error)) {
    GetDocumentUi().ReportFileError(FormatByteString("Unable to open the file %s.", path));
    return FALSE;
  }
  DeleteContents();
  SetModifiedFlag(TRUE);  // dirty while it loads
  if (!ReadFile(file)) {
    ForgetFile();
    return FALSE;
  }
  SetModifiedFlag(FALSE);
  return TRUE;
}

BOOL CDocument::ReadFile(CFile& file) {
  BOOL taken = FALSE;
  try {
    CArchive ar(&file, CArchive::load, 4096);
    taken = Serialize(ar);
    ar.Close();
  } catch (const CException&) {
    taken = FALSE;
  } catch (const std::bad_alloc&) {
    taken = FALSE;
  }
  file.Abort();
  return taken;
}

void CDocument::ForgetFile() {
  // Whatever was read stays unbound: nothing may later save over the file.
  DeleteContents();
  SetPathName(nullptr, FALSE);
  SetModifiedFlag(FALSE);
}

BOOL CDocument::OnSaveDocument(const char* path) {
  m_SavingPath = path;
  int error = 0;
  BOOL saved = WriteFileSafely(
      path,
      [this](CArchive& ar) {
        try {
          return Serialize(ar);
        } catch (const std::bad_alloc&) {
          return FALSE;
        }
      },
      &error);
  m_SavingPath.RemoveAll();
  if (!saved) {
    OnSaveAbandoned();
    // The system's reason (a full disk, no right to write) tells the user
    // what to mend.
    GetDocumentUi().ReportFileError(
        error != 0 ? FormatByteString("Unable to save the file %s: %s.", path, std::strerror(error))
                   : FormatByteString("Unable to save the file %s.", path));
    return FALSE;
  }
  // What a killed save left beside the file goes now that a save worked.
  RemoveStaleTempFiles(FolderOfTarget(ResolveTarget(DiskPath(path)).c_str()).c_str());
  if (!OnSaveCommitted(path)) return FALSE;
  SetModifiedFlag(FALSE);
  return TRUE;
}

BOOL CDocument::OnSaveCommitted(const char*) { return TRUE; }

BOOL CDocument::SaveModified() {
  if (!IsModified()) return TRUE;
  switch (GetDocumentUi().AskSaveChanges(m_Title)) {
    case NoticeAnswer::Yes:
    case NoticeAnswer::Ok:
      return DoFileSave();
    case NoticeAnswer::No:
      return TRUE;
    default:
      return FALSE;
  }
}

BOOL CDocument::DoFileSave() { return DoSave(m_PathName.IsEmpty() ? nullptr : m_PathName.c_str()); }

BOOL CDocument::DoSave(const char* path, BOOL replace) {
  CByteString chosen;
  if (!path || !*path) {
    CByteString proposed = m_PathName.IsEmpty() ? m_Title : m_PathName;
    if (!GetDocumentUi().PromptSaveName(proposed, chosen) || chosen.IsEmpty()) return FALSE;
    path = chosen.c_str();
  }
  if (!OnSaveDocument(path)) return FALSE;
  if (replace) SetPathName(path);
  return TRUE;
}

BOOL CDocument::OpenDocumentFile(const char* path) {
  if (!SaveModified()) return FALSE;
  CByteString copy(path);  // the caller's text may belong to this document
  if (!OnOpenDocument(copy.c_str())) return FALSE;
  SetPathName(copy.c_str());
  return TRUE;
}

BOOL CDocument::NewDocumentFile() {
  if (!SaveModified()) return FALSE;
  return OnNewDocument();
}
