// Property sheets and wizards over the dialog framework (dialogs/dialog.h).
//
// A sheet holds pages; each page is a CDialog of its own template, created
// (its controls made and OnInitDialog run) the first time it becomes active,
// so a page never shown keeps the values its owner set. A page is left
// through OnKillActive (its data exchange by default): a failed check keeps
// the page. In a sheet, OK runs OnKillActive on the active page and then
// OnOK on every page created, and ends with IDOK; Cancel ends with IDCANCEL.
// In a wizard, Next and Back ask the page (OnWizardNext, OnWizardBack: 0
// goes to the neighbour, -1 stays, a template id goes to that page) and
// Finish asks OnWizardFinish; the sheet then ends with ID_WIZFINISH. The
// active page sets the wizard's buttons in OnSetActive (SetWizardButtons).
//
// The window's renderer and the headless sheet (dialogs/headlesscontrols.h)
// implement CSheetHost; the pages' logic is the same for both.
// User-interface thread only.
#pragma once

#include <string>
#include <vector>

#include "dialogs/dialog.h"
#include "resources/ids.h"

// Wizard buttons (SetWizardButtons).
inline constexpr DWORD PSWIZB_BACK = 0x1;
inline constexpr DWORD PSWIZB_NEXT = 0x2;
inline constexpr DWORD PSWIZB_FINISH = 0x4;
inline constexpr DWORD PSWIZB_DISABLEDFINISH = 0x8;

class CPropertySheet;

class CPropertyPage : public CDialog {
 public:
  using CDialog::CDialog;

  CPropertySheet* GetSheet() const { return m_pSheet; }
  // The tab's title: the template's caption.
  std::string GetTitle() const { return GetTemplate().Caption; }

  virtual BOOL OnSetActive() { return TRUE; }
  // FALSE keeps the page active.
  virtual BOOL OnKillActive() { return UpdateData(TRUE); }
  virtual LRESULT OnWizardNext() { return 0; }
  virtual LRESULT OnWizardBack() { return 0; }
  // FALSE keeps the wizard open.
  virtual BOOL OnWizardFinish() { return TRUE; }
  // A page's OK and Cancel do not end anything: the sheet does.
  void OnOK() override {}
  void OnCancel() override {}

 private:
  friend class CPropertySheet;
  CPropertySheet* m_pSheet = nullptr;
  BOOL m_bCreated = FALSE;
};

// What the window (or the headless sheet) does for a sheet.
class CSheetHost {
 public:
  virtual ~CSheetHost() = default;
  // Makes the page's controls from its template, hidden; they live as long
  // as the host.
  virtual CDialogControls* CreatePage(CPropertyPage& page, int index) = 0;
  virtual void ShowPage(int index) = 0;
  virtual void SetWizardButtons(DWORD flags) = 0;
  virtual void EndSheet(int result) = 0;
};

class CPropertySheet {
 public:
  explicit CPropertySheet(std::string caption) : m_Caption(std::move(caption)) {}
  virtual ~CPropertySheet() = default;
  CPropertySheet(const CPropertySheet&) = delete;
  CPropertySheet& operator=(const CPropertySheet&) = delete;

  // Pages are not owned; add them in tab order before DoModal.
  void AddPage(CPropertyPage* page);
  void SetWizardMode() { m_bWizard = TRUE; }
  BOOL IsWizard() const { return m_bWizard; }
  const std::string& GetCaption() const { return m_Caption; }
  int GetPageCount() const { return static_cast<int>(m_Pages.size()); }
  CPropertyPage* GetPage(int index) const { return m_Pages.at(static_cast<std::size_t>(index)); }
  int GetActiveIndex() const { return m_nActive; }
  CPropertyPage* GetActivePage() const { return m_nActive < 0 ? nullptr : GetPage(m_nActive); }
  // The page with the template id; -1 when none.
  int FindPage(UINT templateId) const;

  // Runs the sheet modally through the dialog runner.
  virtual int DoModal();

  // Leaves the active page (FALSE when it refuses) and activates another.
  BOOL SetActivePage(int index);
  void SetWizardButtons(DWORD flags);
  DWORD GetWizardButtons() const { return m_nWizardButtons; }

  // ---- for the renderer and the headless sheet
  // Binds the host and activates the first page.
  void Open(CSheetHost* host);
  void Close() { m_pHost = nullptr; }
  void PressOK();
  void PressCancel();
  void PressNext();
  void PressBack();
  void PressFinish();
  BOOL IsEnded() const { return m_bEnded; }
  int GetResult() const { return m_nResult; }

 private:
  void Activate(int index);
  void End(int result);
  void Follow(LRESULT answer, int neighbour);

  std::string m_Caption;
  std::vector<CPropertyPage*> m_Pages;
  BOOL m_bWizard = FALSE;
  CSheetHost* m_pHost = nullptr;
  int m_nActive = -1;
  DWORD m_nWizardButtons = 0;
  BOOL m_bEnded = FALSE;
  int m_nResult = 0;
};
