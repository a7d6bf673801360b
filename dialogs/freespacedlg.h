// The Free Space Limit dialog: the megabytes of free disk space below which
// a run stops; 0 turns the check off. The caller fills the member, runs it
// and takes it back on OK (CZelApp keeps it, written at exit).
// User-interface thread only.
#pragma once

#include "dialogs/dialog.h"
#include "platform/types.h"
#include "resources/ids.h"

class CFreeSpaceDlg : public CDialog {
 public:
  CFreeSpaceDlg() : CDialog(IDD_FREE_SPACE) {}

  DWORD m_nFreeSpace = 0;  // megabytes

  void DoDataExchange(CDataExchange* pDX) override { DDX_Text(pDX, IDC_FREE_SPACE, m_nFreeSpace); }
};
