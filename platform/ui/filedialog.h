// The open and save file dialogs as a service. The window shows the
// desktop's dialog; without one, the headless service answers with the
// names a test or tool queued beforehand, and with Cancel once none is left,
// so nothing ever waits for a person. User-interface thread only.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/types.h"

struct CFileDialogRequest {
  BOOL Open = TRUE;  // FALSE: a save dialog
  std::string Title;
  // Pairs of a caption and its patterns, each followed by '|', the list
  // ending in "||" ("Text Files (*.txt)|*.txt|All Files (*.*)|*.*||").
  std::string Filter;
  std::string DefaultExtension;  // without the '.', appended to a name without one
  std::string InitialName;
  BOOL HideReadOnly = FALSE;
  BOOL OverwritePrompt = FALSE;  // a save dialog asks before naming an existing file
};

class CFileDialogService {
 public:
  virtual ~CFileDialogService() = default;
  // The chosen path; FALSE when the user cancelled.
  virtual BOOL AskFileName(const CFileDialogRequest& request, std::string& path) = 0;
};

class CHeadlessFileDialogs : public CFileDialogService {
 public:
  BOOL AskFileName(const CFileDialogRequest& request, std::string& path) override;

  // The answer of the next dialog (an empty path: Cancel).
  void QueueAnswer(const std::string& path) { m_Answers.push_back(path); }
  const std::vector<CFileDialogRequest>& Requests() const { return m_Requests; }

 private:
  std::deque<std::string> m_Answers;
  std::vector<CFileDialogRequest> m_Requests;
};

// The service in force (platform/ui/services.h), else a process-wide one
// that cancels every dialog and keeps nothing.
CFileDialogService& GetFileDialogs();
