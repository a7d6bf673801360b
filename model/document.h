// The document base of the single-document program: a path, a title, a
// modified flag, and new, open and save. The questions it asks (a name to
// save under, whether to save changes) go through a service that the window
// answers with dialogs and a test or an unattended run answers by itself.
//
// Saving never destroys the previous file: the document is written to a
// temporary file beside it, flushed to the disk and renamed over it; only
// then is the document bound to the path and marked unmodified. A load that
// the document does not take (Serialize gives FALSE) fails the open, and the
// document is not bound to that path.
//
// User-interface thread only.
#pragma once

#include "foundation/bytestring.h"
#include "platform/archive.h"
#include "platform/types.h"
#include "platform/ui/presenter.h"

class CDocumentUi {
 public:
  virtual ~CDocumentUi() = default;
  // A path to save the document under, starting from the proposed one (the
  // document's path, or its title when it has none). FALSE when cancelled.
  virtual BOOL PromptSaveName(const CByteString& proposed, CByteString& chosen) = 0;
  // Whether to save the changes of the titled document: Yes, No or Cancel.
  virtual NoticeAnswer AskSaveChanges(const CByteString& title) = 0;
  // A file could not be opened or saved.
  virtual void ReportFileError(const CByteString& text) = 0;
};

// Answers without asking anyone: the save name set beforehand (none: the
// save is cancelled), and the answer set for saving changes (Yes by default,
// so an unattended run loses nothing). Errors are kept and also written to
// standard error.
class CHeadlessDocumentUi : public CDocumentUi {
 public:
  BOOL PromptSaveName(const CByteString& proposed, CByteString& chosen) override;
  NoticeAnswer AskSaveChanges(const CByteString& title) override;
  void ReportFileError(const CByteString& text) override;

  void SetSaveName(const char* path) { m_SaveName = path; }
  void SetSaveChangesAnswer(NoticeAnswer answer) { m_SaveChanges = answer; }
  int GetSaveNamePrompts() const { return m_SaveNamePrompts; }
  int GetSaveChangesQuestions() const { return m_SaveChangesQuestions; }
  const CByteString& GetLastError() const { return m_LastError; }
  int GetErrorCount() const { return m_Errors; }

 private:
  CByteString m_SaveName;
  NoticeAnswer m_SaveChanges = NoticeAnswer::Yes;
  int m_SaveNamePrompts = 0;
  int m_SaveChangesQuestions = 0;
  CByteString m_LastError;
  int m_Errors = 0;
};

// The service in force (platform/ui/services.h), else a process-wide
// headless one.
CDocumentUi& GetDocumentUi();

class CDocument {
 public:
  CDocument();
  virtual ~CDocument();
  CDocument(const CDocument&) = delete;
  CDocument& operator=(const CDocument&) = delete;

  const CByteString& GetPathName() const { return m_PathName; }
  // Binds the document to the path; the title becomes the path's file name.
  // An empty path unbinds it (title "Untitled").
  virtual void SetPathName(const char* path, BOOL addToRecent = TRUE);
  const CByteString& GetTitle() const { return m_Title; }
  void SetTitle(const char* title) { m_Title = title; }
  BOOL IsModified() const { return m_Modified; }
  void SetModifiedFlag(BOOL modified = TRUE) { m_Modified = modified ? TRUE : FALSE; }

  // Stores the document or loads it. Loading gives FALSE when the document
  // did not take the file (refused, damaged or cancelled).
  [[nodiscard]] virtual BOOL Serialize(CArchive& ar) = 0;
  // Empties the document.
  virtual void DeleteContents() {}

  // A new, empty, unmodified document without a path.
  virtual BOOL OnNewDocument();
  // Empties the document and loads the file. FALSE when the file cannot be
  // opened, reading it throws, or Serialize does not take it; the document
  // is then empty. The path is bound by the caller (OpenDocumentFile).
  virtual BOOL OnOpenDocument(const char* path);
  // Saves under the path (see above); FALSE, with the previous file intact
  // and the document still modified, when anything fails.
  [[nodiscard]] virtual BOOL OnSaveDocument(const char* path);
  // When modified: asks whether to save; Yes saves (FALSE when that fails),
  // No goes on, Cancel gives FALSE.
  virtual BOOL SaveModified();

  // Saves under the document's path, asking for a name when it has none;
  // a failure is told to the user here.
  BOOL DoFileSave();
  // Saves under the path, or asks for one when it is null or empty; with
  // the replace flag the document is bound to the path it was saved under.
  BOOL DoSave(const char* path, BOOL replace = TRUE);

  // What the program does to open a file or start a new document: asks to
  // save the changes first, then opens (binding the path only on success)
  // or makes a new document.
  BOOL OpenDocumentFile(const char* path);
  BOOL NewDocumentFile();

 protected:
  // The path a save is writing to while Serialize runs (also the file path
  // of the storing archive), empty otherwise.
  const CByteString& GetSavingPath() const { return m_SavingPath; }
  // Called after a save replaced the file, before the document is marked
  // unmodified; FALSE fails the save (the new file stays).
  virtual BOOL OnSaveCommitted(const char* path);
  // Called when a save failed (nothing was replaced).
  virtual void OnSaveAbandoned() {}
  // Called by SetPathName with addToRecent set.
  virtual void AddToRecentFileList(const char*) {}
  // Loads the open file through Serialize and closes it; FALSE when it was
  // not taken or reading it threw.
  BOOL ReadFile(CFile& file);
  // Empties the document and unbinds it from any path, unmodified.
  void ForgetFile();

 private:
  CByteString m_PathName;
  CByteString m_Title;
  CByteString m_SavingPath;
  BOOL m_Modified = FALSE;
};

// Writes a file safely: fills a temporary file beside the path through the
// writer (given a storing archive whose file path is the final path), flushes
// it, gives it the old file's permissions and renames it over the path (the
// target of a symbolic link, when the path is one). FALSE, with the previous
// file untouched and the temporary removed, when anything fails; `error`
// (when given) then holds the system's error number, 0 when none is known.
template <class Writer>
[[nodiscard]] BOOL WriteFileSafely(const char* path, Writer&& writer, int* error = nullptr);

// The prefix of the temporary files' names.
inline constexpr const char* kTempPrefix = ".~";

// The non-template core of WriteFileSafely. The temporary file, named
// ".~XXXXXX.tmp", is locked (flock, exclusive) from its creation until it
// has taken the target's place, so RemoveStaleTempFiles can tell it from
// one that a killed writer left.
class CSafeFileWriter {
 public:
  // FALSE when no temporary file can be made beside the path.
  BOOL Begin(const char* path);
  CFile& File() { return m_File; }
  // Flushes, renames over the target and closes; FALSE on any failure.
  BOOL Commit();
  // The error number of the failure, 0 when none is known.
  int GetError() const { return m_Error; }
  void SetError(int error) { m_Error = error; }
  // Removes the temporary file (when not committed).
  ~CSafeFileWriter();

 private:
  CFile m_File;
  CByteString m_Target;
  CByteString m_Temp;
  BOOL m_Committed = FALSE;
  int m_Error = 0;
};

// Removes the temporary files of CSafeFileWriter's naming in the folder that
// no writer holds any more (a writer killed while it wrote left them). One
// that is locked, or empty and made in the last minute (its writer may not
// have locked it yet), is left. The number removed.
int RemoveStaleTempFiles(const char* folder);

template <class Writer>
BOOL WriteFileSafely(const char* path, Writer&& writer, int* error) {
  CSafeFileWriter out;
  auto fail = [&](int why) {
    if (error) *error = why;
    return FALSE;
  };
  if (!out.Begin(path)) return fail(out.GetError());
  try {
    CArchive ar(&out.File(), CArchive::store, 4096);
    if (!writer(ar)) {
      ar.Abort();
      return fail(0);
    }
    ar.Close();
  } catch (const CFileException& e) {
    return fail(e.m_osError);
  } catch (const CException&) {
    return fail(0);
  }
  if (!out.Commit()) return fail(out.GetError());
  if (error) *error = 0;
  return TRUE;
}
