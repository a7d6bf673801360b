#include "model/document.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "foundation/files.h"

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
  std::fprintf(stderr, "netcrane: %s\n", text.c_str());
}

namespace {

CDocumentUi* g_pDocumentUi = nullptr;

CHeadlessDocumentUi& DefaultDocumentUi() {
  static CHeadlessDocumentUi ui;
  return ui;
}

}  // namespace

CDocumentUi& GetDocumentUi() { return g_pDocumentUi ? *g_pDocumentUi : DefaultDocumentUi(); }
void SetDocumentUi(CDocumentUi* ui) { g_pDocumentUi = ui; }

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

}  // namespace

BOOL CSafeFileWriter::Begin(const char* path) {
  if (!path || !*path) return FALSE;
  std::string target = ResolveTarget(DiskPath(path));
  m_Target = target.c_str();
  CByteString folder = GetDirectoryPart(m_Target.c_str());
  if (folder.Equals(m_Target.c_str())) folder = ".";
  m_Temp = MakeTempFileName(".~", folder.c_str());
  if (m_Temp.IsEmpty()) return FALSE;
  if (!m_File.Open(m_Temp.c_str(), CFile::modeWrite | CFile::shareExclusive)) {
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
    m_File.Close();
  } catch (const CException&) {
    return FALSE;
  }
  if (::rename(m_Temp.c_str(), m_Target.c_str()) != 0) return FALSE;
  m_Committed = TRUE;
  return TRUE;
}

CSafeFileWriter::~CSafeFileWriter() {
  m_File.Abort();
  if (!m_Committed && !m_Temp.IsEmpty()) ::unlink(m_Temp.c_str());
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
  BOOL saved = WriteFileSafely(path, [this](CArchive& ar) {
    try {
      return Serialize(ar);
    } catch (const std::bad_alloc&) {
      return FALSE;
    }
  });
  m_SavingPath.RemoveAll();
  if (!saved) {
    OnSaveAbandoned();
    GetDocumentUi().ReportFileError(FormatByteString("Unable to save the file %s.", path));
    return FALSE;
  }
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
