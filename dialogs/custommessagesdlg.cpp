/*
 * Keeps the four message fields enabled or disabled to match the chosen option. OnInitDialog takes
 * the option from the member, later clicks take it from the buttons, and both end in
 * EnableOptionField. The texts move only in DoDataExchange.
 */
#include "dialogs/custommessagesdlg.h"

namespace {

// Position i here is option i and must match position i in kOptionFields, since both are indexed
// by the same number.
constexpr int kOptions[] = {IDC_MESSAGE_OPTION0, IDC_MESSAGE_OPTION1, IDC_MESSAGE_OPTION2,
                            IDC_MESSAGE_OPTION3};
// The field of each option, in the options' order.
constexpr int kOptionFields[] = {IDC_MESSAGE_PRODUCT, IDC_MESSAGE_ADDRESS, IDC_MESSAGE_FILE,
                                 IDC_MESSAGE_TEXT};

}  // namespace

BOOL CCustomMessagesDlg::OnNotify(int id, Notify code) {
  static constexpr CNotifyEntry<CCustomMessagesDlg> kMap[] = {
      {Notify::Clicked, IDC_MESSAGE_OPTION0, &CCustomMessagesDlg::OnOptionClicked},
      {Notify::Clicked, IDC_MESSAGE_OPTION1, &CCustomMessagesDlg::OnOptionClicked},
      {Notify::Clicked, IDC_MESSAGE_OPTION2, &CCustomMessagesDlg::OnOptionClicked},
      {Notify::Clicked, IDC_MESSAGE_OPTION3, &CCustomMessagesDlg::OnOptionClicked},
  };
  return DispatchNotify(this, kMap, id, code) || CDialog::OnNotify(id, code);
}

void CCustomMessagesDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Radio(pDX, IDC_MESSAGE_OPTION0, m_nOption);
  DDX_Text(pDX, IDC_MESSAGE_ADDRESS, m_strAbsoluteAddress);
  DDX_Text(pDX, IDC_MESSAGE_FILE, m_strFile);
  DDX_Text(pDX, IDC_MESSAGE_TEXT, m_strMessage);
  DDX_Text(pDX, IDC_MESSAGE_PRODUCT, m_strProductName);
}

BOOL CCustomMessagesDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // The member is still current here, as the base has just written it to the buttons.
  EnableOptionField(m_nOption);
  return TRUE;
}

void CCustomMessagesDlg::OnOptionClicked() {
  // Only the buttons are read: the texts typed so far stay in their fields
  // until OK.
  int option = -1;
  for (int i = 0; i < 4; ++i)
    if (GetDlgItem(kOptions[i]).GetCheck()) option = i;
  EnableOptionField(option);
}

void CCustomMessagesDlg::EnableOptionField(int option) {
  const bool chosen = option >= 0 && option < 4;
  // Option 2 leaves only IDC_MESSAGE_FILE enabled; -1 or 7 is not a choice, so all four are.
  for (int i = 0; i < 4; ++i) GetDlgItem(kOptionFields[i]).EnableWindow(!chosen || i == option);
}
