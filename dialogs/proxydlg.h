// The Proxy Server dialog: whether requests go through an HTTP proxy, its
// address and port, and the account and password it asks for. The caller
// fills the members, runs it and takes them back on OK (CZelApp stores
// them, turning a port of 0 into 80).
//
// The address, port, account and password fields are enabled exactly while
// the use box is checked. With it checked, OK refuses a port of 0 (or one
// above 65535) and an address that is not a computer name or IP number;
// the address handed back is stripped of blanks and in lower case. With it
// unchecked nothing is checked (an emptied port keeps the port it had).
// Autoconfigure shows what the browser-proxy detection of the fetch manager
// finds, without changing the proxy in force.
//
// User-interface thread only.
#pragma once

#include "dialogs/dialog.h"
#include "foundation/bytestring.h"
#include "resources/ids.h"

class CFetchManager;

inline constexpr const char* kProxyPortMissingText =
    "You must enter a port number for the proxy.  Common port numbers are 80 and 8080.  If you are unsure of "
    "the port number, check your proxy documentation, or with your system administrator.";
inline constexpr const char* kProxyAddressRefusedText =
    "The proxy address must be a computer name or an ip number, such as 'proxy' or '192.168.0.1'.  If you "
    "are unsure what to use as the proxy address, check your proxy documentation, or with your system "
    "administrator.";
inline constexpr int kHighestPort = 65535;

class CProxyDlg : public CDialog {
 public:
  // The detection Autoconfigure runs is the manager's; null: the one in
  // force when the button is pressed (none: the button does nothing).
  explicit CProxyDlg(CFetchManager* manager = nullptr) : CDialog(IDD_PROXY), m_pManager(manager) {}

  CByteString m_strAddress;
  int m_nUse = 0;
  int m_nPort = 0;
  CByteString m_strAccount;
  CByteString m_strPassword;

  BOOL OnInitDialog() override;
  void OnUseClicked();
  void OnAutoconfigure();
  void OnOK() override;
  void DoDataExchange(CDataExchange* pDX) override;

  // Whether every character of the address is a letter, digit, '.' or '-'
  // (the address already stripped and in lower case).
  static BOOL IsProxyAddress(const CByteString& address);

 protected:
  BOOL OnNotify(int id, Notify code) override;

 private:
  void ApplyUseRule();

  CFetchManager* m_pManager;
};
