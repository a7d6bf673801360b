// The Connections dialog: the user's dial-up settings. Whether to dial a
// phone-book entry of the dial-up service before a run or to use the default
// connection, which entry and with which account, password, number and
// redial count, and when to hang up. The caller copies its settings into the
// members (the entry name into m_strInitialEntry), runs DoModal and on IDOK
// reads them back, the entry from m_strEntry.
//
// The entry list is the dial-up module's phone book, listed when the dialog
// opens (empty without the service). The fields of the entry are enabled only
// while "Use this connection" is chosen.
//
// User-interface thread only.
#pragma once

#include "dialogs/dialog.h"
#include "foundation/bytestring.h"
#include "platform/types.h"
#include "resources/ids.h"

inline constexpr int kDialTextLimit = 40;
inline constexpr int kDialRetriesMax = 1000;

// Shown on OK on the systems whose internet programs cannot read the
// default login: a use of the entry without account or password.
inline constexpr const char* kDialLoginNoteText =
    "NOTE:  In some versions of Windows 95 (especially Windows 95 with only the first Service Pack "
    "installed), Internet applications (like Netcrane QIV) are unable to read your default login account "
    "and password from the system registry.  If you find that Netcrane QIV is unable to connect to the "
    "Internet, it may be for this reason.  In such a case, please enter explicitly your account and "
    "password in Netcrane QIV's Connections dialog box.\n\n"
    "The maker of the operating system has released an update that mends this; its support pages for "
    "dial-up networking tell how to install it.";

class CConnectionsDlg : public CDialog {
 public:
  CConnectionsDlg() : CDialog(IDD_CONNECTIONS) {}

  CByteString m_strAccount;
  int m_nDisconnect = -1;  // 0 never, 1 when a project completes or stops, 2 at exit
  CByteString m_strEntry;  // the selected entry, read on OK
  CByteString m_strNumber;
  int m_bDisconnectOthers = 0;
  CByteString m_strPassword;
  int m_nUse = -1;  // 0 the default connection, 1 the entry
  int m_nRetries = 0;
  int m_bReconnect = 0;
  int m_bConfirmDisconnect = 0;
  CByteString m_strInitialEntry;  // selected when the dialog opens

  BOOL OnInitDialog() override;
  void OnUseClicked();
  void OnOK() override;
  void DoDataExchange(CDataExchange* pDX) override;

 protected:
  BOOL OnNotify(int id, Notify code) override;
  // Whether this system's internet programs may fail to read the default
  // login (the note on OK); never on this platform.
  virtual BOOL LoginMayBeUnreadable() const;
};
