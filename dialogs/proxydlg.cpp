#include "dialogs/proxydlg.h"

#include <string>

#include "network/fetchmanager.h"

namespace {

constexpr int kProxyFields[] = {IDC_PROXY_ADDRESS, IDC_PROXY_PORT, IDC_PROXY_ACCOUNT, IDC_PROXY_PASSWORD};

}  // namespace

BOOL CProxyDlg::IsProxyAddress(const CByteString& address) {
  for (UINT i = 0; i < address.GetSize(); ++i) {
    const char c = address.GetText()[i];
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    if (!allowed) return FALSE;
  }
  return TRUE;
}

BOOL CProxyDlg::OnNotify(int id, Notify code) {
  static constexpr CNotifyEntry<CProxyDlg> kMap[] = {
      {Notify::Clicked, IDC_PROXY_USE, &CProxyDlg::OnUseClicked},
      {Notify::Clicked, IDC_PROXY_AUTOCONFIGURE, &CProxyDlg::OnAutoconfigure},
  };
  return DispatchNotify(this, kMap, id, code) || CDialog::OnNotify(id, code);
}

void CProxyDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_PROXY_ADDRESS, m_strAddress);
  DDX_Check(pDX, IDC_PROXY_USE, m_nUse);
  // While the proxy is not used its port is not checked: an emptied field
  // keeps the port as it was rather than refusing OK over a field that
  // cannot be typed into.
  if (!(pDX->m_bSaveAndValidate && !m_nUse && GetDlgItemText(IDC_PROXY_PORT).empty()))
    DDX_Text(pDX, IDC_PROXY_PORT, m_nPort);
  DDX_Text(pDX, IDC_PROXY_ACCOUNT, m_strAccount);
  DDX_Text(pDX, IDC_PROXY_PASSWORD, m_strPassword);
}

BOOL CProxyDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  ApplyUseRule();
  return TRUE;
}

void CProxyDlg::ApplyUseRule() {
  const BOOL use = GetDlgItem(IDC_PROXY_USE).GetCheck() ? TRUE : FALSE;
  for (int id : kProxyFields) GetDlgItem(id).EnableWindow(use);
}

void CProxyDlg::OnUseClicked() {
  // The fields follow the box even when one of them holds a value the
  // reading refused (its prompt has been shown).
  UpdateData(TRUE);
  ApplyUseRule();
}

void CProxyDlg::OnAutoconfigure() {
  CFetchManager* fm = m_pManager ? m_pManager : g_FetchManager;
  if (fm != nullptr) {
    // The detection writes the manager's fields; they are put back, so the
    // proxy in force stays as it was.
    const BOOL use = fm->UseProxy;
    const CByteString host = fm->ProxyHost;
    const LONG port = fm->ProxyPort;
    fm->GetBrowserProxy(0);
    m_nUse = fm->UseProxy ? 1 : 0;
    m_strAddress = fm->ProxyHost;
    m_nPort = static_cast<int>(fm->ProxyPort);
    fm->UseProxy = use;
    fm->ProxyHost = host;
    fm->ProxyPort = port;
    // Only the three fields detection fills: the account and password may
    // hold what the user typed and has not confirmed yet.
    GetDlgItem(IDC_PROXY_USE).SetCheck(m_nUse);
    SetDlgItemText(IDC_PROXY_ADDRESS, std::string_view(m_strAddress.GetText(), m_strAddress.GetSize()));
    SetDlgItemText(IDC_PROXY_PORT, std::to_string(m_nPort));
  }
  ApplyUseRule();
}

void CProxyDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  if (m_nUse) {
    if (m_nPort == 0) {
      MessageBox(kProxyPortMissingText, NoticeButtons::Ok, NoticeIcon::Exclamation);
      GetDlgItem(IDC_PROXY_PORT).SetFocus();
      return;
    }
    if (m_nPort < 0 || m_nPort > kHighestPort) {
      MessageBox(FormatPrompt(kPromptIntegerRange, {"1", std::to_string(kHighestPort)}), NoticeButtons::Ok,
                 NoticeIcon::Exclamation);
      GetDlgItem(IDC_PROXY_PORT).SetFocus();
      return;
    }
    m_strAddress.Trim(" \t\r\n\f\v");
    m_strAddress.MakeLower();
    if (!IsProxyAddress(m_strAddress)) {
      MessageBox(kProxyAddressRefusedText, NoticeButtons::Ok, NoticeIcon::Exclamation);
      GetDlgItem(IDC_PROXY_ADDRESS).SetFocus();
      return;
    }
  }
  EndDialog(IDOK);
}
