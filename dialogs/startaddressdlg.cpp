#include "dialogs/startaddressdlg.h"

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
}
