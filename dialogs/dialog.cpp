/*
 * Moves values between a dialog's members and its controls, and routes control notifications to
 * handlers. UpdateData builds a CDataExchange and calls DoDataExchange, whose DDX functions copy
 * one field in the direction of m_bSaveAndValidate and whose DDV functions check values read back.
 * A failed check shows a prompt, sets the focus and throws CExchangeFailed, which UpdateData turns
 * into FALSE. Attach must supply the controls before RunInitDialog, and notifications count only
 * after that. Those raised while fields are being written wait until the outermost write ends.
 */
#include "dialogs/dialog.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace {

// Ends an exchange whose check failed; caught by UpdateData only.
struct CExchangeFailed {};

// Throws on an unknown id, so a dialog never exists without a template.
const CDialogTemplate& TemplateOf(UINT id) {
  const CDialogTemplate* t = FindDialogTemplate(id);
  if (t == nullptr) throw std::logic_error("no dialog template " + std::to_string(id));
  return *t;
}

// Returns a view into the caller's characters, valid only as long as they are.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// Whole text as a decimal number with an optional sign; FALSE for anything
// else, or a number beyond 64 bits.
BOOL ParseNumber(std::string_view text, long long& value) {
  text = Trimmed(text);
  if (text.empty()) return FALSE;
  std::string copy(text);
  // Together with strtoll stopping early, this rejects partial numbers: "12x" and "-" fail here,
  // "1 2" fails at the end check. "+7" and " -5 " pass.
  if (!std::isdigit(static_cast<unsigned char>(copy.back()))) return FALSE;
  const char* begin = copy.c_str();
  if (*begin != '-' && *begin != '+' && !std::isdigit(static_cast<unsigned char>(*begin))) return FALSE;
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it, so an old error would otherwise reject a
  // good number.
  errno = 0;
  value = std::strtoll(begin, &end, 10);
  return errno == 0 && *end == '\0';
}

CDialogControls& ControlsOf(CDataExchange* pDX) {
  CDialogControls* controls = pDX->m_pDlgWnd->GetControls();
  if (controls == nullptr) throw std::logic_error("data exchange without controls");
  return *controls;
}

// Does not return: Fail throws once the user has answered the message.
void Prompt(CDataExchange* pDX, const std::string& text) {
  pDX->m_pDlgWnd->MessageBox(text, NoticeButtons::Ok, NoticeIcon::Exclamation);
  pDX->Fail();
}

}  // namespace

void CDataExchange::Fail() {
  // Zero means that no control was prepared yet, so there is nothing to focus.
  if (m_idLastControl != 0 && m_pDlgWnd->GetControls() != nullptr)
    m_pDlgWnd->GetControls()->SetFocus(m_idLastControl);
  throw CExchangeFailed{};
}

// Replaces %1 to %9 with the arguments: "%1 and %2" with 0 and 1000 gives "0 and 1000". A number
// without an argument vanishes, and any other % is copied as it is. Inserted text is not scanned
// again.
std::string FormatPrompt(std::string_view prompt, const std::vector<std::string>& args) {
  std::string out;
  for (std::size_t i = 0; i < prompt.size(); ++i) {
    if (prompt[i] == '%' && i + 1 < prompt.size() && prompt[i + 1] >= '1' && prompt[i + 1] <= '9') {
      std::size_t n = static_cast<std::size_t>(prompt[i + 1] - '1');
      if (n < args.size()) out += args[n];
      ++i;
      continue;
    }
    out += prompt[i];
  }
  return out;
}

void DDX_Text(CDataExchange* pDX, int id, CByteString& value) {
  CDialogControls& controls = ControlsOf(pDX);
  pDX->PrepareCtrl(id);
  if (pDX->m_bSaveAndValidate) {
    std::string text = controls.GetText(id);
    // The length is passed along rather than found from a terminator.
    value.Assign(text.data(), static_cast<UINT>(text.size()));
  } else {
    controls.SetText(id, std::string_view(value.GetText(), value.GetSize()));
  }
}

void DDX_Text(CDataExchange* pDX, int id, std::string& value) {
  CDialogControls& controls = ControlsOf(pDX);
  pDX->PrepareCtrl(id);
  if (pDX->m_bSaveAndValidate)
    value = controls.GetText(id);
  else
    controls.SetText(id, value);
}

namespace {

// A number in lo..hi from the field, or its prompt.
template <class N>
void ExchangeNumber(CDataExchange* pDX, int id, N& value, long long lo, long long hi, const char* prompt) {
  CDialogControls& controls = ControlsOf(pDX);
  pDX->PrepareCtrl(id);
  if (!pDX->m_bSaveAndValidate) {
    // Writing out does no range check; a stored value out of range is only reported when it is
    // read back.
    controls.SetText(id, std::to_string(value));
    return;
  }
  long long parsed = 0;
  if (!ParseNumber(controls.GetText(id), parsed) || parsed < lo || parsed > hi) Prompt(pDX, prompt);
  // Reached only with a number in range, since Prompt throws; the cast loses nothing, and a failed
  // field leaves value unchanged.
  value = static_cast<N>(parsed);
}

}  // namespace

void DDX_Text(CDataExchange* pDX, int id, int& value) {
  ExchangeNumber(pDX, id, value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                 kPromptInteger);
}

void DDX_Text(CDataExchange* pDX, int id, DWORD& value) {
  ExchangeNumber(pDX, id, value, 0, std::numeric_limits<DWORD>::max(), kPromptPositiveInteger);
}

void DDX_Check(CDataExchange* pDX, int id, int& value) {
  CDialogControls& controls = ControlsOf(pDX);
  pDX->PrepareCtrl(id);
  if (pDX->m_bSaveAndValidate)
    value = controls.GetCheck(id) ? 1 : 0;
  else
    controls.SetCheck(id, value ? 1 : 0);
}

// The value is the position of the checked button in the group beginning at firstId: the third
// button is 2, and none is -1. On writing, a value outside the group clears every button.
void DDX_Radio(CDataExchange* pDX, int firstId, int& value) {
  CDialogControls& controls = ControlsOf(pDX);
  std::vector<int> group = pDX->m_pDlgWnd->GetTemplate().RadioGroup(firstId);
  if (group.empty()) throw std::out_of_range("no radio group begins with " + std::to_string(firstId));
  pDX->PrepareCtrl(firstId);
  if (pDX->m_bSaveAndValidate) {
    value = -1;
    for (std::size_t i = 0; i < group.size(); ++i)
      if (controls.GetCheck(group[i])) {
        value = static_cast<int>(i);
        break;
      }
  } else {
    for (std::size_t i = 0; i < group.size(); ++i)
      controls.SetCheck(group[i], static_cast<int>(i) == value ? 1 : 0);
  }
}

void DDX_CBIndex(CDataExchange* pDX, int id, int& value) {
  CDialogControls& controls = ControlsOf(pDX);
  pDX->PrepareCtrl(id);
  if (pDX->m_bSaveAndValidate)
    value = controls.GetSelection(id);
  else
    controls.SetSelection(id, value);
}

// The limit is inclusive: with 40, a text of 40 passes and 41 prompts. The value has already been
// stored by the DDX call before it.
void DDV_MaxChars(CDataExchange* pDX, const CByteString& value, int maxChars) {
  if (pDX->m_bSaveAndValidate && value.GetSize() > static_cast<UINT>(std::max(0, maxChars)))
    Prompt(pDX, FormatPrompt(kPromptMaxChars, {std::to_string(maxChars)}));
}

void DDV_MaxChars(CDataExchange* pDX, const std::string& value, int maxChars) {
  if (pDX->m_bSaveAndValidate && value.size() > static_cast<std::size_t>(std::max(0, maxChars)))
    Prompt(pDX, FormatPrompt(kPromptMaxChars, {std::to_string(maxChars)}));
}

void DDV_MinMaxInt(CDataExchange* pDX, int value, int minValue, int maxValue) {
  if (pDX->m_bSaveAndValidate && (value < minValue || value > maxValue))
    Prompt(pDX, FormatPrompt(kPromptIntegerRange, {std::to_string(minValue), std::to_string(maxValue)}));
}

void DDV_MinMaxDWord(CDataExchange* pDX, DWORD value, DWORD minValue, DWORD maxValue) {
  if (pDX->m_bSaveAndValidate && (value < minValue || value > maxValue))
    Prompt(pDX, FormatPrompt(kPromptIntegerRange, {std::to_string(minValue), std::to_string(maxValue)}));
}

// ---- CDialog ------------------------------------------------------------

CDialog::CDialog(UINT templateId) : m_pTemplate(&TemplateOf(templateId)) {}

// Only the address is kept, so the template must outlive the dialog.
CDialog::CDialog(const CDialogTemplate& dialogTemplate) : m_pTemplate(&dialogTemplate) {}

CDialog::~CDialog() = default;

// Copies the template only; the attached controls, held notifications and result belong to this
// dialog's own run.
CDialog& CDialog::operator=(const CDialog& other) {
  m_pTemplate = other.m_pTemplate;
  return *this;
}

int CDialog::DoModal() { return GetDialogRunner().RunDialog(*this); }

// Clears what an earlier run left behind, so the same dialog object can be run again.
void CDialog::Attach(CDialogControls* controls) {
  m_pControls = controls;
  m_bInitDone = FALSE;
  m_nWriting = 0;
  m_Held.clear();
  m_bEnded = FALSE;
  m_nResult = 0;
}

BOOL CDialog::RunInitDialog() {
  BOOL result = OnInitDialog();
  // Set only after OnInitDialog returns, so filling the controls there does not run handlers on a
  // half-built dialog.
  m_bInitDone = TRUE;
  return result;
}

void CDialog::RaiseNotify(int id, Notify code) {
  if (!m_bInitDone || m_pControls == nullptr) return;
  if (m_nWriting > 0) {
    std::pair<int, Notify> held{id, code};
    // The same id and code is held once, however often it was raised, in the order of first
    // arrival.
    if (std::find(m_Held.begin(), m_Held.end(), held) == m_Held.end()) m_Held.push_back(held);
    return;
  }
  OnNotify(id, code);
}

BOOL CDialog::OnNotify(int id, Notify code) {
  if (code != Notify::Clicked) return FALSE;
  if (id == IDOK) {
    OnOK();
    return TRUE;
  }
  if (id == IDCANCEL) {
    OnCancel();
    return TRUE;
  }
  return FALSE;
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::UpdateData(BOOL bSaveAndValidate) {
  if (m_pControls == nullptr) return FALSE;
  CDataExchange dx(*this, bSaveAndValidate);
  BOOL ok = TRUE;
  // A count rather than a flag, because a handler or an exchange may write again while a write is
  // under way.
  if (!bSaveAndValidate) ++m_nWriting;
  try {
    DoDataExchange(&dx);
  } catch (const CExchangeFailed&) {
    ok = FALSE;
  } catch (...) {
    // Without this, an exception that leaves here would keep later notifications held.
    if (!bSaveAndValidate) --m_nWriting;
    throw;
  }
  if (!bSaveAndValidate && --m_nWriting == 0) {
    // What the writing raised, now that every field holds its value.
    std::vector<std::pair<int, Notify>> held;
    // Emptied before the handlers run, since one of them may call UpdateData(FALSE) and hold new
    // ones.
    held.swap(m_Held);
    for (const auto& [id, code] : held) RaiseNotify(id, code);
  }
  return ok;
}

void CDialog::EndDialog(int result) {
  // Recorded here as well as passed on, so the result is kept even without controls.
  m_bEnded = TRUE;
  m_nResult = result;
  if (m_pControls != nullptr) m_pControls->EndDialog(result);
}

NoticeAnswer CDialog::MessageBox(std::string_view text, NoticeButtons buttons, NoticeIcon icon) {
  // With no controls there is nobody to ask, so the answer depends on the buttons alone.
  if (m_pControls == nullptr) return SafeAnswerFor(buttons);
  return m_pControls->ShowMessage(text, buttons, icon);
}
