/*
 * Moves a sheet or wizard between its pages and ends it, leaving the display to the host. Every
 * page change goes through Activate, which creates a page on its first visit. The Press functions
 * do nothing without a host or once the sheet has ended, so a late click cannot end it twice.
 */
#include "dialogs/propertysheet.h"

#include <stdexcept>

void CPropertySheet::AddPage(CPropertyPage* page) {
  page->m_pSheet = this;
  m_Pages.push_back(page);
}

int CPropertySheet::FindPage(UINT templateId) const {
  for (std::size_t i = 0; i < m_Pages.size(); ++i)
    if (m_Pages[i]->GetTemplateId() == templateId) return static_cast<int>(i);
  return -1;
}

int CPropertySheet::DoModal() { return GetDialogRunner().RunSheet(*this); }

void CPropertySheet::Open(CSheetHost* host) {
  m_pHost = host;
  m_bEnded = FALSE;
  m_nResult = 0;
  m_nActive = -1;
  // Clearing the flags makes each page take controls from the new host when a sheet is opened
  // again.
  for (CPropertyPage* page : m_Pages) page->m_bCreated = FALSE;
  if (m_Pages.empty()) throw std::logic_error("a property sheet without pages");
  Activate(0);
}

void CPropertySheet::Activate(int index) {
  CPropertyPage& page = *GetPage(index);
  m_nActive = index;
  if (!page.m_bCreated) {
    // The controls must be attached before RunInitDialog fills them.
    page.Attach(m_pHost->CreatePage(page, index));
    page.m_bCreated = TRUE;
    page.RunInitDialog();
  }
  page.OnSetActive();
  m_pHost->ShowPage(index);
}

BOOL CPropertySheet::SetActivePage(int index) {
  if (index < 0 || index >= GetPageCount()) return FALSE;
  if (m_pHost == nullptr) return FALSE;
  // Choosing the page already active succeeds without running its checks.
  if (index == m_nActive) return TRUE;
  if (CPropertyPage* active = GetActivePage(); active != nullptr && !active->OnKillActive()) return FALSE;
  Activate(index);
  return TRUE;
}

void CPropertySheet::SetWizardButtons(DWORD flags) {
  m_nWizardButtons = flags;
  if (m_pHost != nullptr) m_pHost->SetWizardButtons(flags);
}

void CPropertySheet::End(int result) {
  m_bEnded = TRUE;
  m_nResult = result;
  if (m_pHost != nullptr) m_pHost->EndSheet(result);
}

void CPropertySheet::PressOK() {
  if (m_pHost == nullptr || m_bEnded) return;
  if (CPropertyPage* active = GetActivePage(); active != nullptr && !active->OnKillActive()) return;
  for (CPropertyPage* page : m_Pages)
    if (page->m_bCreated) page->OnOK();
  End(IDOK);
}

void CPropertySheet::PressCancel() {
  if (m_pHost == nullptr || m_bEnded) return;
  for (CPropertyPage* page : m_Pages)
    if (page->m_bCreated) page->OnCancel();
  End(IDCANCEL);
}

// Turns a page's answer into a move. An unknown template id gives -1 from FindPage and stays, as
// does Back on page 0, whose neighbour is -1.
void CPropertySheet::Follow(LRESULT answer, int neighbour) {
  if (answer == -1) return;
  int target = neighbour;
  if (answer != 0) target = FindPage(static_cast<UINT>(answer));
  if (target < 0 || target >= GetPageCount()) return;
  Activate(target);
}

void CPropertySheet::PressNext() {
  CPropertyPage* active = GetActivePage();
  if (m_pHost == nullptr || m_bEnded || active == nullptr || !(m_nWizardButtons & PSWIZB_NEXT)) return;
  // The page's fields are checked and stored before OnWizardNext chooses the target.
  if (!active->OnKillActive()) return;
  Follow(active->OnWizardNext(), m_nActive + 1);
}

void CPropertySheet::PressBack() {
  CPropertyPage* active = GetActivePage();
  if (m_pHost == nullptr || m_bEnded || active == nullptr || !(m_nWizardButtons & PSWIZB_BACK)) return;
  // Back leaves the page without checking it, as the framework does.
  Follow(active->OnWizardBack(), m_nActive - 1);
}

void CPropertySheet::PressFinish() {
  CPropertyPage* active = GetActivePage();
  if (m_pHost == nullptr || m_bEnded || active == nullptr || !(m_nWizardButtons & PSWIZB_FINISH)) return;
  // OnKillActive is not called here, so the page's own OnWizardFinish decides whether its fields
  // are read.
  if (!active->OnWizardFinish()) return;
  End(ID_WIZFINISH);
}
