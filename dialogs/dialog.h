// The dialog framework: a dialog's logic over its controls, reached by id.
//
// A dialog here is its logic only: members, data exchange, validation,
// enabling rules and handlers. It reaches its controls through
// CDialogControls, which the window's renderer implements over real widgets
// and CHeadlessControls (dialogs/headlesscontrols.h) implements in memory for
// the tests; both are built from the dialog's template in resources/.
//
// How a template is written (resources/):
// - Give the dialog's resource number and control ids names in
//   resources/ids.h (IDD_..., IDC_...).
// - Write its template in a file of its own (resources/startaddress.cpp is
//   the model): caption, size in dialog units, then sections top to bottom.
//   A section is a group box (GroupCaption) or plain rows; a row lists its
//   controls left to right: {id, kind, caption with its '&', limit, style,
//   width, height}. A label with an '&' names the field after it. The first
//   radio button of a group has kGroupStart. The last section is the button
//   row (.Buttons = TRUE) with OK (kind DefaultButton) and Cancel.
// - Give TabOrder only when it differs from the layout order.
// - Declare the template's function in resources/dialogs.h and list it in
//   AllDialogTemplates (resources/dialogs.cpp). resources_tests then checks
//   it: unique ids, mnemonics, radio groups, tab order.
//
// How a dialog is added (dialogs/):
// - Derive from CDialog (or CPropertyPage for a page of a sheet or wizard),
//   pass the resource number to the constructor, keep the values as plain
//   members (check boxes 0/1, radio groups the index, numbers, texts).
// - DoDataExchange exchanges each member with its control: DDX_Text with
//   DDV_MaxChars for texts, DDX_Text with DDV_MinMaxInt or DDV_MinMaxDWord
//   for numbers, DDX_Check, DDX_Radio (the group's first id), DDX_CBIndex.
// - Handlers: override OnNotify with a table of {code, id, &Class::Handler}
//   entries and DispatchNotify (dialogs/startaddressdlg.cpp is the model),
//   falling back to CDialog::OnNotify (OK and Cancel). OnInitDialog calls
//   the base first (it runs UpdateData(FALSE)); OnOK reads with
//   UpdateData(TRUE) and ends with EndDialog(IDOK) (the base does exactly
//   that). A dialog object may be copied: the copy has its values, not the
//   window.
// - Test it headless: CHeadlessDialog session(dialog) opens it over its
//   template; Type, Click and the getters play the user; Messages() holds
//   what the dialog showed. DoModal goes through the dialog runner
//   (dialogs/dialogrunner.h), which the window renders.
//
// Notifications: Changed when an edit's text changes (typed or set by the
// logic, as edit controls report both), Clicked when the user clicks a
// button, check box or radio button (setting a check does not click),
// SelChanged when the user picks a combo box item or a list row,
// DoubleClicked on a list row, DeleteKey in a list. None arrives before
// OnInitDialog has returned; those raised while UpdateData(FALSE) writes the
// controls are handed over after it has finished, so a handler never reads
// half-written fields.
//
// User-interface thread only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dialogs/dialogrunner.h"
#include "foundation/bytestring.h"
#include "platform/types.h"
#include "platform/ui/presenter.h"
#include "resources/dialogtemplate.h"

enum class Notify { Clicked, Changed, SelChanged, DoubleClicked, DeleteKey };

enum class ColumnAlign { Left, Right, Centre };

// What a dialog's logic can do with its controls. Unknown ids are a fault of
// the logic: the headless set throws std::out_of_range, the renderer ignores
// them.
class CDialogControls {
 public:
  virtual ~CDialogControls() = default;

  virtual BOOL HasControl(int id) const = 0;
  // Texts are the program's bytes (UTF-8). An edit's text, or the caption of
  // a label or button (with its '&').
  virtual std::string GetText(int id) const = 0;
  virtual void SetText(int id, std::string_view text) = 0;
  virtual BOOL IsEnabled(int id) const = 0;
  virtual void Enable(int id, BOOL enable) = 0;
  virtual BOOL IsVisible(int id) const = 0;
  virtual void Show(int id, BOOL show) = 0;
  // 0 unchecked, 1 checked, for check boxes and radio buttons.
  virtual int GetCheck(int id) const = 0;
  virtual void SetCheck(int id, int check) = 0;
  virtual void SetReadOnly(int id, BOOL readOnly) = 0;
  virtual BOOL IsReadOnly(int id) const = 0;
  // Gives the control the focus; an edit's text is selected.
  virtual void SetFocus(int id) = 0;
  virtual int GetFocus() const = 0;  // 0: none of the dialog's

  // The dialog's caption.
  virtual std::string GetCaption() const = 0;
  virtual void SetCaption(std::string_view caption) = 0;

  // List views.
  virtual void InsertColumn(int id, int column, std::string_view title, int widthPixels,
                            ColumnAlign align) = 0;
  // Inserts a row at `row` (clamped to the count) with the first column's
  // text; returns its index.
  virtual int InsertItem(int id, int row, std::string_view text) = 0;
  virtual void SetItemText(int id, int row, int column, std::string_view text) = 0;
  virtual std::string GetItemText(int id, int row, int column) const = 0;
  virtual void DeleteItem(int id, int row) = 0;
  virtual void DeleteAllItems(int id) = 0;
  virtual int GetItemCount(int id) const = 0;
  // The selected row (list views) or item (combo boxes); -1 for none.
  virtual int GetSelection(int id) const = 0;
  virtual void SetSelection(int id, int index) = 0;

  // Combo boxes.
  virtual int AddString(int id, std::string_view text) = 0;
  virtual void ResetContent(int id) = 0;

  // Shows the first pop-up of the menu resource with its top-left corner at
  // the control's bottom-left corner; the command picked, 0 for none.
  virtual unsigned int TrackPopupMenu(int anchorId, unsigned int menuId) = 0;

  // A message box owned by the dialog.
  virtual NoticeAnswer ShowMessage(std::string_view text, NoticeButtons buttons, NoticeIcon icon) = 0;

  // Ends the modal run with the result.
  virtual void EndDialog(int result) = 0;
};

class CDialog;

// A control of the dialog by id, for the logic's convenience.
class CDlgItem {
 public:
  CDlgItem(CDialogControls* controls, int id) : m_Controls(controls), m_Id(id) {}
  void EnableWindow(BOOL enable = TRUE) { m_Controls->Enable(m_Id, enable); }
  BOOL IsWindowEnabled() const { return m_Controls->IsEnabled(m_Id); }
  void ShowWindow(BOOL show) { m_Controls->Show(m_Id, show); }
  void SetWindowText(std::string_view text) { m_Controls->SetText(m_Id, text); }
  std::string GetWindowText() const { return m_Controls->GetText(m_Id); }
  int GetCheck() const { return m_Controls->GetCheck(m_Id); }
  void SetCheck(int check) { m_Controls->SetCheck(m_Id, check); }
  void SetReadOnly(BOOL readOnly = TRUE) { m_Controls->SetReadOnly(m_Id, readOnly); }
  void SetFocus() { m_Controls->SetFocus(m_Id); }
  int GetId() const { return m_Id; }

 private:
  CDialogControls* m_Controls;
  int m_Id;
};

// The data exchange of one UpdateData call. A failed check has shown its
// prompt and put the focus on the field; Fail() then ends the exchange.
class CDataExchange {
 public:
  CDataExchange(CDialog& dialog, BOOL saveAndValidate)
      : m_pDlgWnd(&dialog), m_bSaveAndValidate(saveAndValidate) {}
  CDialog* m_pDlgWnd;
  BOOL m_bSaveAndValidate;
  int m_idLastControl = 0;  // the field the checks that follow speak of

  // Remembers the field for the checks that follow.
  void PrepareCtrl(int id) { m_idLastControl = id; }
  // Shows nothing more: gives the focus to the last field and ends the
  // exchange (UpdateData returns FALSE).
  [[noreturn]] void Fail();
};

// The framework's standard prompts.
inline constexpr const char* kPromptIntegerRange = "Please enter an integer between %1 and %2.";
inline constexpr const char* kPromptMaxChars = "Please enter no more than %1 characters.";
inline constexpr const char* kPromptInteger = "Please enter an integer.";
inline constexpr const char* kPromptPositiveInteger = "Please enter a positive integer.";

// Exchange functions. Texts are CByteString or std::string; on saving, a
// number that does not parse shows "Please enter an integer." (int) or
// "Please enter a positive integer." (DWORD) and fails.
void DDX_Text(CDataExchange* pDX, int id, CByteString& value);
void DDX_Text(CDataExchange* pDX, int id, std::string& value);
void DDX_Text(CDataExchange* pDX, int id, int& value);
void DDX_Text(CDataExchange* pDX, int id, DWORD& value);
// Check boxes: 0 or 1.
void DDX_Check(CDataExchange* pDX, int id, int& value);
// A radio group by its first button: the index of the checked button, -1
// for none.
void DDX_Radio(CDataExchange* pDX, int firstId, int& value);
// A combo box's selected item, -1 for none.
void DDX_CBIndex(CDataExchange* pDX, int id, int& value);
// Validation, after the DDX_Text of the same field.
void DDV_MaxChars(CDataExchange* pDX, const CByteString& value, int maxChars);
void DDV_MaxChars(CDataExchange* pDX, const std::string& value, int maxChars);
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minValue, int maxValue);
void DDV_MinMaxDWord(CDataExchange* pDX, DWORD value, DWORD minValue, DWORD maxValue);

// One line of a dialog's table of handlers.
template <class D>
struct CNotifyEntry {
  Notify Code;
  int Id;
  void (D::*Handler)();
};

// Runs the handler the table names for the notification; FALSE when none.
template <class D, std::size_t N>
BOOL DispatchNotify(D* dialog, const CNotifyEntry<D> (&map)[N], int id, Notify code) {
  for (const CNotifyEntry<D>& entry : map) {
    if (entry.Code == code && entry.Id == id) {
      (dialog->*entry.Handler)();
      return TRUE;
    }
  }
  return FALSE;
}

// Replaces %1, %2 ... in the prompt with the arguments.
std::string FormatPrompt(std::string_view prompt, const std::vector<std::string>& args);

class CDialog {
 public:
  // std::logic_error when there is no template of that number.
  explicit CDialog(UINT templateId);
  explicit CDialog(const CDialogTemplate& dialogTemplate);
  virtual ~CDialog();
  // Copies the template only: the copy is not bound to any controls.
  CDialog(const CDialog& other) : m_pTemplate(other.m_pTemplate) {}
  CDialog& operator=(const CDialog& other);

  const CDialogTemplate& GetTemplate() const { return *m_pTemplate; }
  UINT GetTemplateId() const { return m_pTemplate->Id; }

  // Runs the dialog modally through the dialog runner: IDOK, IDCANCEL or
  // what the logic gave EndDialog.
  virtual int DoModal();

  // ---- for the renderer and the headless control set
  // Binds the controls (null: unbinds); the dialog then opens with
  // RunInitDialog. The controls outlive the binding.
  void Attach(CDialogControls* controls);
  CDialogControls* GetControls() const { return m_pControls; }
  // OnInitDialog, then notifications are delivered.
  BOOL RunInitDialog();
  // A control's notification, from the widgets (see the header's note).
  void RaiseNotify(int id, Notify code);
  // Whether EndDialog was called, and with what.
  BOOL IsEnded() const { return m_bEnded; }
  int GetResult() const { return m_nResult; }

  // ---- for the logic
  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  virtual void DoDataExchange(CDataExchange*) {}
  // TRUE: controls to members, with validation (FALSE when a check failed:
  // its prompt was shown and the focus is on the field); FALSE: members to
  // controls. FALSE without controls.
  BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
  void EndDialog(int result);

  CDlgItem GetDlgItem(int id) { return CDlgItem(m_pControls, id); }
  std::string GetDlgItemText(int id) const { return m_pControls->GetText(id); }
  void SetDlgItemText(int id, std::string_view text) { m_pControls->SetText(id, text); }
  void SetWindowText(std::string_view caption) { m_pControls->SetCaption(caption); }
  NoticeAnswer MessageBox(std::string_view text, NoticeButtons buttons = NoticeButtons::Ok,
                          NoticeIcon icon = NoticeIcon::Exclamation);
  BOOL IsWindowOpen() const { return m_pControls != nullptr; }

 protected:
  // A notification for the logic; TRUE when handled. The base clicks OK
  // (OnOK) and Cancel (OnCancel).
  virtual BOOL OnNotify(int id, Notify code);

 private:
  const CDialogTemplate* m_pTemplate;
  CDialogControls* m_pControls = nullptr;
  BOOL m_bInitDone = FALSE;
  int m_nWriting = 0;  // depth of UpdateData(FALSE)
  std::vector<std::pair<int, Notify>> m_Held;
  BOOL m_bEnded = FALSE;
  int m_nResult = 0;
};
