#include "shell/wizardcmd.h"

#include <string>

#include "dialogs/startaddressdlg.h"
#include "dialogs/wizard.h"
#include "foundation/notices.h"
#include "model/zeldoc.h"

namespace {

class CDocumentProject : public CWizardProject {
 public:
  explicit CDocumentProject(CZelDoc& doc) : m_Doc(doc) {}
  CProjectProperties& Properties() override { return *m_Doc.GetProperties(); }
  LONG AddStartingAddress(CStartAddressDlg& carrier) override { return m_Doc.AddStartingAddress(carrier); }

 private:
  CZelDoc& m_Doc;
};

// "saved" only for a project the wizard made and saved: a cancelled wizard
// leaves a new project that is not modified, and a scheduler must not read
// that as saved.
void RecordScheduledResult(const CZelDoc& doc, BOOL saved) {
  if (g_pNoticeService == nullptr) return;
  g_pNoticeService->SetScheduledRunProject(doc.GetPathName());
  g_pNoticeService->SetScheduledRunResult(CByteString(saved && !doc.IsModified() ? "saved" : "canceled"), 0);
}

}  // namespace

BOOL RunNewProjectWizard(CZelDoc& doc) {
  BOOL saved = FALSE;
  if (doc.NewDocumentFile()) {
    CDocumentProject project(doc);
    CWizSheet sheet(project);
    sheet.m_Page2.m_nDepth = 3;
    if (sheet.DoModal() == ID_WIZFINISH) {
      const std::string title = WizardProjectTitle(sheet.m_Page2.m_strAddress.GetText());
      doc.SetTitle(title.c_str());
      saved = doc.DoSave(nullptr);
    } else {
      doc.OnNewDocument();
    }
  }
  RecordScheduledResult(doc, saved);
  return saved;
}
