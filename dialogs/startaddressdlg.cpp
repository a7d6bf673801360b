#include "dialogs/startaddressdlg.h"

#include <algorithm>
#include <string>

#include "dialogs/dialogrunner.h"
#include "foundation/regexp.h"
#include "foundation/url.h"

namespace {

struct CAddressPatterns {
  CRegExp AnyScheme{"^[a-z]+://"};
  CRegExp Drive{R"(^[a-z]:[/\\])"};
  CRegExp Credentials{"^[a-z]+://[^:@/]+:[^:@/]+@"};
};

// Compiled once, on first use; only read afterwards.
const CAddressPatterns& Patterns() {
  static const CAddressPatterns patterns;
  return patterns;
}

BOOL StartsWithNoCase(const CByteString& text, const char* prefix) { return text.StartsWithNoCase(prefix); }

// What follows the prefix of a local "file:" address, percent-decoded.
void TakeLocalPath(CByteString& address, UINT prefixLength) {
  address = address.Mid(prefixLength);
  address.Unescape("%");
}

}  // namespace

int CStartAddressDlg::DoModal() { return GetDialogRunner().RunStartAddressDialog(*this); }

BOOL CStartAddressDlg::IsRetrievableScheme(BYTE scheme) {
  return scheme == UrlScheme::Http || scheme == UrlScheme::Https || scheme == UrlScheme::Ftp ||
         scheme == UrlScheme::LocalDrive;
}

void CStartAddressDlg::NormalizeAddress(CByteString& address) {
  m_strAddress = address;
  const CAddressPatterns& p = Patterns();
  if (StartsWithNoCase(address, "file:///")) {
    TakeLocalPath(address, 8);
    // A POSIX path after the three slashes names the root of the file
    // system, which the program reads as drive c.
    if (!p.Drive.Matches(address.GetText())) address.PrependText("c:/");
    return;
  }
  if (StartsWithNoCase(address, "file://")) {
    TakeLocalPath(address, 7);
    return;
  }
  if (!p.AnyScheme.Matches(address.GetText()) && !p.Drive.Matches(address.GetText()))
    address.PrependText("http://");
  if (!p.Credentials.Matches(address.GetText())) return;
  const int slashes = address.Find("//");
  const UINT s = static_cast<UINT>(slashes) + 2;
  const int colon = address.FindChar(':', s);
  const int at = address.FindChar('@');
  if (slashes < 0 || colon < 0 || at < colon) return;
  m_strAccount = address.Mid(s, static_cast<UINT>(colon) - s);
  m_strPassword = address.Mid(static_cast<UINT>(colon) + 1, static_cast<UINT>(at - colon - 1));
  CByteString rest = address.Mid(static_cast<UINT>(at) + 1);
  address.Truncate(s);
  address.AppendString(rest);
  ShowCredentials();
}

// ---- the dialog ------------------------------------------------------------

namespace {

constexpr const char* kSameDirectory = "but only URLs in the same directory as the starting address";
constexpr const char* kStartingServer = "but only URLs on the starting server";
constexpr const char* kPathOfLinks = "or within the path of links to other servers";
constexpr const char* kAwayFromAny = "links away from any page not on the starting server";
constexpr const char* kAwayFromThis = "links away from this URL on the starting server,";

constexpr int kBoundaryRadios[] = {IDC_START_BOUNDARY0, IDC_START_BOUNDARY1, IDC_START_BOUNDARY2,
                                   IDC_START_BOUNDARY3, IDC_START_BOUNDARY4};

std::string DoubledAmpersands(const CByteString& text) {
  std::string out;
  for (UINT i = 0; i < text.GetSize(); ++i) {
    out += text.GetText()[i];
    if (text.GetText()[i] == '&') out += '&';
  }
  return out;
}

std::string Text(const CByteString& text) { return std::string(text.GetText(), text.GetSize()); }

}  // namespace

void CStartAddressDlg::ShowCredentials() {
  // Only the two fields the address filled: the others may hold what the
  // user typed and has not confirmed yet.
  if (!IsWindowOpen()) return;
  SetDlgItemText(IDC_ACCOUNT, Text(m_strAccount));
  SetDlgItemText(IDC_PASSWORD, Text(m_strPassword));
}

BOOL CStartAddressDlg::OnNotify(int id, Notify code) {
  static constexpr CNotifyEntry<CStartAddressDlg> kMap[] = {
      {Notify::Changed, IDC_START_URL, &CStartAddressDlg::OnChangeAddress},
      {Notify::Clicked, IDC_START_BOUNDARY0, &CStartAddressDlg::OnBoundaryClicked},
      {Notify::Clicked, IDC_START_BOUNDARY1, &CStartAddressDlg::OnBoundaryClicked},
      {Notify::Clicked, IDC_START_BOUNDARY2, &CStartAddressDlg::OnBoundaryClicked},
      {Notify::Clicked, IDC_START_BOUNDARY3, &CStartAddressDlg::OnBoundaryClicked},
      {Notify::Clicked, IDC_START_BOUNDARY4, &CStartAddressDlg::OnBoundaryClicked},
  };
  return DispatchNotify(this, kMap, id, code) || CDialog::OnNotify(id, code);
}

void CStartAddressDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_ACCOUNT, m_strAccount);
  DDV_MaxChars(pDX, m_strAccount, kStartAccountLimit);
  DDX_Radio(pDX, IDC_START_BOUNDARY0, m_nBoundary);
  DDX_Text(pDX, IDC_PASSWORD, m_strPassword);
  DDV_MaxChars(pDX, m_strPassword, kStartPasswordLimit);
  DDX_Text(pDX, IDC_START_URL, m_strAddress);
  DDX_Text(pDX, IDC_START_DEPTH, m_nDepth);
  DDV_MinMaxInt(pDX, m_nDepth, 0, kStartDepthMax);
  DDX_Text(pDX, IDC_START_EXTERNAL_DEPTH, m_nExternalDepth);
  DDV_MinMaxInt(pDX, m_nExternalDepth, 0, kStartDepthMax);
  DDX_Text(pDX, IDC_START_TITLE, m_strTitle);
  DDV_MaxChars(pDX, m_strTitle, kStartTitleLimit);
  DDX_Text(pDX, IDC_START_ALIASES, m_strAliases);
  DDX_Text(pDX, IDC_START_INCLUSIONS, m_strInclusions);
}

BOOL CStartAddressDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (m_bAddressEditable) GetDlgItem(IDC_START_URL).SetReadOnly(FALSE);
  if (m_bListMode) {
    GetDlgItem(IDC_START_URL).EnableWindow(FALSE);
    GetDlgItem(IDC_START_TITLE).EnableWindow(FALSE);
    SetWindowText(kListModeCaption);
  }
  m_nLastScheme = kNoScheme;
  OnChangeAddress();
  OnBoundaryClicked();
  return TRUE;
}

void CStartAddressDlg::OnChangeAddress() {
  CByteString address(GetDlgItemText(IDC_START_URL).c_str());
  address.Trim(" \t\r\n");
  NormalizeAddress(address);

  CUrlParts url(address.GetText(), g_DefaultUrl);
  const BYTE scheme = url.Scheme;
  CByteString server = url.Host;
  if (scheme == UrlScheme::LocalDrive) {
    server = CByteString("a:");
    server.GetText()[0] = static_cast<char>('a' + std::min<int>(url.Port, 25));
  }

  if (scheme != m_nLastScheme) {
    m_nLastScheme = scheme;
    if (IsRetrievableScheme(scheme) || scheme == UrlScheme::Unknown) {
      for (int id : {IDC_START_BOUNDARY0, IDC_START_BOUNDARY1, IDC_START_BOUNDARY2, IDC_START_BOUNDARY3,
                     IDC_START_DEPTH, IDC_START_EXTERNAL_DEPTH})
        GetDlgItem(id).EnableWindow(TRUE);
      OnBoundaryClicked();
    } else {
      MessageBox(kProtocolRefusedText, NoticeButtons::Ok, NoticeIcon::Exclamation);
      m_strAddress.Truncate(0);
      m_nLastScheme = 0;
      // Emptying the field runs this handler again for the empty text.
      SetDlgItemText(IDC_START_URL, "");
      return;
    }
  }

  std::string s = scheme == UrlScheme::Unknown ? "..." : DoubledAmpersands(server);
  std::string p = scheme == UrlScheme::Unknown ? "..." : DoubledAmpersands(url.Path);
  // The read-only field shows its text as it stands, not as a caption.
  std::string shownServer = scheme == UrlScheme::Unknown ? "..." : Text(server);

  if (m_bListMode) {
    GetDlgItem(IDC_START_ALIASES).EnableWindow(FALSE);
    GetDlgItem(IDC_START_INCLUSIONS).EnableWindow(FALSE);
  }

  if (url.Host.IsEmpty() && scheme != UrlScheme::LocalDrive) {
    SetDlgItemText(IDC_START_BOUNDARY0, kSameDirectory);
    SetDlgItemText(IDC_START_BOUNDARY1, kStartingServer);
    SetDlgItemText(IDC_START_BOUNDARY2, kPathOfLinks);
    SetDlgItemText(IDC_START_EXTERNAL_LABEL, kAwayFromAny);
    SetDlgItemText(IDC_START_DEPTH_LABEL, kAwayFromThis);
    if (!m_bListMode) {
      for (int id : kBoundaryRadios) GetDlgItem(id).EnableWindow(FALSE);
      GetDlgItem(IDC_START_EXTERNAL_LABEL).EnableWindow(FALSE);
      GetDlgItem(IDOK).EnableWindow(FALSE);
    }
    return;
  }

  for (int id : {int(IDC_START_BOUNDARY1), int(IDC_START_BOUNDARY2), int(IDC_START_BOUNDARY3),
                 int(IDC_START_BOUNDARY4), int(IDC_START_EXTERNAL_LABEL), IDOK})
    GetDlgItem(id).EnableWindow(TRUE);
  if (scheme == UrlScheme::LocalDrive) {
    s = "drive " + s;
    shownServer = "drive " + shownServer;
  }
  SetDlgItemText(IDC_START_BOUNDARY1, "but only URLs on " + s);
  SetDlgItemText(IDC_START_BOUNDARY2, kPathOfLinks);
  SetDlgItemText(IDC_START_EXTERNAL_LABEL, "links away from any page not on " + shownServer);
  SetDlgItemText(IDC_START_DEPTH_LABEL, "links away from this URL on " + s + ",");

  CDlgItem directory = GetDlgItem(IDC_START_BOUNDARY0);
  CDlgItem onServer = GetDlgItem(IDC_START_BOUNDARY1);
  if (p.size() <= 1) {
    directory.SetWindowText(kSameDirectory);
    directory.EnableWindow(FALSE);
    if (directory.GetCheck()) {
      directory.SetCheck(0);
      onServer.SetCheck(1);
    }
    return;
  }
  if (scheme == UrlScheme::LocalDrive) std::replace(p.begin(), p.end(), '/', '\\');
  directory.SetWindowText("but only URLs in the " + p + " subdirectory");
  if (!directory.IsWindowEnabled()) {
    directory.EnableWindow(TRUE);
    if (onServer.GetCheck()) {
      onServer.SetCheck(0);
      directory.SetCheck(1);
    }
  }
}

void CStartAddressDlg::OnBoundaryClicked() {
  UpdateData(TRUE);
  GetDlgItem(IDC_START_EXTERNAL_DEPTH).EnableWindow(m_nBoundary == 3);
}

void CStartAddressDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  // The field keeps what was typed around the address; the captions were
  // made from it stripped, and so is what OK hands back.
  m_strAddress.Trim(" \t\r\n");
  NormalizeAddress(m_strAddress);
  CUrlParts url(m_strAddress.GetText(), g_DefaultUrl);
  if (IsRetrievableScheme(url.Scheme) || m_bListMode) {
    EndDialog(IDOK);
    return;
  }
  MessageBox(kProtocolRefusedText, NoticeButtons::Ok, NoticeIcon::Exclamation);
}
