/*
 * Answers file dialogs from a queue or with Cancel, unless a service is installed.
 */
#include "platform/ui/filedialog.h"

#include "platform/ui/services.h"

namespace {

class CCancelAll : public CFileDialogService {
 public:
  BOOL AskFileName(const CFileDialogRequest&, std::string&) override { return FALSE; }
};

}  // namespace

BOOL CHeadlessFileDialogs::AskFileName(const CFileDialogRequest& request, std::string& path) {
  m_Requests.push_back(request);
  if (m_Answers.empty()) return FALSE;
  path = m_Answers.front();
  m_Answers.pop_front();
  // A queued empty path is Cancel, but unlike an empty queue it has overwritten the caller's path.
  return path.empty() ? FALSE : TRUE;
}

CFileDialogService& GetFileDialogs() {
  static CCancelAll none;
  CFileDialogService* dialogs = GetUiServices().FileDialogs;
  return dialogs != nullptr ? *dialogs : none;
}
