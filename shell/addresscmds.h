// The starting-address commands of the project document (CZelDoc members
// defined in shell/addresscmds.cpp): their command ids and texts, the quiet
// flag of CZelDoc::AddStartingAddress, and the field splitter of imported
// address lists.
//
// User-interface thread only.
#pragma once

#include "foundation/bytestring.h"
#include "platform/types.h"
#include "resources/ids.h"

inline constexpr const char* kInvalidAddressText =
    "The address you attempted to add was invalid.  Please try using a different address.";
inline constexpr const char* kPromotedAddressText =
    "The address you added was already present in the project database.  The address has been promoted to "
    "Starting Address status.";
inline constexpr const char* kAliasesChangedText =
    "If you add or change server aliases, you should clear the project so that new addresses are properly "
    "converted.  Do you want to clear the project database now?";
inline constexpr const char* kImportTitle = "Import List of Starting Addresses...";
inline constexpr const char* kImportFilter = "Text Files(*.txt)|*.txt|All Files(*.*)|*.*||";

// The size of the clipboard's starting-address block: the stored record and
// four bytes of zeros.
inline constexpr UINT kClipboardRecordSize = 116;
// Longest line of an imported list that is read; the rest of a longer line
// is dropped.
inline constexpr UINT kImportLineLimit = 2047;

// While set, CZelDoc::AddStartingAddress shows neither of its notices.
extern BYTE g_QuietAdd;

// Sets the quiet flag for one add.
class CQuietAdd {
 public:
  CQuietAdd() : m_Was(g_QuietAdd) { g_QuietAdd = 1; }
  ~CQuietAdd() { g_QuietAdd = m_Was; }
  CQuietAdd(const CQuietAdd&) = delete;
  CQuietAdd& operator=(const CQuietAdd&) = delete;

 private:
  BYTE m_Was;
};

// One line of an imported list split into seven fields at its first six
// TAB characters; the seventh field is the rest of the line. A field whose
// TAB is missing is empty. Fields are numbered from 0.
class CTabFields {
 public:
  static constexpr int kFields = 7;

  explicit CTabFields(const CByteString& line);
  CByteString GetField(int index) const;
  BOOL IsEmpty(int index) const { return GetField(index).IsEmpty(); }

 private:
  CByteString m_Line;
  UINT m_Tabs[kFields - 1];
};

// A decimal field clamped to low..high (text that is no number gives 0
// before clamping; any number of digits is taken without overflow).
int ParseClampedField(const CByteString& text, int low, int high);
