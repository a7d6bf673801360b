// The controls of a dialog in memory, built from its template, for tests:
// a test opens a dialog over them, types into fields, clicks buttons, and
// reads captions, enabled states and the messages the dialog showed.
//
// The set behaves as the window's controls do where the logic can tell: an
// edit takes no more than its limit and a digits-only edit no non-digit when
// typed (the logic may still set any text); typing into a disabled, hidden
// or read-only edit, or clicking a disabled or hidden control, does nothing;
// clicking a radio button checks it and clears the others of its group,
// clicking a check box toggles it; every change of an edit's text raises
// Changed. A control the template lacks is a fault of the logic and throws
// std::out_of_range.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/dialog.h"
#include "dialogs/propertysheet.h"

class CHeadlessControls : public CDialogControls {
 public:
  struct CMessage {
    std::string Text;
    NoticeButtons Buttons;
    NoticeIcon Icon;
  };

  // The dialog is told of changes and clicks; it may be null (a set that
  // only holds the controls).
  CHeadlessControls(const CDialogTemplate& dialogTemplate, CDialog* dialog);

  // ---- the user
  // Replaces the edit's text as typing would (see above). FALSE when the
  // edit takes no typing now.
  BOOL Type(int id, std::string_view text);
  // FALSE when the control cannot be clicked now.
  BOOL Click(int id);
  // Picks a combo box item or a list row, as the user would.
  BOOL Select(int id, int index);
  BOOL DoubleClick(int id, int row);
  BOOL PressDelete(int id);
  // Answers of the next message boxes; none left: the safe answer.
  void QueueAnswer(NoticeAnswer answer) { m_Answers.push_back(answer); }
  const std::vector<CMessage>& Messages() const { return m_Messages; }
  // The command the next pop-up menu picks (0: it is dismissed); none
  // queued: dismissed. Menus() holds the menus shown.
  void QueueMenuPick(unsigned int command) { m_MenuPicks.push_back(command); }
  const std::vector<unsigned int>& Menus() const { return m_Menus; }
  BOOL IsEnded() const { return m_bEnded; }
  int GetResult() const { return m_nResult; }
  // The caption as it shows, without its '&' marks.
  std::string ShownText(int id) const { return StripMnemonic(GetText(id)); }
  int GetLimit(int id) const;

  // ---- CDialogControls
  BOOL HasControl(int id) const override { return m_Controls.count(id) != 0; }
  std::string GetText(int id) const override { return At(id).Text; }
  void SetText(int id, std::string_view text) override;
  BOOL IsEnabled(int id) const override { return At(id).Enabled; }
  void Enable(int id, BOOL enable) override { At(id).Enabled = enable ? TRUE : FALSE; }
  BOOL IsVisible(int id) const override { return At(id).Visible; }
  void Show(int id, BOOL show) override { At(id).Visible = show ? TRUE : FALSE; }
  int GetCheck(int id) const override { return At(id).Check; }
  void SetCheck(int id, int check) override { At(id).Check = check; }
  void SetReadOnly(int id, BOOL readOnly) override { At(id).ReadOnly = readOnly ? TRUE : FALSE; }
  BOOL IsReadOnly(int id) const override { return At(id).ReadOnly; }
  void SetFocus(int id) override;
  int GetFocus() const override { return m_nFocus; }
  std::string GetCaption() const override { return m_Caption; }
  void SetCaption(std::string_view caption) override { m_Caption = caption; }
  void InsertColumn(int id, int column, std::string_view title, int widthPixels, ColumnAlign align) override;
  int InsertItem(int id, int row, std::string_view text) override;
  void SetItemText(int id, int row, int column, std::string_view text) override;
  std::string GetItemText(int id, int row, int column) const override;
  void DeleteItem(int id, int row) override;
  void DeleteAllItems(int id) override;
  int GetItemCount(int id) const override { return static_cast<int>(At(id).Rows.size()); }
  int GetSelection(int id) const override { return At(id).Selection; }
  void SetSelection(int id, int index) override;
  int AddString(int id, std::string_view text) override;
  void ResetContent(int id) override;
  unsigned int TrackPopupMenu(int anchorId, unsigned int menuId) override;
  NoticeAnswer ShowMessage(std::string_view text, NoticeButtons buttons, NoticeIcon icon) override;
  void EndDialog(int result) override;

  struct CColumn {
    std::string Title;
    int Width = 0;
    ColumnAlign Align = ColumnAlign::Left;
  };
  const std::vector<CColumn>& Columns(int id) const { return At(id).Columns; }

 private:
  struct CControl {
    const CControlTemplate* Template = nullptr;
    std::string Text;
    BOOL Enabled = TRUE;
    BOOL Visible = TRUE;
    BOOL ReadOnly = FALSE;
    int Check = 0;
    int Selection = -1;
    std::vector<CColumn> Columns;
    std::vector<std::vector<std::string>> Rows;  // list rows, or combo items (one column)
  };
  CControl& At(int id);
  const CControl& At(int id) const;
  BOOL Usable(const CControl& control) const;

  const CDialogTemplate& m_Template;
  CDialog* m_pDialog;
  std::map<int, CControl> m_Controls;
  std::string m_Caption;
  int m_nFocus = 0;
  std::deque<NoticeAnswer> m_Answers;
  std::deque<unsigned int> m_MenuPicks;
  std::vector<unsigned int> m_Menus;
  std::vector<CMessage> m_Messages;
  BOOL m_bEnded = FALSE;
  int m_nResult = 0;
};

// A dialog opened over headless controls: binds them and runs OnInitDialog.
// The dialog is unbound again when the session ends.
class CHeadlessDialog {
 public:
  explicit CHeadlessDialog(CDialog& dialog);
  ~CHeadlessDialog();
  CHeadlessDialog(const CHeadlessDialog&) = delete;
  CHeadlessDialog& operator=(const CHeadlessDialog&) = delete;

  CHeadlessControls& Controls() { return m_Controls; }
  CHeadlessControls* operator->() { return &m_Controls; }

 private:
  CDialog& m_Dialog;
  CHeadlessControls m_Controls;
};

// A property sheet or wizard opened over headless pages.
class CHeadlessSheet : public CSheetHost {
 public:
  explicit CHeadlessSheet(CPropertySheet& sheet);
  ~CHeadlessSheet() override;

  // The page's controls; null when it was never created.
  CHeadlessControls* Page(int index);
  CHeadlessControls* ActivePage() { return Page(m_Sheet.GetActiveIndex()); }
  int ShownPage() const { return m_nShown; }
  DWORD WizardButtons() const { return m_nButtons; }
  BOOL IsEnded() const { return m_bEnded; }
  int GetResult() const { return m_nResult; }

  CDialogControls* CreatePage(CPropertyPage& page, int index) override;
  void ShowPage(int index) override { m_nShown = index; }
  void SetWizardButtons(DWORD flags) override { m_nButtons = flags; }
  void EndSheet(int result) override;

 private:
  CPropertySheet& m_Sheet;
  std::map<int, std::unique_ptr<CHeadlessControls>> m_Pages;
  int m_nShown = -1;
  DWORD m_nButtons = 0;
  BOOL m_bEnded = FALSE;
  int m_nResult = 0;
};
