// The Edit File Type dialog: one file category's name, patterns and size
// limits. The sizes are texts here; the category list formats and reads
// them (dialogs/categorylist.h).
// User-interface thread only.
#pragma once

#include "dialogs/dialog.h"
#include "foundation/bytestring.h"
#include "resources/ids.h"

inline constexpr int kFileTypeNameLimit = 12;
inline constexpr int kFileTypePatternsLimit = 50;

class CEditFileTypeDlg : public CDialog {
 public:
  CEditFileTypeDlg() : CDialog(IDD_EDIT_FILE_TYPE) {}

  CByteString m_strDescription;
  CByteString m_strPatterns;
  CByteString m_strMaximum;
  CByteString m_strMinimum;

  void DoDataExchange(CDataExchange* pDX) override;
};
