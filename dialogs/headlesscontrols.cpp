/*
 * Holds a dialog's controls as map entries keyed by id and plays both the user and the window.
 * User actions change the stored state first and then notify the dialog, whose handlers read and
 * write the same entries. Message boxes and menus never wait: they are recorded and answered from
 * queues the test fills beforehand. The session classes at the end bind these controls to a dialog
 * or a sheet's pages and unbind them on destruction.
 */
#include "dialogs/headlesscontrols.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

// Entries point into the template and the set keeps a reference to it, so the template must
// outlive the set. A group box gets an entry with a null Template: it has text and state but
// refuses typing and clicks.
CHeadlessControls::CHeadlessControls(const CDialogTemplate& dialogTemplate, CDialog* dialog)
    : m_Template(dialogTemplate), m_pDialog(dialog), m_Caption(dialogTemplate.Caption) {
  for (const CSectionTemplate& section : dialogTemplate.Sections) {
    if (section.GroupId != 0)
      m_Controls[section.GroupId].Text = section.GroupCaption ? section.GroupCaption : "";
    for (const CRowTemplate& row : section.Rows) {
      for (const CControlTemplate& t : row.Controls) {
        // Controls with id 0 get no entry, so several of them do not count as duplicates.
        if (t.Id == 0) continue;
        if (m_Controls.count(t.Id) != 0)
          throw std::logic_error("dialog " + std::to_string(dialogTemplate.Id) + " has control " +
                                 std::to_string(t.Id) + " twice");
        CControl& c = m_Controls[t.Id];
        c.Template = &t;
        c.Text = t.Caption;
        c.Enabled = (t.Style & kDisabled) ? FALSE : TRUE;
        c.Visible = (t.Style & kHidden) ? FALSE : TRUE;
        c.ReadOnly = (t.Kind == ControlKind::ReadOnlyEdit || (t.Style & kReadOnly)) ? TRUE : FALSE;
      }
    }
  }
}

// Uses find rather than operator[], which would quietly create a control the template lacks.
CHeadlessControls::CControl& CHeadlessControls::At(int id) {
  auto it = m_Controls.find(id);
  if (it == m_Controls.end())
    throw std::out_of_range("dialog " + std::to_string(m_Template.Id) + " has no control " +
                            std::to_string(id));
  return it->second;
}

const CHeadlessControls::CControl& CHeadlessControls::At(int id) const {
  return const_cast<CHeadlessControls*>(this)->At(id);
}

int CHeadlessControls::GetLimit(int id) const {
  const CControl& c = At(id);
  return c.Template != nullptr ? c.Template->Limit : 0;
}

BOOL CHeadlessControls::Usable(const CControl& control) const { return control.Enabled && control.Visible; }

// The text is stored before Changed is raised, so the handler reads the new one. Equal text
// returns early, which also stops a handler that writes the same text back from recursing.
void CHeadlessControls::SetText(int id, std::string_view text) {
  CControl& c = At(id);
  if (c.Text == text) return;
  c.Text = text;
  if (c.Template != nullptr && IsEditKind(c.Template->Kind) && m_pDialog != nullptr)
    m_pDialog->RaiseNotify(id, Notify::Changed);
}

// Filters first and cuts to the limit afterwards, so dropped characters do not use up room: in a
// digits edit with limit 3, "1a234" becomes "1234" and then "123". A refused edit keeps its text
// and does not take the focus.
BOOL CHeadlessControls::Type(int id, std::string_view text) {
  CControl& c = At(id);
  if (c.Template == nullptr || !IsEditKind(c.Template->Kind) || !Usable(c) || c.ReadOnly) return FALSE;
  std::string typed;
  for (char ch : text) {
    // The cast matters because isdigit is undefined for negative char values.
    if (c.Template->Kind == ControlKind::DigitsEdit && !std::isdigit(static_cast<unsigned char>(ch)))
      continue;
    if (c.Template->Kind != ControlKind::MultiLineEdit && (ch == '\r' || ch == '\n')) continue;
    typed += ch;
  }
  if (c.Template->Limit > 0 && typed.size() > static_cast<std::size_t>(c.Template->Limit))
    typed.resize(static_cast<std::size_t>(c.Template->Limit));
  m_nFocus = id;
  SetText(id, typed);
  return TRUE;
}

// The check moves before Clicked is raised, so a handler that calls UpdateData(TRUE) gets the new
// state. Kinds other than radio buttons, check boxes and push buttons return FALSE.
BOOL CHeadlessControls::Click(int id) {
  CControl& c = At(id);
  if (!Usable(c) || c.Template == nullptr) return FALSE;
  switch (c.Template->Kind) {
    case ControlKind::RadioButton: {
      int first = m_Template.RadioGroupOf(id);
      for (int other : m_Template.RadioGroup(first)) At(other).Check = 0;
      c.Check = 1;
      break;
    }
    case ControlKind::CheckBox:
      c.Check = c.Check ? 0 : 1;
      break;
    case ControlKind::PushButton:
    case ControlKind::DefaultButton:
      break;
    default:
      return FALSE;
  }
  m_nFocus = id;
  if (m_pDialog != nullptr) m_pDialog->RaiseNotify(id, Notify::Clicked);
  return TRUE;
}

// Picking the row already selected still raises SelChanged. An index outside the rows changes
// nothing.
BOOL CHeadlessControls::Select(int id, int index) {
  CControl& c = At(id);
  if (!Usable(c) || index < 0 || index >= static_cast<int>(c.Rows.size())) return FALSE;
  c.Selection = index;
  if (m_pDialog != nullptr) m_pDialog->RaiseNotify(id, Notify::SelChanged);
  return TRUE;
}

// Selects first, so the handler of DoubleClicked finds the row through GetSelection.
BOOL CHeadlessControls::DoubleClick(int id, int row) {
  if (!Select(id, row)) return FALSE;
  if (m_pDialog != nullptr) m_pDialog->RaiseNotify(id, Notify::DoubleClicked);
  return TRUE;
}

BOOL CHeadlessControls::PressDelete(int id) {
  if (!Usable(At(id))) return FALSE;
  if (m_pDialog != nullptr) m_pDialog->RaiseNotify(id, Notify::DeleteKey);
  return TRUE;
}

void CHeadlessControls::SetFocus(int id) {
  // Called only for its exception: an unknown id throws before the focus moves.
  At(id);
  m_nFocus = id;
}

void CHeadlessControls::InsertColumn(int id, int column, std::string_view title, int widthPixels,
                                     ColumnAlign align) {
  CControl& c = At(id);
  // A negative column goes to the front and one past the end is appended.
  std::size_t at = std::min(static_cast<std::size_t>(std::max(0, column)), c.Columns.size());
  c.Columns.insert(c.Columns.begin() + static_cast<std::ptrdiff_t>(at),
                   {std::string(title), widthPixels, align});
}

int CHeadlessControls::InsertItem(int id, int row, std::string_view text) {
  CControl& c = At(id);
  int at = std::clamp(row, 0, static_cast<int>(c.Rows.size()));
  c.Rows.insert(c.Rows.begin() + at, std::vector<std::string>{std::string(text)});
  // Keeps the same row selected: with row 2 selected, an insertion at 1 makes the selection 3. No
  // selection (-1) is below every position and stays.
  if (c.Selection >= at) ++c.Selection;
  return at;
}

void CHeadlessControls::SetItemText(int id, int row, int column, std::string_view text) {
  CControl& c = At(id);
  if (row < 0 || row >= static_cast<int>(c.Rows.size()) || column < 0) return;
  std::vector<std::string>& cells = c.Rows[static_cast<std::size_t>(row)];
  // Rows start with one cell and grow on demand: writing column 3 makes four cells, with blanks
  // between.
  if (cells.size() <= static_cast<std::size_t>(column)) cells.resize(static_cast<std::size_t>(column) + 1);
  cells[static_cast<std::size_t>(column)] = text;
}

std::string CHeadlessControls::GetItemText(int id, int row, int column) const {
  const CControl& c = At(id);
  if (row < 0 || row >= static_cast<int>(c.Rows.size()) || column < 0) return {};
  const std::vector<std::string>& cells = c.Rows[static_cast<std::size_t>(row)];
  return static_cast<std::size_t>(column) < cells.size() ? cells[static_cast<std::size_t>(column)]
                                                         : std::string();
}

void CHeadlessControls::DeleteItem(int id, int row) {
  CControl& c = At(id);
  if (row < 0 || row >= static_cast<int>(c.Rows.size())) return;
  c.Rows.erase(c.Rows.begin() + row);
  // Deleting the selected row clears the selection; deleting one above it moves the index down, so
  // 3 becomes 2 after row 1 goes.
  if (c.Selection == row)
    c.Selection = -1;
  else if (c.Selection > row)
    --c.Selection;
}

void CHeadlessControls::DeleteAllItems(int id) {
  CControl& c = At(id);
  c.Rows.clear();
  c.Selection = -1;
}

// Unlike Select, this raises no notification; an index out of range clears the selection.
void CHeadlessControls::SetSelection(int id, int index) {
  CControl& c = At(id);
  c.Selection = (index >= 0 && index < static_cast<int>(c.Rows.size())) ? index : -1;
}

// The huge row is clamped to the row count by InsertItem, so the text is appended and its index
// returned.
int CHeadlessControls::AddString(int id, std::string_view text) { return InsertItem(id, 1 << 30, text); }

void CHeadlessControls::ResetContent(int id) { DeleteAllItems(id); }

// The menu is recorded even when nothing is queued. The pick is returned without comparing it with
// the menu's commands.
unsigned int CHeadlessControls::TrackPopupMenu(int anchorId, unsigned int menuId) {
  At(anchorId);
  m_Menus.push_back(menuId);
  if (m_MenuPicks.empty()) return 0;
  const unsigned int pick = m_MenuPicks.front();
  m_MenuPicks.pop_front();
  return pick;
}

NoticeAnswer CHeadlessControls::ShowMessage(std::string_view text, NoticeButtons buttons, NoticeIcon icon) {
  m_Messages.push_back({std::string(text), buttons, icon});
  NoticeAnswer answer = SafeAnswerFor(buttons);
  if (!m_Answers.empty()) {
    // A queued answer the box does not offer is still used up, and the safe answer is returned.
    // Each box thus takes one entry, which keeps later answers in step.
    if (OffersAnswer(buttons, m_Answers.front())) answer = m_Answers.front();
    m_Answers.pop_front();
  }
  return answer;
}

void CHeadlessControls::EndDialog(int result) {
  m_bEnded = TRUE;
  m_nResult = result;
}

// ---- sessions ------------------------------------------------------------

CHeadlessDialog::CHeadlessDialog(CDialog& dialog)
    : m_Dialog(dialog), m_Controls(dialog.GetTemplate(), &dialog) {
  // Attach comes first because the initialization writes into the controls.
  m_Dialog.Attach(&m_Controls);
  m_Dialog.RunInitDialog();
}

// The dialog outlives the session, so it must drop its pointer before m_Controls is destroyed.
CHeadlessDialog::~CHeadlessDialog() { m_Dialog.Attach(nullptr); }

// Open calls back into CreatePage and ShowPage during this constructor, so m_Sheet and the other
// members must be ready before the body runs.
CHeadlessSheet::CHeadlessSheet(CPropertySheet& sheet) : m_Sheet(sheet) { m_Sheet.Open(this); }

CHeadlessSheet::~CHeadlessSheet() {
  // Pages never shown have no controls here and are skipped.
  for (int i = 0; i < m_Sheet.GetPageCount(); ++i)
    if (m_Pages.count(i)) m_Sheet.GetPage(i)->Attach(nullptr);
  m_Sheet.Close();
}

CHeadlessControls* CHeadlessSheet::Page(int index) {
  auto it = m_Pages.find(index);
  return it == m_Pages.end() ? nullptr : it->second.get();
}

CDialogControls* CHeadlessSheet::CreatePage(CPropertyPage& page, int index) {
  auto& slot = m_Pages[index];
  // The map owns the controls; the page gets a plain pointer that must not outlive this host.
  slot = std::make_unique<CHeadlessControls>(page.GetTemplate(), &page);
  return slot.get();
}

void CHeadlessSheet::EndSheet(int result) {
  m_bEnded = TRUE;
  m_nResult = result;
}
