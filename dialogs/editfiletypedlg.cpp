/*
 * Moves the dialog's four values between controls and members, checking the length of the first
 * two right after each is exchanged.
 */
#include "dialogs/editfiletypedlg.h"

void CEditFileTypeDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_FILETYPE_NAME, m_strDescription);
  DDV_MaxChars(pDX, m_strDescription, kFileTypeNameLimit);
  DDX_Text(pDX, IDC_FILETYPE_PATTERNS, m_strPatterns);
  DDV_MaxChars(pDX, m_strPatterns, kFileTypePatternsLimit);
  DDX_Text(pDX, IDC_FILETYPE_MAXIMUM, m_strMaximum);
  DDX_Text(pDX, IDC_FILETYPE_MINIMUM, m_strMinimum);
}
