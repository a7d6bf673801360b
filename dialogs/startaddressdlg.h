// The Starting Address Properties dialog's object: the values of one
// starting address (address, title, depths, boundary, inclusions, aliases,
// account and password) as the dialog edits them. The same object carries a
// new address's settings into CZelDoc::AddStartingAddress when nothing is
// shown (an address handed over by a second instance, pasted or imported
// addresses, the addresses re-added when the database is cleared).
//
// While shown, the boundary captions follow the address as it is typed: the
// server and the path (with '&' doubled, so they show literally) name the
// boundaries, a local drive shows as "drive c:", and the subdirectory
// boundary is offered only below the server's root. An address whose scheme
// cannot be retrieved is refused as it is typed and again on OK.
//
// The dialog's radio index and the stored boundary mode agree for 0..3;
// index 4 stands for the stored mode 8. Callers translate (ModeFromIndex,
// IndexFromMode); CZelDoc::AddStartingAddress reads m_nBoundary as a
// stored mode.
//
// User-interface thread only.
#pragma once

#include "dialogs/dialog.h"
#include "foundation/bytestring.h"
#include "platform/types.h"
#include "resources/ids.h"

inline constexpr const char* kStartAddressCaption = "Starting Address Properties";
inline constexpr const char* kListModeCaption = "Enter Address Properties...";
inline constexpr const char* kProtocolRefusedText =
    "Netcrane QIV cannot retrieve files with the protocol you have specified.  Please try another starting "
    "address.";

// Limits of the dialog's fields.
inline constexpr int kStartAccountLimit = 30;
inline constexpr int kStartPasswordLimit = 30;
inline constexpr int kStartTitleLimit = 128;
inline constexpr int kStartDepthMax = 65500;

class CStartAddressDlg : public CDialog {
 public:
  static constexpr int kNoScheme = 0x7FFFFFFF;

  CStartAddressDlg() : CDialog(IDD_START_ADDRESS) {}

  int m_nLastScheme = kNoScheme;  // scheme at the last change of the address field
  BYTE m_bAddressEditable = 0;    // 1: a new address is typed; 0: shown read-only
  BYTE m_bListMode = 0;           // 1: the settings of an imported list (no address, no title)
  CByteString m_strAccount;
  int m_nBoundary = 0;  // radio index 0..4 while shown; the stored mode when handed to AddStartingAddress
  CByteString m_strPassword;
  CByteString m_strAddress;
  int m_nDepth = 3;
  int m_nExternalDepth = 0;
  CByteString m_strTitle;
  CByteString m_strAliases;     // server name aliases, ';'-separated
  CByteString m_strInclusions;  // inclusion patterns, ';'-separated

  // Runs the dialog modally through the dialog runner: IDOK or IDCANCEL.
  int DoModal() override;

  // The dialog's handlers (see startaddressdlg.cpp for the rules).
  BOOL OnInitDialog() override;
  void OnChangeAddress();
  void OnBoundaryClicked();
  void OnOK() override;
  void DoDataExchange(CDataExchange* pDX) override;

  // Rewrites the address text in place into the form the project takes:
  // a local "file:" address becomes its decoded path, an address without a
  // scheme or drive gets "http://", and an account and password written
  // into the address move into m_strAccount and m_strPassword. m_strAddress
  // becomes the text as given.
  void NormalizeAddress(CByteString& address);

  // The stored boundary mode of a radio index, and the reverse.
  static int ModeFromIndex(int index) { return index == 4 ? 8 : index; }
  static int IndexFromMode(int mode) { return mode == 8 ? 4 : mode; }

  // The schemes a project can retrieve: http, https, ftp and local drives.
  static BOOL IsRetrievableScheme(BYTE scheme);

 protected:
  BOOL OnNotify(int id, Notify code) override;

 private:
  // Shows the account and password that NormalizeAddress took from the
  // address, when the window is open.
  void ShowCredentials();
};
