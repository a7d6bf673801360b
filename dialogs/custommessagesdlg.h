// The Custom Messaging Options dialog: how saved pages link to files that
// were not retrieved (the Message settings). Four options, each with its
// own field: a product name for the standard message, an absolute address,
// a file in the project folder's root, or a message of the user's own
// ($url for the address). The caller fills the members, runs it and takes
// them back on OK (CZelApp keeps them, written at exit).
//
// Only the chosen option's field is enabled; with no option chosen (-1)
// all four are.
//
// User-interface thread only.
#pragma once

#include "dialogs/dialog.h"
#include "foundation/bytestring.h"
#include "resources/ids.h"

class CCustomMessagesDlg : public CDialog {
 public:
  CCustomMessagesDlg() : CDialog(IDD_CUSTOM_MESSAGES) {}

  int m_nOption = -1;  // 0..3, -1 none
  CByteString m_strAbsoluteAddress;
  CByteString m_strFile;
  CByteString m_strMessage;  // several lines
  CByteString m_strProductName;

  BOOL OnInitDialog() override;
  void OnOptionClicked();
  void DoDataExchange(CDataExchange* pDX) override;

 protected:
  BOOL OnNotify(int id, Notify code) override;

 private:
  // Enables the field of the option; any other value enables all four.
  void EnableOptionField(int option);
};
