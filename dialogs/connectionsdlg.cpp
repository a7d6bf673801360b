/*
 * Moves the dial-up settings between the dialog's members and its controls. On opening,
 * OnInitDialog lets the base write the members out, fills the entry list from the dial-up module
 * and sets which fields are enabled. A click on either use radio repeats that last step. OK reads
 * the controls back through DoDataExchange, may ask about a missing login, and only then ends the
 * dialog.
 */
#include "dialogs/connectionsdlg.h"

#include <cstring>

#include "foundation/services.h"
#include "network/dialup.h"

namespace {

// What "Use this connection" enables.
constexpr int kEntryFields[] = {IDC_DIAL_ENTRY,    IDC_ACCOUNT,      IDC_PASSWORD,
                                IDC_DIAL_NUMBER,   IDC_DIAL_RETRIES, IDC_DIAL_DISCONNECT_OTHERS,
                                IDC_DIAL_RECONNECT};

}  // namespace

BOOL CConnectionsDlg::OnNotify(int id, Notify code) {
  static constexpr CNotifyEntry<CConnectionsDlg> kMap[] = {
      {Notify::Clicked, IDC_DIAL_USE_DEFAULT, &CConnectionsDlg::OnUseClicked},
      {Notify::Clicked, IDC_DIAL_USE_ENTRY, &CConnectionsDlg::OnUseClicked},
  };
  // The map is tried first; OK and Cancel have no row in it, so they reach OnOK and OnCancel
  // through the base.
  return DispatchNotify(this, kMap, id, code) || CDialog::OnNotify(id, code);
}

void CConnectionsDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_ACCOUNT, m_strAccount);
  // Each check directly follows its own field, because a failed one puts the focus on the control
  // last prepared.
  DDV_MaxChars(pDX, m_strAccount, kDialTextLimit);
  DDX_Radio(pDX, IDC_DIAL_NODISCONNECT, m_nDisconnect);
  if (pDX->m_bSaveAndValidate) {
    // The list is filled and its entry chosen when the dialog opens; only
    // the choice is read back.
    CDialogControls& controls = *GetControls();
    const int selected = controls.GetSelection(IDC_DIAL_ENTRY);
    m_strEntry =
        selected < 0 ? CByteString() : CByteString(controls.GetItemText(IDC_DIAL_ENTRY, selected, 0).c_str());
  }
  DDX_Text(pDX, IDC_DIAL_NUMBER, m_strNumber);
  DDV_MaxChars(pDX, m_strNumber, kDialTextLimit);
  DDX_Check(pDX, IDC_DIAL_DISCONNECT_OTHERS, m_bDisconnectOthers);
  DDX_Text(pDX, IDC_PASSWORD, m_strPassword);
  DDV_MaxChars(pDX, m_strPassword, kDialTextLimit);
  DDX_Radio(pDX, IDC_DIAL_USE_DEFAULT, m_nUse);
  DDX_Text(pDX, IDC_DIAL_RETRIES, m_nRetries);
  DDV_MinMaxInt(pDX, m_nRetries, 0, kDialRetriesMax);
  DDX_Check(pDX, IDC_DIAL_RECONNECT, m_bReconnect);
  DDX_Check(pDX, IDC_DIAL_CONFIRM_DISCONNECT, m_bConfirmDisconnect);
}

BOOL CConnectionsDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  CDialogControls& controls = *GetControls();
  controls.ResetContent(IDC_DIAL_ENTRY);
  int initial = -1;
  // A listing that failed leaves blank records behind: none of them is shown.
  if (DialupEnumEntries()) {
    const CVector<CRasEntryName>& entries = DialupGetEntries();
    for (UINT i = 0; i < entries.GetSize(); ++i) {
      const int at = controls.AddString(IDC_DIAL_ENTRY, entries[i].Name);
      // The first match wins. The position AddString returned is kept, not i, because SetSelection
      // takes a list position.
      if (initial < 0 && std::strcmp(entries[i].Name, m_strInitialEntry.GetText()) == 0) initial = at;
    }
  }
  if (initial < 0 && controls.GetItemCount(IDC_DIAL_ENTRY) > 0) initial = 0;
  controls.SetSelection(IDC_DIAL_ENTRY, initial);
  // Called directly: notifications raised before OnInitDialog returns are dropped, so no click
  // could trigger it here.
  OnUseClicked();
  return TRUE;
}

void CConnectionsDlg::OnUseClicked() {
  // The radio as it is now; the other fields keep what was typed, unread.
  const BOOL useEntry = GetDlgItem(IDC_DIAL_USE_ENTRY).GetCheck() ? TRUE : FALSE;
  for (int id : kEntryFields) GetDlgItem(id).EnableWindow(useEntry);
}

BOOL CConnectionsDlg::LoginMayBeUnreadable() const { return IsWindows9x(); }

void CConnectionsDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  // The members already hold the new values at this point; Cancel on the note keeps them and
  // leaves the dialog open.
  if (m_nUse == 1 && (m_strAccount.IsEmpty() || m_strPassword.IsEmpty()) && LoginMayBeUnreadable() &&
      MessageBox(kDialLoginNoteText, NoticeButtons::OkCancel, NoticeIcon::Information) ==
          NoticeAnswer::Cancel)
    return;
  EndDialog(IDOK);
}
